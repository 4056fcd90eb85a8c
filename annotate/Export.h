// The text export: one line per file entry of the whole catalogue, its path
// below the root in the stored bytes, CR LF line ends, an empty line before
// each new folder's files, and a star for a damaged and one for a
// struck-out entry.
#pragma once

#include "FileRecord.h"

#include <QString>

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

}  // namespace quarvin
