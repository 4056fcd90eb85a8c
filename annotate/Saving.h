// Saving a catalogue back into its list file: the stream is written to a
// working file, which is then packed into a new container that replaces the
// list file only once it is complete. A cancelled or failed save leaves the
// list file as it was.
#pragma once

#include "FileRecord.h"

#include <QString>

namespace quarvin {

struct SaveOutcome {
    enum Status { Saved, Cancelled, Failed } status = Failed;
    QString detail;  // why it failed
};

// Writes the header block and the tree below `root` to `workingPath`.
// Returns false when the cancel flag stopped it; throws StreamError when the
// file cannot be written.
bool writeWorkingFile(const QString &workingPath, QByteArrayView headerText, FileRecord *root,
                      const WriteHooks &hooks = {});

// The whole save without a window: working file, packing, working file
// removed. The list file changes only when the result is Saved.
SaveOutcome saveListFile(const QString &listPath, QByteArrayView headerText, FileRecord *root,
                         const WriteHooks &hooks = {});

}  // namespace quarvin
