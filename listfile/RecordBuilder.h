// Building catalogue streams from field values: for kvtool's generators, the
// bundled sample and test fixtures.
#pragma once

#include "FileRecord.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

namespace quarvin {

struct RecordFields {
    QByteArray name;
    QByteArray comment;
    QByteArray created;
    QByteArray modified;
    char kind = 'F';
    uint8_t attributes = 0;
    double size = 0;
    uint8_t struckOut = 0;
    uint8_t mark = 0;
    int32_t markedBelow = 0;
    int32_t entryId = 0;
    int32_t lastChildIndex = -1;
};

// Fills the 600 bytes of one stored block (texts zero-filled and cut to
// their field less the terminator).
void fillRecordBlock(const RecordFields &fields, uint8_t *block);
QByteArray recordBlock(const RecordFields &fields);

// A tree of records to write; lastChildIndex follows the children unless
// given explicitly.
struct RecordNode {
    RecordFields fields;
    std::vector<RecordNode> children;
    std::optional<int32_t> lastChildIndex;

    static RecordNode folder(QByteArray name, std::vector<RecordNode> children = {});
    static RecordNode file(QByteArray name, double size = 0);
};

// Header block plus the records in pre-order.
QByteArray catalogueStream(QByteArrayView headerText, const RecordNode &root);

// Writes `stream` to a working file beside `listPath` and packs it into the
// list file; the working file is removed afterwards.
void writeListFile(const QString &listPath, const QByteArray &stream);

}  // namespace quarvin
