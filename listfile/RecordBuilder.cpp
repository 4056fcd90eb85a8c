/*
 * Builds catalogue streams from field values. fillRecordBlock lays out one 600-byte block at the
 * offsets in field, catalogueStream appends such blocks in pre-order after the header block, and
 * writeListFile packs a finished stream into a list file by way of a working file.
 */
#include "RecordBuilder.h"

#include "Container.h"

#include <QFile>
#include <QFileInfo>

#include <cstring>

namespace quarvin {

namespace {
void putText(uint8_t *block, int offset, int width, const QByteArray &text)
{
    // Copies at most width - 1 bytes into a block already zeroed, so a terminator always follows.
    // For example, a 300-byte name keeps 255 bytes and a zero at offset 255.
    std::memcpy(block + offset, text.constData(), size_t(std::min<qsizetype>(text.size(), width - 1)));
}
// Little-endian whatever the host's byte order: -1 becomes 0xFFFFFFFF, so all four bytes are 0xFF.
void putInt32(uint8_t *p, int32_t v)
{
    const uint32_t u = uint32_t(v);
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(u >> (8 * i));
}
}  // namespace

void fillRecordBlock(const RecordFields &f, uint8_t *block)
{
    // Zeroing first leaves the padding and every byte past each text at zero, so texts need no
    // explicit terminator.
    std::memset(block, 0, kRecordSize);
    putText(block, field::kName, field::kNameSize, f.name);
    putText(block, field::kComment, field::kCommentSize, f.comment);
    putText(block, field::kCreated, field::kCreatedSize, f.created);
    putText(block, field::kModified, field::kModifiedSize, f.modified);
    block[field::kKind] = uint8_t(f.kind);
    block[field::kAttributes] = f.attributes;
    doubleToExtended(f.size, block + field::kSize);
    block[field::kStruckOut] = f.struckOut;
    block[field::kMark] = f.mark;
    putInt32(block + field::kMarkedBelow, f.markedBelow);
    putInt32(block + field::kEntryId, f.entryId);
    putInt32(block + field::kLastChildIndex, f.lastChildIndex);
}

QByteArray recordBlock(const RecordFields &fields)
{
    QByteArray block(kRecordSize, '\0');
    fillRecordBlock(fields, reinterpret_cast<uint8_t *>(block.data()));
    return block;
}

RecordNode RecordNode::folder(QByteArray name, std::vector<RecordNode> children)
{
    RecordNode n;
    n.fields.name = std::move(name);
    n.fields.kind = 'D';
    n.children = std::move(children);
    return n;
}

RecordNode RecordNode::file(QByteArray name, double size)
{
    RecordNode n;
    n.fields.name = std::move(name);
    n.fields.kind = 'F';
    n.fields.size = size;
    return n;
}

QByteArray catalogueStream(QByteArrayView headerText, const RecordNode &root)
{
    QByteArray out = headerBlockBytes(headerText);
    std::vector<const RecordNode *> pending{&root};
    while (!pending.empty()) {
        const RecordNode *n = pending.back();
        pending.pop_back();
        RecordFields f = n->fields;
        // Without an explicit value, a file or empty folder gets -1 and a folder with three
        // children gets 2. Readers count the records that follow from this field.
        f.lastChildIndex = n->lastChildIndex.value_or(int32_t(n->children.size()) - 1);
        out += recordBlock(f);
        // Children are pushed last-first so the first child is popped next, which gives pre-order
        // without recursion.
        for (auto it = n->children.rbegin(); it != n->children.rend(); ++it)
            pending.push_back(&*it);
    }
    return out;
}

void writeListFile(const QString &listPath, const QByteArray &stream)
{
    const QFileInfo info(listPath);
    const QString working = info.absolutePath() + QLatin1String("/~tmp~") + listBaseName(listPath);
    QFile file(working);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(stream) != stream.size()
        || !file.flush()) {
        // A partly written working file is removed before the error is thrown.
        file.remove();
        throw ContainerWriteError("cannot write " + working.toStdString());
    }
    file.close();
    try {
        repackListFile(working, listPath);
    } catch (...) {
        QFile::remove(working);
        throw;
    }
    QFile::remove(working);
}

}  // namespace quarvin
