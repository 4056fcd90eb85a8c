#include "Search.h"

#include "CodePage.h"
#include "Listing.h"
#include "NameScan.h"

#include <algorithm>
#include <vector>

namespace quarvin {

QByteArray searchMaskBytes(QByteArrayView mask)
{
    QByteArray m = mask.toByteArray();
    const qsizetype star = m.indexOf('*');
    if (star >= 0)
        m.remove(star, 1);
    return m;
}

namespace {

// Does `name` contain `upperMask` (already upper-cased), comparing the name
// through the upper-case table?
bool containsIgnoringCase(QByteArrayView name, QByteArrayView upperMask, const uint8_t *up)
{
    const qsizetype m = upperMask.size();
    const qsizetype n = name.size();
    if (m == 0 || m > n)
        return false;
    const auto *s = reinterpret_cast<const uint8_t *>(name.data());
    const auto *k = reinterpret_cast<const uint8_t *>(upperMask.data());
    const uint8_t first = k[0];
    for (qsizetype i = 0; i + m <= n; ++i) {
        if (up[s[i]] != first)
            continue;
        qsizetype j = 1;
        while (j < m && up[s[i + j]] == k[j])
            ++j;
        if (j == m)
            return true;
    }
    return false;
}

inline bool isSet(const uint64_t *bits, size_t i)
{
    return (bits[i / 64] >> (i % 64)) & 1;
}

// Word `w` of the bit set, keeping only the bits of indexes [from, to).
inline uint64_t wordWithin(const uint64_t *bits, size_t w, size_t from, size_t to)
{
    uint64_t word = bits[w];
    if (w == from / 64)
        word &= ~uint64_t(0) << (from % 64);
    if (w == (to - 1) / 64 && to % 64)
        word &= (uint64_t(1) << (to % 64)) - 1;
    return word;
}

// Appends the records whose bits are set among indexes [from, to), in
// stream order, reading the bit set a word at a time.
void collectRange(RecordTree &tree, const uint64_t *bits, size_t from, size_t to, SearchResults &results)
{
    if (from >= to)
        return;
    std::vector<FileRecord *> &out = results.records;
    const size_t first = out.size();
    for (size_t w = from / 64; w <= (to - 1) / 64; ++w) {
        uint64_t word = wordWithin(bits, w, from, to);
        while (word) {
            out.push_back(tree.recordAt(w * 64 + size_t(__builtin_ctzll(word))));
            word &= word - 1;
        }
    }
    // A cleared name keeps its old bytes among the packed names: drop those
    // records, and take each kept one's kind while it is at hand. The
    // records lie apart from one another; ask for a few ahead.
    constexpr size_t kAhead = 16;
    size_t kept = first;
    for (size_t i = first; i < out.size(); ++i) {
        if (i + kAhead < out.size())
            __builtin_prefetch(out[i + kAhead]);
        if (!out[i]->name().isEmpty()) {
            results.kinds.push_back(out[i]->kind());
            out[kept++] = out[i];
        }
    }
    out.resize(kept);
}

// Is any bit set among indexes [from, to)?
bool anySet(const uint64_t *bits, size_t from, size_t to)
{
    if (from >= to)
        return false;
    for (size_t w = from / 64; w <= (to - 1) / 64; ++w)
        if (wordWithin(bits, w, from, to))
            return true;
    return false;
}

// The marked descendants of `record` in pre-order along the current child
// lists. A subtree whose child lists all stand as read is one run of
// indexes in stream order, and its pre-order is that run: its marked
// records are taken from the bit set directly. Only the lists of records
// whose subtree holds a reordered list are followed entry by entry, and
// only into subtrees holding a mark.
void collectMarked(RecordTree &tree, FileRecord *record, const uint64_t *bits, SearchResults &out)
{
    const size_t top = tree.indexOf(record);
    if (record->descendantsInStreamOrder()) {
        collectRange(tree, bits, top + 1, tree.subtreeEnd(top), out);
        return;
    }
    struct Frame {
        std::span<FileRecord *const> kids;
        size_t next;
    };
    std::vector<Frame> stack{{record->children(), 0}};
    while (!stack.empty()) {
        Frame &frame = stack.back();
        if (frame.next >= frame.kids.size()) {
            stack.pop_back();
            continue;
        }
        FileRecord *child = frame.kids[frame.next++];
        ++out.way.entriesFollowed;
        const size_t i = tree.indexOf(child);
        if (isSet(bits, i) && !child->name().isEmpty()) {
            out.records.push_back(child);
            out.kinds.push_back(child->kind());
        }
        const size_t end = tree.subtreeEnd(i);
        if (!anySet(bits, i + 1, end))
            continue;
        if (child->descendantsInStreamOrder())
            collectRange(tree, bits, i + 1, end, out);
        else
            stack.push_back({child->children(), 0});
    }
}

}  // namespace

void searchRecords(FileRecord *record, QByteArrayView mask, SearchResults &out)
{
    out.way = {};
    const uint8_t *up = catalogueUpperTable();
    const QByteArray upperMask = catalogueUpper(mask);
    if (upperMask.isEmpty())
        return;
    // Scan the packed names of the record's subtree (those runs that hold
    // them) into one bit per record, then take the marked records in the
    // current order.
    RecordTree *tree = RecordTree::owning(record);
    const bool zeroOnlyFromZero = std::count(up, up + 256, uint8_t(0)) == 1 && up[0] == 0;
    if (tree && zeroOnlyFromZero && !upperMask.contains('\0') && !tree->nameRuns().empty()) {
        std::vector<uint64_t> bits((tree->recordCount() + 63) / 64);
        const size_t from = tree->indexOf(record) + 1, to = tree->subtreeEnd(from - 1);
        const auto runs = tree->nameRuns();
        const namescan::Kernel kernel = namescan::bestKernel();
        for (size_t r = 0; r < runs.size(); ++r) {
            const size_t runEnd = r + 1 < runs.size() ? runs[r + 1].firstRecord : tree->recordCount();
            if (runEnd > from && runs[r].firstRecord < to)
                namescan::markMatchingNames(kernel, runs[r].data, runs[r].size, runs[r].firstRecord, upperMask, up,
                                            bits.data());
        }
        out.way.scannedNames = true;
        collectMarked(*tree, record, bits.data(), out);
        return;
    }
    // Records no tree holds: a plain pre-order walk with an explicit stack.
    struct Frame {
        FileRecord *folder;
        size_t next;
    };
    std::vector<Frame> stack{{record, 0}};
    while (!stack.empty()) {
        Frame &top = stack.back();
        const auto kids = top.folder->children();
        if (top.next >= kids.size()) {
            stack.pop_back();
            continue;
        }
        FileRecord *child = kids[top.next++];
        ++out.way.entriesFollowed;
        if (containsIgnoringCase(child->name(), upperMask, up)) {
            out.records.push_back(child);
            out.kinds.push_back(child->kind());
        }
        if (!child->children().empty())
            stack.push_back({child, 0});
    }
}

void searchCatalogue(FileRecord *root, QByteArrayView mask, SearchResults &out)
{
    out.records.clear();
    out.kinds.clear();
    out.base = root->name().toByteArray();
    if (out.base.endsWith('\\'))
        out.base.chop(1);
    searchRecords(root, searchMaskBytes(mask), out);
    // Folders first, by the kinds taken with the records.
    orderFoldersFirstBy(
        out.records.size(), [&](size_t i) { return out.kinds[i]; },
        [&](size_t i, size_t j) {
            std::swap(out.records[i], out.records[j]);
            std::swap(out.kinds[i], out.kinds[j]);
        });
}

QByteArray resultCaption(const SearchResults &results, size_t i)
{
    // Names from the root's child down to the entry.
    return namesFromTop(results.records[i], '\\', false);
}

QByteArray resultPath(const SearchResults &results, size_t i)
{
    return results.base + '\\' + resultCaption(results, i);
}

}  // namespace quarvin
