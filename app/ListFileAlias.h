// A list file whose name is not valid UTF-8 (a name in another code page,
// given on the command line) cannot be named by a QString, and every file
// function of the viewer takes one. Such a file is reached through an alias:
// a symbolic link with a plain name in the same folder. A save replaces the
// alias by the new list file, which is then renamed onto the real name in
// the same folder (so the replacement stays atomic) and the alias made anew.
#pragma once

#include <QByteArray>
#include <QString>

namespace quarvin {

class ListFileAlias {
public:
    // The path under which the viewer can open the file named by these
    // bytes: the bytes' own text when they are valid in the locale's
    // encoding, else an alias made for them.
    static QString pathFor(const QByteArray &nativePath);
    // The file name to show for a path (the real name for an alias).
    static QString displayName(const QString &path);
    // After a save replaced the file at `path`: when it is an alias, moves
    // the new file onto the real name. "" when done (or no alias), else what
    // failed.
    static QString finishSave(const QString &path);
    // Removes the alias made for `path`, if any.
    static void release(const QString &path);
};

}  // namespace quarvin
