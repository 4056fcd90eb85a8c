#include "Search.h"

#include "CodePage.h"
#include "Listing.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include <emmintrin.h>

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

// The bytes whose upper case is `u` (at most 8 are kept; more means "too
// many" and the caller scans without the filter).
struct Variants {
    uint8_t bytes[8];
    int count = 0;
};

Variants variantsOf(uint8_t u, const uint8_t *up)
{
    Variants v;
    for (int c = 0; c < 256; ++c)
        if (up[c] == u) {
            if (v.count == 8) {
                v.count = 9;
                break;
            }
            v.bytes[v.count++] = uint8_t(c);
        }
    return v;
}

// Finds the names holding `upperMask` by scanning the tree's packed names
// (each followed by a zero byte) rather than the records, and sets the bit
// of each such record's index. A block of 16 bytes is tested at once for the
// mask's first byte at each position and its last byte where the match
// would end (in every case variant); only positions passing both are
// compared in full. The mask holds no zero byte and no other byte upper-cases
// to zero, so a match never crosses from one name into the next.
size_t markMatchingNames(std::span<const RecordTree::NameRun> runs, QByteArrayView upperMask, const uint8_t *up,
                         std::vector<uint64_t> &bits)
{
    size_t matches = 0;
    const auto *k = reinterpret_cast<const uint8_t *>(upperMask.data());
    const size_t m = size_t(upperMask.size());
    const Variants first = variantsOf(k[0], up), last = variantsOf(k[m - 1], up);
    const bool filter = first.count <= 8 && last.count <= 8;
    __m128i vf[8], vl[8];
    for (int i = 0; i < 8 && filter; ++i) {
        vf[i] = _mm_set1_epi8(char(first.bytes[i < first.count ? i : 0]));
        vl[i] = _mm_set1_epi8(char(last.bytes[i < last.count ? i : 0]));
    }
    auto matchesAt = [&](const uint8_t *s) {
        for (size_t j = 0; j < m; ++j)
            if (up[s[j]] != k[j])
                return false;
        return true;
    };
    for (const RecordTree::NameRun &run : runs) {
        const auto *data = reinterpret_cast<const uint8_t *>(run.data);
        const size_t size = run.size;
        size_t entry = run.firstRecord;  // the record whose name holds `counted`
        size_t counted = 0;              // names before this position are counted
        // A match at `pos`: find its name, set its bit, go on after it.
        auto found = [&](size_t pos) -> size_t {
            entry += size_t(std::count(data + counted, data + pos, uint8_t(0)));
            const auto *zero = static_cast<const uint8_t *>(std::memchr(data + pos, 0, size - pos));
            counted = size_t(zero - data) + 1;
            bits[entry / 64] |= uint64_t(1) << (entry % 64);
            ++entry;
            ++matches;
            return counted;
        };
        size_t i = 0;
        if (filter) {
            while (i + m - 1 + 16 <= size) {
                const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + i));
                const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + i + m - 1));
                __m128i ea = _mm_cmpeq_epi8(a, vf[0]), eb = _mm_cmpeq_epi8(b, vl[0]);
                for (int v = 1; v < first.count; ++v)
                    ea = _mm_or_si128(ea, _mm_cmpeq_epi8(a, vf[v]));
                for (int v = 1; v < last.count; ++v)
                    eb = _mm_or_si128(eb, _mm_cmpeq_epi8(b, vl[v]));
                unsigned hits = unsigned(_mm_movemask_epi8(_mm_and_si128(ea, eb)));
                size_t next = i + 16;
                while (hits) {
                    const size_t pos = i + size_t(__builtin_ctz(hits));
                    hits &= hits - 1;
                    if (pos >= counted && matchesAt(data + pos)) {
                        next = std::max(next, found(pos));
                        if (next > i + 16)
                            break;
                    }
                }
                i = std::max(next, counted);
            }
        }
        for (; i + m <= size; ++i)
            if (i >= counted && matchesAt(data + i))
                i = found(i) - 1;
    }
    return matches;
}

// The walk along the current child lists, visiting only the subtrees that
// hold a marked record: a subtree is one run of indexes in stream order.
void collectMarked(RecordTree &tree, FileRecord *record, const std::vector<uint64_t> &bits, SearchResults &out)
{
    auto isSet = [&](size_t i) { return (bits[i / 64] >> (i % 64)) & 1; };
    // Is any bit set in [from, to)?
    auto anySet = [&](size_t from, size_t to) {
        while (from < to && from % 64) {
            if (isSet(from))
                return true;
            ++from;
        }
        for (; from + 64 <= to; from += 64)
            if (bits[from / 64])
                return true;
        for (; from < to; ++from)
            if (isSet(from))
                return true;
        return false;
    };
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
        const size_t i = tree.indexOf(child);
        // A cleared name keeps its old bytes among the packed names.
        if (isSet(i) && !child->name().isEmpty())
            out.records.push_back(child);
        const size_t end = tree.subtreeEnd(i);
        if (end > i + 1 && anySet(i + 1, end))
            stack.push_back({child, 0});
    }
}

}  // namespace

void searchRecords(FileRecord *record, QByteArrayView mask, SearchResults &out)
{
    const uint8_t *up = catalogueUpperTable();
    const QByteArray upperMask = catalogueUpper(mask);
    if (upperMask.isEmpty())
        return;
    // Where few names match, scan the packed names, then walk only the
    // subtrees holding a match. The first run of names tells how many match:
    // when that is more than one in 256, nearly every folder holds one, and
    // the plain walk below (which compares each name as it goes) is quicker.
    RecordTree *tree = RecordTree::owning(record);
    const bool zeroOnlyFromZero = std::count(up, up + 256, uint8_t(0)) == 1 && up[0] == 0;
    if (tree && zeroOnlyFromZero && !upperMask.contains('\0') && !tree->nameRuns().empty()) {
        std::vector<uint64_t> bits((tree->recordCount() + 63) / 64);
        const auto runs = tree->nameRuns();
        const size_t sampled = runs.size() > 1 ? runs[1].firstRecord : tree->recordCount();
        const size_t early = markMatchingNames(runs.first(1), upperMask, up, bits);
        if (early * 256 < sampled) {
            markMatchingNames(runs.subspan(1), upperMask, up, bits);
            collectMarked(*tree, record, bits, out);
            return;
        }
    }
    // Pre-order with an explicit stack.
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
        // The children are scattered over the records: ask for a few ahead
        // (and their names) while this one is compared.
        if (top.next + 6 < kids.size()) {
            __builtin_prefetch(kids[top.next + 6]);
            if (top.next + 3 < kids.size())
                __builtin_prefetch(kids[top.next + 3]->name().data());
        }
        FileRecord *child = kids[top.next++];
        if (containsIgnoringCase(child->name(), upperMask, up))
            out.records.push_back(child);
        if (!child->children().empty())
            stack.push_back({child, 0});
    }
}

void searchCatalogue(FileRecord *root, QByteArrayView mask, SearchResults &out)
{
    out.records.clear();
    out.base = root->name().toByteArray();
    if (out.base.endsWith('\\'))
        out.base.chop(1);
    searchRecords(root, searchMaskBytes(mask), out);
    orderFoldersFirst(std::span<FileRecord *>(out.records));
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
