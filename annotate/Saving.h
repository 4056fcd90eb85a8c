// Saving a catalogue back into its list file: the stream is written to a
// working file, which is then packed into a new container that replaces the
// list file only once it is complete. A cancelled, refused or failed save
// leaves the list file as it was.
#pragma once

#include "FileRecord.h"
#include "SaveGuard.h"

#include <QString>

#include <memory>

namespace quarvin {

struct SaveOutcome {
    enum Status { Saved, Cancelled, Failed } status = Failed;
    SaveRefusal refusal = SaveRefusal::None;  // why a failed save was refused
    QString detail;                           // why it failed, in English
};

// The user's words for a refusal, in the interface language `tag`.
QString saveRefusalText(SaveRefusal why, const QString &tag);
// The user's words for what ended a save: a refusal in the language `tag`,
// anything else as the libraries said it.
QString saveFailureText(const std::exception &e, const QString &tag);

// Writes the header block and the tree below `root` through `fd`, from its
// start. Returns false when the cancel flag stopped it; throws StreamError
// when the file cannot be written.
bool writeWorkingFile(int fd, QByteArrayView headerText, FileRecord *root, const WriteHooks &hooks = {});

// One save, in the steps the window runs with its progress window between
// them. Constructing it takes the list file's lock, waiting while another
// save of the same list runs (or shares the lock this process already holds
// on it); the lock is held until the object goes, so no other writer works
// from the catalogue this save replaces.
class ListFileSave {
public:
    explicit ListFileSave(const QString &listPath);
    ~ListFileSave();

    // Whether the list file may be replaced: ReadOnly, HardLinks or Missing
    // as it is now, ChangedOnDisk when it is no longer the file `readAs`
    // describes (when given, exists). Remembers the list file as it is now:
    // pack() refuses if it changes after this check.
    SaveRefusal refusal(const ListFileState &readAs);
    // The list file as it was when this process locked it first.
    const ListFileState &stateWhenLocked() const { return lock_.stateWhenLocked(); }

    // Creates the working file, reserves the room the stream takes (refusing
    // at once with NoSpace when the disk lacks it) and writes the catalogue
    // to it; false when cancelled. Throws SaveRefusedError,
    // ContainerWriteError or StreamError.
    bool write(QByteArrayView headerText, FileRecord *root, const WriteHooks &hooks = {});
    QString workingPath() const;
    // Packs the working file into the list file (SaveRefusedError when the
    // list file changed since refusal(); ContainerWriteError on failure).
    // Safe on a worker thread.
    void pack();
    // The working file's name removed, its descriptor handed over (see
    // WorkingFile::removeKeepingDescriptor); -1 when none was made.
    int removeWorkingFile() { return working_ ? working_->removeKeepingDescriptor() : -1; }
    // The list file's lock let go, its descriptor handed over (see
    // ListFileLock::releaseKeepingDescriptor).
    int releaseLock() { return lock_.releaseKeepingDescriptor(); }
    // The list file as it is after pack(): what later saves compare with.
    ListFileState savedState() const { return listFileState(listPath_); }

private:
    QString listPath_;
    ListFileLock lock_;
    ListFileState checked_;
    bool wasChecked_ = false;
    std::unique_ptr<WorkingFile> working_;
};

// The whole save without a window. The list file changes only when the
// result is Saved. When this process already holds the list file's lock
// (ListFileLock, taken before the catalogue was read), a list file that
// another program changed since then is refused (ChangedOnDisk).
SaveOutcome saveListFile(const QString &listPath, QByteArrayView headerText, FileRecord *root,
                         const WriteHooks &hooks = {});

}  // namespace quarvin
