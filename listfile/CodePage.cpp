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
    return bytes;
}

}  // namespace quarvin
