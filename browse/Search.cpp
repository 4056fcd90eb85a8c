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

void searchRecords(FileRecord *record, QByteArrayView mask, QByteArrayView path, SearchResults &out)
{
    const uint8_t *up = catalogueUpperTable();
    const QByteArray upperMask = catalogueUpper(mask);

    // Pre-order with an explicit stack; `current` holds the path of the
    // folder whose children are being visited.
    struct Frame {
        FileRecord *folder;
        size_t next;
        qsizetype pathLength;
    };
    QByteArray current = path.toByteArray();
    std::vector<Frame> stack{{record, 0, current.size()}};
    while (!stack.empty()) {
        Frame &top = stack.back();
        const auto kids = top.folder->children();
        if (top.next >= kids.size()) {
            stack.pop_back();
            if (!stack.empty())
                current.truncate(stack.back().pathLength);
            continue;
        }
        FileRecord *child = kids[top.next++];
        const QByteArrayView name = child->name();
        current.truncate(top.pathLength);
        current += '\\';
        current += name;
        if (containsIgnoringCase(name, upperMask, up)) {
            out.records.push_back(child);
            out.paths.append(current);
        }
        if (!child->children().empty())
            stack.push_back({child, 0, current.size()});
    }
}

void searchCatalogue(FileRecord *root, QByteArrayView mask, SearchResults &out)
{
    out.records.clear();
    out.paths.clear();
    out.base = root->name().toByteArray();
    if (out.base.endsWith('\\'))
        out.base.chop(1);
    searchRecords(root, searchMaskBytes(mask), out.base, out);
    orderFoldersFirst(std::span<FileRecord *>(out.records), [&](size_t i, size_t j) { out.paths.swap(i, j); });
}

QByteArrayView resultCaption(const SearchResults &results, size_t i)
{
    const QByteArrayView path = results.paths.at(i);
    const qsizetype drop = results.base.size() + 1;
    return drop >= path.size() ? QByteArrayView() : path.sliced(drop);
}

}  // namespace quarvin
