// kvtool diff: what changed between two lists of the same disk.
#include "Catalogues.h"

#include "CodePage.h"
#include "Listing.h"
#include "OpenListFile.h"
#include "Output.h"

#include <QHash>

#include <cmath>
#include <cstring>
#include <vector>

namespace quarvin::cli {

namespace {

// A whole size below 1e19 in magnitude prints as an integer, so 4096.0 gives "4096". Any other
// value prints with 17 significant digits, which tells any two different doubles apart; 1.5, for
// example, gives "1.5".
QString exactSize(const FileRecord &r)
{
    const double size = r.size();
    if (std::isfinite(size) && size == std::floor(size) && std::fabs(size) < 1e19)
        return QString::number(qlonglong(size));
    return QString::number(size, 'g', 17);
}

// An empty date or comment shows as "----", so neither side of an "old -> new" line is ever blank.
QString orDashes(QByteArrayView text)
{
    return text.isEmpty() ? QStringLiteral("----") : decodeCatalogueText(text);
}

// Known marks print by name; any other byte value prints as its number, so an unexpected mark
// still shows.
QString markName(uint8_t mark)
{
    switch (mark) {
    case MarkNone: return QStringLiteral("none");
    case MarkNeeded: return QStringLiteral("needed");
    case MarkNotNeeded: return QStringLiteral("not-needed");
    default: return QString::number(mark);
    }
}

// "field: old -> new" for each field that differs.
QStringList changedFields(const FileRecord &a, const FileRecord &b)
{
    QStringList out;
    auto add = [&out](const char *field, const QString &was, const QString &is) {
        out += QStringLiteral("%1: %2 -> %3").arg(QLatin1String(field), was, is);
    };
    // The size is compared by its stored bytes first and then by value, so two different byte
    // patterns that read as equal values are not reported.
    if (std::memcmp(a.block() + field::kSize, b.block() + field::kSize, field::kSizeSize) != 0
        && !(a.size() == b.size()))
        add("size", exactSize(a), exactSize(b));
    if (a.modified() != b.modified())
        add("modified", orDashes(a.modified()), orDashes(b.modified()));
    if (a.created() != b.created())
        add("created", orDashes(a.created()), orDashes(b.created()));
    if (a.attributes() != b.attributes())
        add("attributes", attributeLetters(a.attributes()), attributeLetters(b.attributes()));
    if (a.comment() != b.comment())
        add("comment", orDashes(a.comment()), orDashes(b.comment()));
    if (a.mark() != b.mark())
        add("mark", markName(a.mark()), markName(b.mark()));
    return out;
}

// At the root the path is empty and the child's name stands alone; below it, names join with one
// backslash: "" and "a" give "a", and "a" and "b" give "a\b".
QByteArray childPath(const QByteArray &folderPath, QByteArrayView name)
{
    if (folderPath.isEmpty())
        return name.toByteArray();
    QByteArray path;
    path.reserve(folderPath.size() + 1 + name.size());
    path += folderPath;
    path += '\\';
    path += name;
    return path;
}

// Walks both trees in the order of the new list. Entries only in the new list are printed with
// "+", entries only in the old list with "-", and matched entries whose fields changed with "~"
// and the changes. Any printed line sets `differs`.
class Differ {
public:
    bool differs = false;

    void run(FileRecord *oldRoot, FileRecord *newRoot)
    {
        // One frame per pair of matched folders being compared; an explicit
        // stack, so any depth works.
        stack_.push_back(frameFor(oldRoot, newRoot, QByteArray()));
        while (!stack_.empty()) {
            // `f` refers into stack_; the push at the end of this iteration may reallocate the
            // stack, so `f` must not be touched after it.
            Frame &f = stack_.back();
            const auto oldKids = f.oldFolder->children();
            const auto newKids = f.newFolder->children();
            // Once every new child is done, the old children still unmatched past the cursor are
            // printed as removed. The frame is then popped and the parent frame resumes.
            if (f.next >= newKids.size()) {
                emitRemovedUpTo(f, oldKids.size());
                stack_.pop_back();
                continue;
            }
            // The index is advanced before any push, because `f` may be invalid once a child frame
            // is pushed.
            const size_t i = f.next++;
            FileRecord *now = newKids[i];
            const int32_t j = f.matchOf[i];
            const QByteArray path = childPath(f.path, now->name());
            // A new child with no match is printed as added, together with its whole subtree.
            if (j < 0) {
                emitSubtree('+', now, path);
                continue;
            }
            // Removed entries that stood before this one in the old list.
            emitRemovedUpTo(f, size_t(j));
            // The cursor only moves forward, because matches can point backwards. With old order
            // a,b and new order b,a: b matches 1, old 0 is skipped as matched, and the cursor
            // becomes 2. Then a matches 0, nothing is re-examined, and the cursor stays at 2.
            f.oldCursor = std::max(f.oldCursor, size_t(j) + 1);
            FileRecord *was = oldKids[size_t(j)];
            const QStringList changes = changedFields(*was, *now);
            if (!changes.isEmpty()) {
                differs = true;
                printFields(QStringList{QStringLiteral("~"), decodeCatalogueText(path)} + changes);
            }
            // A pair is entered when either side has children, so a folder that was emptied or
            // filled reports what it lost or gained. The child frame runs before the next sibling,
            // which keeps the output in pre-order.
            if (!was->children().empty() || !now->children().empty())
                stack_.push_back(frameFor(was, now, path));  // `f` is not used after this
        }
    }

private:
    struct Frame {
        FileRecord *oldFolder;
        FileRecord *newFolder;
        QByteArray path;               // below the root, names joined by '\'
        std::vector<int32_t> matchOf;  // per new child: its old child, or -1
        // Old children taken by some new child; only the rest are ever printed as removed.
        std::vector<bool> oldMatched;
        size_t next = 0;               // next new child
        size_t oldCursor = 0;          // old children before this are done
    };

    // Matches the children by name and kind (folder or not); a name that
    // occurs more than once is matched in order of occurrence.
    static Frame frameFor(FileRecord *oldFolder, FileRecord *newFolder, QByteArray path)
    {
        Frame f{oldFolder, newFolder, std::move(path), {}, {}};
        const auto oldKids = oldFolder->children();
        const auto newKids = newFolder->children();
        f.matchOf.assign(newKids.size(), -1);
        f.oldMatched.assign(oldKids.size(), false);
        // With either side empty, nothing matches: every new child stays at -1 and every old child
        // stays unmatched.
        if (oldKids.empty() || newKids.empty())
            return f;
        // For each name, the first old child not yet matched; `later` chains
        // the old children of the same name and kind in order.
        QHash<QByteArrayView, int32_t> first[2];
        std::vector<int32_t> later(oldKids.size(), -1);
        // Walking the old children backwards leaves each map holding the first occurrence, with
        // `later` linking each occurrence to the next one. Old names x,y,x give x→0, later[0]=2
        // and later[2]=-1.
        for (size_t j = oldKids.size(); j-- > 0;) {
            auto &map = first[oldKids[j]->isFolder()];
            const auto it = map.find(oldKids[j]->name());
            if (it != map.end()) {
                later[j] = *it;
                *it = int32_t(j);
            } else {
                map.insert(oldKids[j]->name(), int32_t(j));
            }
        }
        for (size_t i = 0; i < newKids.size(); ++i) {
            auto &map = first[newKids[i]->isFolder()];
            const auto it = map.find(newKids[i]->name());
            // A negative entry means every old child of that name and kind is used up, so further
            // new duplicates stay unmatched and are reported as added.
            if (it == map.end() || *it < 0)
                continue;
            const int32_t j = *it;
            *it = later[size_t(j)];
            f.matchOf[i] = j;
            f.oldMatched[size_t(j)] = true;
        }
        return f;
    }

    // Prints every unmatched old child from the cursor up to `end` (exclusive) as removed, and
    // advances the cursor so each old child is considered once.
    void emitRemovedUpTo(Frame &f, size_t end)
    {
        const auto oldKids = f.oldFolder->children();
        for (; f.oldCursor < end; ++f.oldCursor)
            if (!f.oldMatched[f.oldCursor])
                emitSubtree('-', oldKids[f.oldCursor], childPath(f.path, oldKids[f.oldCursor]->name()));
    }

    // The entry and everything below it, in pre-order.
    void emitSubtree(char sign, FileRecord *top, const QByteArray &topPath)
    {
        // Any subtree printed here means the lists differ.
        differs = true;
        const QString signText(QLatin1Char{sign});
        struct Item {
            FileRecord *record;
            QByteArray path;
        };
        std::vector<Item> pending{{top, topPath}};
        while (!pending.empty()) {
            Item item = std::move(pending.back());
            pending.pop_back();
            printFields({signText, decodeCatalogueText(item.path)});
            const auto kids = item.record->children();
            // Children are pushed in reverse so they pop in list order: a,b,c are pushed as c,b,a
            // and a comes out first. The explicit stack means depth is not limited by recursion.
            for (size_t k = kids.size(); k-- > 0;)
                pending.push_back({kids[k], childPath(item.path, kids[k]->name())});
        }
    }

    std::vector<Frame> stack_;
};

// Opens one list, and on failure complains with a reason chosen by status and returns false.
bool openForDiff(const QString &path, OpenedCatalogue &out)
{
    out = openListFile(path);
    if (out.status == OpenStatus::Ok)
        return true;
    QString why;
    switch (out.status) {
    case OpenStatus::NotAnArchive: why = QStringLiteral("not a readable list file (%1)").arg(out.detail); break;
    case OpenStatus::EmptyFile: why = QStringLiteral("the list file is empty"); break;
    case OpenStatus::Damaged: why = QStringLiteral("the list file is damaged (%1)").arg(out.detail); break;
    default: why = QStringLiteral("the list file cannot be unpacked"); break;
    }
    complain("diff", QStringLiteral("%1: %2").arg(path, why));
    // Only the empty-file failure removes the unpacked file here.
    if (out.status == OpenStatus::EmptyFile)
        removeUnpackedFile(out.unpackedPath);
    return false;
}

}  // namespace

// Exit status 2 when either list cannot be opened or the output cannot be finished, otherwise 1
// for any difference and 0 for none. The new list is not opened when the old one fails.
int diffLists(const QString &oldList, const QString &newList)
{
    OpenedCatalogue before, after;
    if (!openForDiff(oldList, before) || !openForDiff(newList, after))
        return 2;
    Differ differ;
    differ.run(before.tree->root(), after.tree->root());
    if (!finishStandardOutput())
        return 2;
    return differ.differs ? 1 : 0;
}

}  // namespace quarvin::cli
