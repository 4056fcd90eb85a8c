// Folder listing without widgets: the folders-first order, the walk along a
// mask path, the texts of a report row, and the folder paths built from tree
// nodes. The viewer's models and kvtool both use these, so the window and the
// command line show the same rows.
#pragma once

#include "FileRecord.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>
#include <span>
#include <utility>

namespace quarvin {

// The records behind the report rows; none (nullopt) after a walk that found
// no folder.
using RecordList = std::span<FileRecord *const>;

// Reorders `list` so that folders come first, giving exactly the order of the
// classic exchange pass (for each i, for each j > i: exchange i and j when i
// is a file ('F') and j a folder ('D')). In that pass each position takes at
// most one exchange, with the first folder after it, and the search for that
// folder never has to look back; so one forward scan does it in linear time.
// `exchange(i, j)` is called for every exchange, after the records moved,
// so parallel lists can follow. Returns whether anything moved.
// orderFoldersFirstBy() is the same pass over n positions whose kinds
// `kindAt(i)` gives; `exchange(i, j)` moves everything, kinds included.
template <typename KindAt, typename Exchange>
bool orderFoldersFirstBy(size_t n, KindAt &&kindAt, Exchange &&exchange)
{
    size_t next = 1;  // no folder stands in [i + 1, next)
    bool moved = false;
    for (size_t i = 0; i + 1 < n; ++i) {
        if (next < i + 1)
            next = i + 1;
        if (kindAt(i) != 'F')
            continue;
        while (next < n && kindAt(next) != 'D')
            ++next;
        if (next == n)
            break;  // no folder after i, nor after any later position
        exchange(i, next);
        moved = true;
        ++next;  // the file just moved there is no folder
    }
    return moved;
}

template <typename Exchange>
bool orderFoldersFirst(std::span<FileRecord *> list, Exchange &&exchange)
{
    return orderFoldersFirstBy(
        list.size(), [&](size_t i) { return list[i]->kind(); },
        [&](size_t i, size_t j) {
            std::swap(list[i], list[j]);
            exchange(i, j);
        });
}

inline bool orderFoldersFirst(std::span<FileRecord *> list)
{
    return orderFoldersFirst(list, [](size_t, size_t) {});
}

// Walks from `start` along a mask path ("start*child*grandchild*"): the text
// before the first '*' stands for `start` and is not compared; every further
// component picks the first child whose name equals it byte for byte.
// Returns the folder reached, or null when a component matches no child.
FileRecord *walkMaskPath(QByteArrayView maskPath, FileRecord *start);

// The same walk by names already apart: a name may hold '*' (Linux allows
// it in folder names), which a mask path cannot carry. Each name picks the
// first child whose name equals it byte for byte; null when one matches none.
FileRecord *walkNames(FileRecord *start, const QList<QByteArray> &names);

// The folder listing without its view: walks the mask path, puts the
// reached folder's own children in folders-first order (the order stays in
// the tree) and returns them. `hasParentRow` tells whether the listing gets a
// ".." row (the folder's name differs from the root's).
std::optional<RecordList> listFolder(QByteArrayView maskPath, FileRecord *start, const FileRecord *rootRecord,
                                     bool *hasParentRow = nullptr);

// The listing of the folder these names lead to (see walkNames).
std::optional<RecordList> listFolderByNames(const QList<QByteArray> &names, FileRecord *start,
                                            const FileRecord *rootRecord, bool *hasParentRow = nullptr);

// Text of the size column: kilobytes rounded half to even, never 0 for a
// size that is not 0; "0" only for exactly zero bytes.
QString sizeText(double bytes);
// "R", "H", "S", "V", "A", "T", "C", "E" for bits 0 to 7, or "----".
QString attributeLetters(uint8_t attributes);

// The five cells after the caption, in column order 1 to 5.
enum ReportColumn { ColName = 0, ColSize, ColCreated, ColModified, ColAttributes, ColComment, ColumnCount };
QString cellText(const FileRecord &record, int column);

// Folder paths of a folder-tree node (a folder record; the top node stands
// for the root record). Paths are catalogue bytes in the code page.
QByteArray nodePath(const FileRecord *node);
// The names of `record` and its ancestors, from the top down, joined by
// `separator`; the top record (the root) is left out unless `withTop`.
QByteArray namesFromTop(const FileRecord *record, char separator, bool withTop);
QByteArray maskPathOf(const FileRecord *node);
// The mask path with every '*' turned into '\'; when that holds two
// backslashes in a row, the first backslash of the text is dropped once.
QByteArray displayPathOf(QByteArrayView maskPath);
// The names of a node's folders below the top node, from the top down.
QList<QByteArray> namesBelowTop(const FileRecord *node);
// The display path of the folder these names lead to below a root named
// `rootName`: what displayPathOf gives for their mask path, each name kept
// whole.
QByteArray displayPathOfNames(QByteArrayView rootName, const QList<QByteArray> &names);
// The display path the open flow gives the root: its name and a backslash
// unless the name is empty or already ends with one.
QByteArray rootDisplayPath(QByteArrayView rootName);

// Parses a folder argument of kvtool ("a/b" or "a\\b", names below the root)
// into its components; empty components are dropped.
QList<QByteArray> splitFolderArgument(const QString &path);

}  // namespace quarvin
