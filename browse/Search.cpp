#include "Search.h"

#include "CodePage.h"
#include "Listing.h"

#include <cstring>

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

}  // namespace

void searchRecords(FileRecord *record, QByteArrayView mask, SearchResults &out)
{
    const uint8_t *up = catalogueUpperTable();
    const QByteArray upperMask = catalogueUpper(mask);
    if (upperMask.isEmpty())
        return;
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
