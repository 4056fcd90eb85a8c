#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <ctime>
#include <functional>

namespace quarvin::cli {

// A time as list files store it, in local time: "16.12.2026 22:58:15".
QByteArray catalogueTimeText(time_t t);

struct GenerateOptions {
    uint64_t records = 1000;
    uint64_t seed = 1;
    uint64_t flat = 0;   // entries of one extra-wide folder
    QString ncduPath;    // optional ncdu JSON export of the same tree
    QString namesPath;   // optional list of the names, one per line
};

// Writes a deterministic synthetic list file.
void generateListFile(const QString &listPath, const GenerateOptions &options);

// Catalogues the folder `dir` into a new list file. Every entry that cannot
// be read (skipped) and every name the code page cannot hold (written with
// '?') is told to `report`; returns how many there were.
uint64_t scanFolderToListFile(const QString &dir, const QString &listPath,
                              const std::function<void(const QString &)> &report = {});

}  // namespace quarvin::cli
