/*
 * Turns paths into catalogue records, and records into the text shown in the list. There are two
 * path forms: mask paths, where '*' separates names and the first name stands for the starting
 * record itself, and name lists that start below the top. Each form has a walker, a builder and a
 * backslash display form. listFolder and listFolderByNames walk to a folder, put its children in
 * orderFoldersFirst order in place and return a copy. cellText formats one column of a record.
 */
#include "Listing.h"

#include "CodePage.h"

#include <QRegularExpression>

#include <algorithm>

#include <cmath>

namespace quarvin {

namespace {
// The first child of `folder` with exactly this name, or null.
FileRecord *firstChildNamed(const FileRecord *folder, QByteArrayView name)
{
    // The scan is linear and matches bytes exactly; with duplicate names the first child wins.
    for (FileRecord *child : folder->children())
        if (child->name() == name)
            return child;
    return nullptr;
}
}  // namespace

FileRecord *walkMaskPath(QByteArrayView maskPath, FileRecord *start)
{
    // Example: "C:*a*b*" skips "C:" (the start itself), finds child "a" of start, then "b" of "a",
    // and stops at the trailing '*' with b. A path with no '*' returns start.
    FileRecord *folder = start;
    qsizetype star = maskPath.indexOf('*');
    while (star >= 0) {
        const QByteArrayView rest = maskPath.sliced(star + 1);
        if (rest.isEmpty())
            break;
        const qsizetype end = rest.indexOf('*');
        const QByteArrayView component = end < 0 ? rest : rest.first(end);
        FileRecord *match = firstChildNamed(folder, component);
        if (!match)
            return nullptr;
        folder = match;
        // rest begins just after the star used, so its next star, at end, becomes the new star
        // position.
        maskPath = rest;
        star = end;
    }
    return folder;
}

FileRecord *walkNames(FileRecord *start, const QList<QByteArray> &names)
{
    // An empty list returns start.
    FileRecord *folder = start;
    for (const QByteArray &name : names) {
        FileRecord *match = firstChildNamed(folder, name);
        if (!match)
            return nullptr;
        folder = match;
    }
    return folder;
}

namespace {
std::optional<RecordList> listReached(FileRecord *folder, const FileRecord *rootRecord, bool *hasParentRow)
{
    if (!folder)
        return std::nullopt;
    // The record's own children are reordered in place, so the folder keeps this order after
    // listing; the copy is taken afterwards.
    folder->reorderChildren([](std::span<FileRecord *> list) { return orderFoldersFirst(list); });
    const RecordList children = folder->children();
    // A parent row is offered unless the reached folder has the same name as the root record; with
    // a null rootRecord there is always one.
    if (hasParentRow)
        *hasParentRow = !rootRecord || folder->name() != rootRecord->name();
    return children;
}
}  // namespace

std::optional<RecordList> listFolder(QByteArrayView maskPath, FileRecord *start, const FileRecord *rootRecord,
                                     bool *hasParentRow)
{
    return listReached(walkMaskPath(maskPath, start), rootRecord, hasParentRow);
}

std::optional<RecordList> listFolderByNames(const QList<QByteArray> &names, FileRecord *start,
                                            const FileRecord *rootRecord, bool *hasParentRow)
{
    return listReached(walkNames(start, names), rootRecord, hasParentRow);
}

QString sizeText(double bytes)
{
    // nearbyint rounds an exact half to the even neighbour.
    double k = std::nearbyint(bytes / 1024.0);
    // Example: 1536 bytes is 1.5 KiB and rounds to 2; 2560 is 2.5 and also rounds to 2; 100 bytes
    // rounds to 0 and is shown as 1.
    if (k == 0)
        k = 1;
    return QString::number(k, 'f', 0);
}

QString attributeLetters(uint8_t attributes)
{
    // Bit i selects letters[i], so 0x03 gives "RH"; no bits set gives four dashes.
    static const char letters[] = "RHSVATCE";
    QString out;
    for (int bit = 0; bit < 8; ++bit)
        if (attributes & (1u << bit))
            out += QLatin1Char(letters[bit]);
    return out.isEmpty() ? QStringLiteral("----") : out;
}

namespace {
QString textOrDashes(QByteArrayView bytes)
{
    return bytes.isEmpty() ? QStringLiteral("----") : decodeCatalogueText(bytes);
}
}  // namespace

QString cellText(const FileRecord &record, int column)
{
    switch (column) {
    case ColName:
        return decodeCatalogueText(record.name());
    case ColSize: {
        const double size = record.size();
        // A zero size shows "0", since sizeText never returns less than 1.
        return size == 0 ? QStringLiteral("0") : sizeText(size);
    }
    case ColCreated:
        return textOrDashes(record.created());
    case ColModified:
        return textOrDashes(record.modified());
    case ColAttributes:
        return attributeLetters(record.attributes());
    case ColComment:
        return textOrDashes(record.comment());
    default:
        return {};
    }
}

QByteArray namesFromTop(const FileRecord *record, char separator, bool withTop)
{
    std::vector<const FileRecord *> chain;
    // The walk goes up from record; without withTop it leaves out the parentless top. Example: top
    // "C:" with folders a and b, using '*' and withTop, gives "C:*a*b".
    for (const FileRecord *r = record; r && (withTop || r->parent()); r = r->parent())
        chain.push_back(r);
    QByteArray path;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        if (it != chain.rbegin())
            path += separator;
        path += (*it)->name();
    }
    return path;
}

QByteArray nodePath(const FileRecord *node)
{
    // The top node contributes the root record's name.
    return namesFromTop(node, '*', true);
}

QByteArray maskPathOf(const FileRecord *node)
{
    // The trailing '*' gives the form walkMaskPath takes: "C:*a*b*" walks back to b.
    return nodePath(node) + '*';
}

QByteArray displayPathOf(QByteArrayView maskPath)
{
    QByteArray path = maskPath.toByteArray();
    // When any doubled backslash exists, only the first backslash in the string is removed, once.
    // Example: "C:\*a*" becomes "C:\\a\" and then "C:\a\".
    path.replace('*', '\\');
    if (path.contains("\\\\"))
        path.remove(path.indexOf('\\'), 1);
    return path;
}

QList<QByteArray> namesBelowTop(const FileRecord *node)
{
    QList<QByteArray> names;
    // Names are collected from the node up to the top (the top excluded) and then reversed, so
    // walkNames from the top reaches the node again.
    for (const FileRecord *r = node; r && r->parent(); r = r->parent())
        names.append(r->name().toByteArray());
    std::reverse(names.begin(), names.end());
    return names;
}

QByteArray displayPathOfNames(QByteArrayView rootName, const QList<QByteArray> &names)
{
    QByteArray path = rootName.toByteArray();
    path.replace('*', '\\');
    path += '\\';
    for (const QByteArray &name : names)
        path += name + '\\';
    // Example: root "C:\" with names {"a"} gives "C:\\a\" and then "C:\a\"; with no names, "C:\\"
    // becomes "C:\".
    if (path.contains("\\\\"))
        path.remove(path.indexOf('\\'), 1);
    return path;
}

QByteArray rootDisplayPath(QByteArrayView rootName)
{
    QByteArray path = rootName.toByteArray();
    // An empty name stays empty.
    if (!path.isEmpty() && !path.endsWith('\\'))
        path += '\\';
    return path;
}

QList<QByteArray> splitFolderArgument(const QString &path)
{
    QList<QByteArray> names;
    // Either slash separates. Empty parts from doubled, leading or trailing separators are
    // dropped, so "/a//b\" gives "a" and "b", each encoded to catalogue bytes.
    for (const QString &part : path.split(QRegularExpression(QStringLiteral("[/\\\\]")), Qt::SkipEmptyParts))
        names << encodeCatalogueText(part);
    return names;
}

}  // namespace quarvin
