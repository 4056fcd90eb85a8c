// Opening a list file from disk: unpack it while reading the header and the
// record tree, then remove the unpacked file. The window runs the same
// stages with its own screen updates between them; kvtool and the tests run
// them in one go.
#pragma once

#include "Container.h"
#include "FileRecord.h"

#include <QByteArray>
#include <QString>

#include <memory>

namespace quarvin {

enum class OpenStatus {
    Ok,
    NotAnArchive,        // the file cannot be opened as a ZIP archive at all
    UnpackFailed,        // container refused or extraction failed
    CannotReadUnpacked,  // the unpacked file cannot be opened
    EmptyFile,           // the unpacked file is empty (it is left on disk)
    Damaged,             // header or records cut short (unpacked file removed)
};

struct OpenedCatalogue {
    OpenStatus status = OpenStatus::Ok;
    QString unpackedPath;
    QByteArray headerText;
    std::unique_ptr<RecordTree> tree;
    QString detail;  // what the libraries said, for diagnostics
    UnpackMethod unpackMethod = UnpackMethod::None;  // how openListFile() extracted the member
    // The records were taken from the member's bytes as it was unpacked,
    // not by a second pass over the unpacked file.
    bool readWhileUnpacking = false;
};

// The whole open of a list file: the records are read while the member is
// unpacked. On success and on Damaged the unpacked file is removed; the
// records stay valid (they live in a private mapping).
OpenedCatalogue openListFile(const QString &listPath);

// Deletes the unpacked file.
void removeUnpackedFile(const QString &unpackedPath);

}  // namespace quarvin
