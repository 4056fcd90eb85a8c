// Icons of report rows: the icon of the path on this machine when it exists,
// else a folder icon for folders, else the icon registered for the file's
// type, else the generic file icon.
#pragma once

#include "ShellServices.h"

#include <QByteArrayView>
#include <QHash>
#include <QIcon>

#include <optional>

namespace quarvin {

class FileRecord;

// A type's DefaultIcon value split into its icon file and index: at the
// last comma; index "0" without one. nullopt for "", "%1" or an index that
// is not a number (a negative number is kept).
struct IconLocation {
    QString file;
    int index = 0;
};
std::optional<IconLocation> parseDefaultIcon(const QString &value);

// The icon registered for a lower-cased extension with its dot (".txt");
// null when the registry has none.
QIcon fileTypeIcon(ShellServices &shell, const QString &extension);

// The extension of a catalogue path: from the last '.' of its last
// component, dot included; "" when there is none.
QString pathExtension(const QString &path);

// A catalogue path as a path on this machine: backslashes become '/'; ""
// when the result is not absolute (a path such as C:\Docs is not here).
QString localPathOf(const QString &cataloguePath);

// Resolves row icons, caching the type icons and the folder icon until
// reset (each listing resets it).
class RowIconResolver {
public:
    explicit RowIconResolver(ShellServices &shell) : shell_(shell) {}
    void reset();
    QIcon iconFor(const FileRecord &record, QByteArrayView cataloguePath);

private:
    ShellServices &shell_;
    QHash<QString, QIcon> byExtension_;
    std::optional<QIcon> folder_;
};

}  // namespace quarvin
