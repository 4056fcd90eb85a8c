#pragma once

#include <QString>

#include <cstdint>

namespace quarvin::cli {

struct GenerateOptions {
    uint64_t records = 1000;
    uint64_t seed = 1;
    uint64_t flat = 0;   // entries of one extra-wide folder
    QString ncduPath;    // optional ncdu JSON export of the same tree
    QString namesPath;   // optional list of the names, one per line
};

// Writes a deterministic synthetic list file.
void generateListFile(const QString &listPath, const GenerateOptions &options);

// Catalogues the folder `dir` into a new list file.
void scanFolderToListFile(const QString &dir, const QString &listPath);

}  // namespace quarvin::cli
