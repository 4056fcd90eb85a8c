// kvtool locate: the window's search over many list files, streamed.
#include "Catalogues.h"

#include "CodePage.h"
#include "Container.h"
#include "Listing.h"
#include "Output.h"
#include "RecordStream.h"
#include "Search.h"

#include <cstring>
#include <vector>

namespace quarvin::cli {

namespace {

QString dashesIfEmpty(QByteArrayView text)
{
    return text.isEmpty() ? QStringLiteral("----") : decodeCatalogueText(text);
}

// The cells of a report row after the caption, as kvtool find prints them.
QStringList rowCells(const RecordView &r)
{
    const double size = r.size();
    return {size == 0 ? QStringLiteral("0") : sizeText(size), dashesIfEmpty(r.created()), dashesIfEmpty(r.modified()),
            attributeLetters(r.attributes()), dashesIfEmpty(r.comment())};
}

// Does `name` hold `upper` (already upper-cased), comparing through the
// code page's upper-case table? The first byte is looked for in both cases
// with memchr, which passes over most of a name at once.
class Matcher {
public:
    explicit Matcher(const QByteArray &mask) : upper_(catalogueUpper(mask)), up_(catalogueUpperTable())
    {
        if (!upper_.isEmpty()) {
            const uint8_t first = uint8_t(upper_[0]);
            const uint8_t *low = catalogueLowerTable();
            firstA_ = first;
            firstB_ = low[first];
            // A byte whose upper case is `first` without being its lower
            // case would be missed by the two-byte scan: use the plain loop.
            for (int b = 0; b < 256; ++b)
                if (up_[b] == first && b != firstA_ && b != firstB_)
                    plain_ = true;
        }
    }
    bool empty() const { return upper_.isEmpty(); }
    bool matches(QByteArrayView name) const
    {
        const qsizetype m = upper_.size();
        const qsizetype n = name.size();
        if (m == 0 || m > n)
            return false;
        const auto *s = reinterpret_cast<const uint8_t *>(name.data());
        const auto *k = reinterpret_cast<const uint8_t *>(upper_.constData());
        const qsizetype last = n - m;
        for (qsizetype i = 0; i <= last; ++i) {
            if (!plain_) {
                // Jump to the next place where the first byte occurs.
                const void *a = std::memchr(s + i, firstA_, size_t(last - i + 1));
                const void *b = firstB_ != firstA_ ? std::memchr(s + i, firstB_, size_t(last - i + 1)) : nullptr;
                if (!a && !b)
                    return false;
                const uint8_t *p = !a ? static_cast<const uint8_t *>(b)
                                 : !b ? static_cast<const uint8_t *>(a)
                                      : std::min(static_cast<const uint8_t *>(a), static_cast<const uint8_t *>(b));
                i = p - s;
            } else if (up_[s[i]] != k[0]) {
                continue;
            }
            qsizetype j = 0;
            while (j < m && up_[s[i + j]] == k[j])
                ++j;
            if (j == m)
                return true;
        }
        return false;
    }

private:
    QByteArray upper_;
    const uint8_t *up_;
    uint8_t firstA_ = 0, firstB_ = 0;
    bool plain_ = false;
};

}  // namespace

int locateInLists(const QString &maskText, const QStringList &lists)
{
    bool encodable = false;
    const QByteArray encoded = encodeCatalogueText(maskText, &encodable);
    // A mask the code page cannot hold matches no stored name.
    const Matcher matcher(encodable ? searchMaskBytes(encoded) : QByteArray());
    int failed = 0;
    for (const QString &list : lists) {
        try {
            RecordStreamReader reader(list);
            // The names from the root's child down to the record read last:
            // only folders' names are kept, as later captions need them.
            std::vector<QByteArray> held;
            const uint8_t *block = nullptr;
            int depth = 0;
            while (reader.next(block, depth)) {
                const RecordView r(block);
                if (depth == 0)
                    continue;  // the root is never a result
                held.resize(size_t(depth));
                held[size_t(depth - 1)] = QByteArray();
                if (matcher.empty() || !matcher.matches(r.name())) {
                    if (r.lastChildIndex() >= 0)
                        held[size_t(depth - 1)] = r.name().toByteArray();
                    continue;
                }
                held[size_t(depth - 1)] = r.name().toByteArray();
                QByteArray caption;
                for (int d = 0; d < depth; ++d) {
                    if (d)
                        caption += '\\';
                    caption += held[size_t(d)];
                }
                QStringList fields{list, decodeCatalogueText(caption)};
                fields += rowCells(r);
                printFields(fields);
            }
        } catch (const ContainerOpenError &e) {
            complain("locate", QStringLiteral("cannot open %1 as a list file (%2)").arg(list, QString::fromLocal8Bit(e.what())));
            ++failed;
        } catch (const StreamError &e) {
            complain("locate", QStringLiteral("cannot read %1: %2").arg(list, QString::fromLocal8Bit(e.what())));
            ++failed;
        }
    }
    if (!finishStandardOutput())
        return 1;
    if (failed) {
        complain("locate", QStringLiteral("%1 of %2 list files could not be searched").arg(failed).arg(lists.size()));
        return 1;
    }
    return 0;
}

}  // namespace quarvin::cli
