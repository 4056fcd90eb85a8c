// The text export: one line per file entry of the whole catalogue, its path
// below the root in the stored bytes, CR LF line ends, an empty line before
// each new folder's files, and a star for a damaged and one for a
// struck-out entry.
#pragma once

#include "FileRecord.h"

#include <QFile>
#include <QSaveFile>
#include <QString>

#include <vector>

namespace quarvin {

// "disk.kv" -> "disk", "a.b.kv" -> "a.b", "noext" -> "noext".
QString exportBaseName(const QString &fileName);
// The chosen export file name, with ".txt" added when it has no extension.
QString exportFileName(const QString &chosen);

// Writes the lines of every entry below `root`, depth first in the stored
// child order, stepping the progress hook once per record visited. Returns
// false when the cancel flag stopped it (the lines so far are written).
// Throws StreamError when the output cannot be written.
bool writeExportLines(const FileRecord *root, OutputSink &out, const WriteHooks &hooks = {});

// The export file. It is written beside the chosen file (or the file a
// symbolic link there leads to) and takes its place only when finish()
// succeeds; a failed export (a full disk) leaves an existing file as it was
// and no partial file behind. An existing file's permissions are kept. A
// path that names something other than a regular file (a terminal, a pipe,
// /dev/stdout) is written directly: there is nothing to replace there.
class ExportFile : public OutputSink {
public:
    explicit ExportFile(const QString &path);  // throws StreamError when it cannot be created
    ~ExportFile() override;                    // without finish(): nothing is replaced
    void write(const void *data, size_t n) override;
    // Writes out the rest, flushes and puts the file in place; throws
    // StreamError when that fails.
    void finish();

private:
    void flushBuffer();
    QSaveFile file_;
    QFile direct_;
    QFileDevice *out_ = nullptr;
    std::vector<char> buffer_;
    size_t used_ = 0;
};

}  // namespace quarvin
