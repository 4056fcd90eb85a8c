// Names, comments and times are stored as bytes in the Windows Cyrillic code
// page (1251); they are decoded for display only.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <cstdint>

namespace quarvin {

QString decodeCatalogueText(QByteArrayView bytes);
// Encodes `text`; `ok` (when given) is false when a character has no byte in
// the code page (it is then written as '?').
QByteArray encodeCatalogueText(const QString &text, bool *ok = nullptr);

// Byte-to-byte case maps of the code page (a letter whose other case has no
// byte in the code page maps to itself). Built once from the codec.
const uint8_t *catalogueUpperTable();
const uint8_t *catalogueLowerTable();
QByteArray catalogueUpper(QByteArrayView bytes);

}  // namespace quarvin
