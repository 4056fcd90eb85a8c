// The list file's ZIP container: one member holding the catalogue stream.
#pragma once

#include "WorkProgress.h"

#include <QString>

#include <memory>

#include <stdexcept>

namespace quarvin {

class StreamBuffer;
class StreamTreeReader;

// The list file cannot be opened as a ZIP archive at all (missing, not a
// ZIP, unreadable). The viewer ends the open silently on it.
struct ContainerOpenError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Packing failed; the list file was left as it was.
struct ContainerWriteError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// "list.kv" -> "list", "a.kv.kv" -> "a", "noext" -> "noext": the file name
// up to the first place where its extension (last dot on) occurs.
QString listBaseName(const QString &listPath);
// The folder part of the path, with a trailing separator.
QString listFolderOf(const QString &listPath);
// The list folder, unless a folder named list folder + base name is in the
// way: then TMP, else TEMP, else the list folder after all.
QString unpackFolderFor(const QString &listPath);

// Extracts the single member to the unpacked file and returns its path:
// unpackFolderFor() + base name, or, when anything already stands there, the
// temporary folder (TMP/TEMP), or a fresh unique name in the system's
// temporary folder. Nothing existing is ever overwritten, and the list file
// is only read. Returns "" when the container is refused (no member, two or
// more, an encrypted member) or the extraction fails (CRC, disk full), in
// which case no unpacked file is left behind. Throws ContainerOpenError when
// the file is not a readable ZIP archive.
//
// `method`, when given, is told how the member was extracted: a deflated
// member is inflated by ISA-L's streaming inflater a piece at a time, each
// piece written to the unpacked file by a second thread; anything else
// (stored members) is streamed through libzip and written.
//
// `reader`, when given, is handed every byte of the member in order as it is
// unpacked (begin() with the member's size first), so that the catalogue is
// read while its bytes are fresh instead of by a second pass over the file;
// with `mapped`, a successful unpack also maps the unpacked file (privately,
// through the descriptor it was written through) for the reader's blocks.
// A mapping that fails throws StreamError, and the unpacked file is removed.
//
// With `progress`, the unpack reports how far it is and stops when asked
// between pieces (returning "" and leaving no unpacked file).
enum class UnpackMethod { None, Inflated, Streamed };
QString unpackListFile(const QString &listPath, UnpackMethod *method = nullptr, WorkProgress *progress = nullptr,
                       StreamTreeReader *reader = nullptr, std::shared_ptr<StreamBuffer> *mapped = nullptr);

// The working file's name by the rule, whatever path it got: "~tmp~" + base.
QString workingFileName(const QString &listPath);

// Creates the list file anew as a container holding the working file's
// data, read through `workingFd`, as the member `memberName`, deflated at
// level 9. When the list file is a symbolic link, the file it leads to is
// replaced and the link stays. The new container is written beside that file
// through a descriptor, given its owner, group and mode as far as this user
// may, and renamed over it only once complete and flushed, so on any failure
// (thrown as ContainerWriteError) the list file is unchanged. A list file
// that is read-only or has other names (hard links) is refused
// (SaveRefusedError, SaveGuard.h) before anything is written. Safe to run on
// a worker thread.
void repackListFile(int workingFd, const QString &listPath, const QString &memberName);
// The same for a stream in a file of the caller's: the member is named after
// that file unless `memberName` is given.
void repackListFile(const QString &workingPath, const QString &listPath, const QString &memberName = QString());

}  // namespace quarvin
