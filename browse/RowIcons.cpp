/*
 * Picks report-row icons through ShellServices. A catalogue path is first tried as a local path.
 * Otherwise the record's kind decides: a folder gets the system directory's icon, and a file gets
 * its type's registry DefaultIcon, reached through the extension and type-name keys.
 * RowIconResolver caches the folder icon and each extension's icon until reset.
 */
#include "RowIcons.h"

#include "CodePage.h"
#include "FileRecord.h"

#include <QDir>

#include <cmath>
#include <limits>

namespace quarvin {

std::optional<IconLocation> parseDefaultIcon(const QString &value)
{
    if (value.isEmpty() || value == QLatin1String("%1"))
        return std::nullopt;
    IconLocation location;
    QString indexText = QStringLiteral("0");
    // The split uses the last comma so commas inside the file name survive: "a,b.dll,-3" gives
    // file "a,b.dll" and index -3.
    const qsizetype comma = value.lastIndexOf(QLatin1Char(','));
    if (comma >= 0) {
        location.file = value.left(comma);
        indexText = value.mid(comma + 1);
    } else {
        location.file = value;
    }
    bool ok = false;
    // The index is read as a number and truncated, so "2.7" becomes 2; non-finite values and
    // values outside int range are rejected.
    const double number = indexText.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(number))
        return std::nullopt;
    const double whole = std::trunc(number);
    if (whole < std::numeric_limits<int>::min() || whole > std::numeric_limits<int>::max())
        return std::nullopt;
    location.index = int(whole);
    return location;
}

QIcon fileTypeIcon(ShellServices &shell, const QString &extension)
{
    const std::optional<QString> typeName = shell.registryValue(QStringLiteral("Software\\CLASSES\\") + extension);
    // A missing type name, DefaultIcon value or unparsable value gives a null icon.
    if (!typeName)
        return {};
    const std::optional<QString> value =
        shell.registryValue(QStringLiteral("\\Software\\CLASSES\\") + *typeName + QStringLiteral("\\DefaultIcon"));
    if (!value)
        return {};
    const std::optional<IconLocation> location = parseDefaultIcon(*value);
    if (!location)
        return {};
    return shell.extractIcon(location->file, location->index);
}

QString pathExtension(const QString &path)
{
    // With no backslash, lastIndexOf gives -1 and the whole path is scanned. For example,
    // "C:\a.b\file" gives "file", which has no dot, so the result is "".
    const QString last = path.mid(path.lastIndexOf(QLatin1Char('\\')) + 1);
    const qsizetype dot = last.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : last.mid(dot);
}

QString localPathOf(const QString &cataloguePath)
{
    QString local = cataloguePath;
    local.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return QDir::isAbsolutePath(local) ? local : QString();
}

void RowIconResolver::reset()
{
    byExtension_.clear();
    folder_.reset();
}

QIcon RowIconResolver::iconFor(const FileRecord &record, QByteArrayView cataloguePath)
{
    const QString path = decodeCatalogueText(cataloguePath);
    const QString local = localPathOf(path);
    // An existing local path's own icon takes priority over both caches.
    if (!local.isEmpty()) {
        const QIcon own = shell_.iconOfPath(local);
        if (!own.isNull())
            return own;
    }
    if (record.kind() == 'D') {
        if (!folder_)
            folder_ = shell_.iconOfPath(shell_.systemDirectory());
        return *folder_;
    }
    if (record.kind() == 'F') {
        const QString extension = pathExtension(path).toLower();
        auto it = byExtension_.find(extension);
        if (it == byExtension_.end()) {
            QIcon icon = fileTypeIcon(shell_, extension);
            // The stock icon is cached for failed extensions as well, so the registry is asked
            // only once per extension until reset. Records of other kinds get no icon.
            if (icon.isNull())
                icon = shell_.stockIcon(0);
            it = byExtension_.insert(extension, icon);
        }
        return *it;
    }
    return {};
}

}  // namespace quarvin
