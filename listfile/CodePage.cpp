/*
 * Converts catalogue text between code page 1251 bytes and QString, and derives byte case maps
 * from the same codec. Encoding first tries the whole string; if any character fails, it rebuilds
 * the output one character at a time. The case tables are built once, on first use, by decoding
 * each byte, changing its case and encoding the result back.
 */
#include "CodePage.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace quarvin {

QString decodeCatalogueText(QByteArrayView bytes)
{
    QStringDecoder decoder("windows-1251", QStringDecoder::Flag::Stateless);
    return decoder.decode(bytes);
}

QByteArray encodeCatalogueText(const QString &text, bool *ok)
{
    QStringEncoder encoder("windows-1251", QStringEncoder::Flag::Stateless);
    QByteArray bytes = encoder.encode(text);
    if (ok)
        *ok = !encoder.hasError();
    if (!encoder.hasError())
        return bytes;
    // The codec puts its own control character (0x1A) where a character has
    // no byte; a Windows program writes '?', so do the same, one '?' for
    // each character (a surrogate pair being one).
    bytes.clear();
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A high surrogate is taken with the code unit after it, so a pair yields one '?'.
        const qsizetype n = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        QStringEncoder one("windows-1251", QStringEncoder::Flag::Stateless);
        const QByteArray b = one.encode(QStringView(text).mid(i, n));
        bytes += one.hasError() ? QByteArray("?") : b;
        // Skips the pair's second unit; the loop's ++i moves past the first.
        i += n - 1;
    }
    return bytes;
}

namespace {
struct CaseTables {
    uint8_t upper[256];
    uint8_t lower[256];
    CaseTables()
    {
        for (int b = 0; b < 256; ++b) {
            const char byte = char(b);
            const QString one = decodeCatalogueText(QByteArrayView(&byte, 1));
            upper[b] = lower[b] = uint8_t(b);
            // A byte that does not decode to exactly one UTF-16 unit keeps its identity mapping.
            if (one.size() != 1)
                continue;
            bool ok = false;
            const QByteArray up = encodeCatalogueText(one.toUpper(), &ok);
            if (ok && up.size() == 1)
                upper[b] = uint8_t(up[0]);
            const QByteArray low = encodeCatalogueText(one.toLower(), &ok);
            if (ok && low.size() == 1)
                lower[b] = uint8_t(low[0]);
        }
    }
};

const CaseTables &caseTables()
{
    // A function-local static, so it is built once even under concurrent first calls.
    static const CaseTables tables;
    return tables;
}
}  // namespace

const uint8_t *catalogueUpperTable()
{
    return caseTables().upper;
}

const uint8_t *catalogueLowerTable()
{
    return caseTables().lower;
}

QByteArray catalogueUpper(QByteArrayView bytes)
{
    const uint8_t *up = catalogueUpperTable();
    QByteArray out(bytes.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i)
        out[i] = char(up[uint8_t(bytes[i])]);
    return out;
}

}  // namespace quarvin
