// What keeps a save of a list file safe on a real file system: the file a
// save really replaces (through symbolic links), the checks that refuse a
// replacement that would lose something, the lock that serialises writers of
// one list file, and the working file held through its descriptor.
#pragma once

#include "Container.h"

#include <QString>

#include <cstdint>
#include <sys/types.h>

namespace quarvin {

// Why a list file must not be replaced; carried by ContainerWriteError.
enum class SaveRefusal {
    None,
    ReadOnly,       // the list file (or its file system) is read-only
    HardLinks,      // the list file has other names; a replacement would split them
    ChangedOnDisk,  // another program changed or replaced it since it was read
    Missing,        // the list file (or the file its link names) is gone
    NoSpace,        // no room for the working file
};

// A refusal, or any other failure of the replacement with refusal None.
struct SaveRefusedError : ContainerWriteError {
    SaveRefusedError(SaveRefusal why, const std::string &what, uint64_t needed = 0)
        : ContainerWriteError(what), refusal(why), bytesNeeded(needed)
    {
    }
    SaveRefusal refusal;
    uint64_t bytesNeeded;  // NoSpace: the room the working file needs
};

// The file that a save of `listPath` replaces: the path itself, or, when it
// is a symbolic link, the file the link leads to (links followed to the
// end), so that the link stays and its target gets the new catalogue. When
// nothing exists at `listPath` the path itself is returned.
QString saveTargetOf(const QString &listPath);

// Identity and version of a list file as found on disk (links followed):
// which file it is and when it was last changed.
struct ListFileState {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    int64_t size = 0;
    int64_t modifiedNs = 0;
    int64_t changedNs = 0;
    bool operator==(const ListFileState &) const = default;
};
ListFileState listFileState(const QString &listPath);

// Refusal of a replacement of `listPath` as it is now: ReadOnly when the
// user may not write the list file (for root: when no one may, mode 0444);
// HardLinks when it has more than one name; None otherwise.
SaveRefusal replaceRefusalFor(const QString &listPath);

// An exclusive lock on a list file, held from reading it to replacing it so
// that two writers never work from the same old catalogue. The lock sits on
// the list file itself (the target of its links); it waits while another
// program holds it. A lock that this process already holds on the same file
// is shared by later locks of it, or of the file that has taken its name
// since (nested), so a save inside a locked command does not wait for itself
// and sees what changed since the command read the list. When the list file cannot be opened (missing,
// unreadable) nothing is locked and held() is false.
class ListFileLock {
public:
    explicit ListFileLock(const QString &listPath);
    ~ListFileLock();
    ListFileLock(const ListFileLock &) = delete;
    ListFileLock &operator=(const ListFileLock &) = delete;

    bool held() const { return fd_ >= 0 || outer_; }
    // The list file as it was when the outermost lock on it was taken.
    const ListFileState &stateWhenLocked() const;
    // Lets go of the lock as the destructor does, but hands over its
    // descriptor for the caller to close (the lock ends with it): when a save
    // has replaced the list file, the descriptor is the old file's last
    // reference and closing it gives its disk space back, which takes a
    // while. -1 when this lock holds none.
    int releaseKeepingDescriptor();

private:
    int fd_ = -1;
    QString target_;
    const ListFileLock *outer_ = nullptr;
    ListFileState state_;
};

// The working file of a save: created exclusively (nothing existing is ever
// opened or overwritten), locked for as long as this object lives, and used
// only through its descriptor, so that nobody who can write its folder can
// make the save write or pack another file by swapping the name. Its place:
// the list folder + "~tmp~" + base name; when something stands there, TMP
// (else TEMP) + that name; when that is taken too, a fresh unique name in the
// system's temporary folder. A name longer than the file system allows is
// shortened to fit. A file at the first two places that is left from an
// earlier save that is no longer running (not locked, ours, empty or holding
// a catalogue stream) is removed and its place reused. The destructor
// removes the file, by name only while the name still leads to it.
class WorkingFile {
public:
    explicit WorkingFile(const QString &listPath);  // throws ContainerWriteError
    ~WorkingFile();
    WorkingFile(const WorkingFile &) = delete;
    WorkingFile &operator=(const WorkingFile &) = delete;

    int descriptor() const { return fd_; }
    // Reserves `bytes` of disk space for the file without writing them, so
    // that a disk without room says so at once; false (errno ENOSPC, EDQUOT)
    // when the room is not there. A file system that cannot reserve counts
    // as having room.
    bool reserve(uint64_t bytes);
    const QString &path() const { return path_; }
    // Removes the file's name now and hands over its descriptor: the disk
    // space of a large working file is given back when the descriptor is
    // closed, which takes a while, so the caller may close it elsewhere.
    // -1 when there is none.
    int removeKeepingDescriptor();

private:
    int fd_ = -1;
    QString path_;
};

// The size of the catalogue stream of a tree of `records` records.
constexpr uint64_t catalogueStreamSize(uint64_t records)
{
    return 256 + records * 600;
}

// Whether a catalogue stream of `streamSize` bytes is packed with the ZIP64
// extensions: only when the sizes do not fit the classic 32-bit fields. Any
// smaller stream gives exactly the container it always did.
constexpr bool packsWithZip64(uint64_t streamSize)
{
    return streamSize >= 0xFFFFFFFFull;
}

// Whether the file at `path` is a working file left by a save that is no
// longer running: a regular file of this user with one name, not locked by
// any save, and empty or beginning like a catalogue stream.
bool isStaleWorkingFile(const QString &path);

}  // namespace quarvin
