// Reading a list file's records one at a time, straight from its ZIP member:
// nothing is unpacked to disk and no record tree is built, so the memory used
// depends on the depth of the folder tree, not on the number of records.
// Read-only tools (searching many lists, converting) use it.
#pragma once

#include "FileRecord.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

namespace quarvin {

// The fields of one stored 600-byte block, read in place.
class RecordView {
public:
    explicit RecordView(const uint8_t *block) : block_(block) {}
    const uint8_t *block() const { return block_; }
    QByteArrayView name() const { return text(field::kName, field::kNameSize); }
    QByteArrayView comment() const { return text(field::kComment, field::kCommentSize); }
    QByteArrayView created() const { return text(field::kCreated, field::kCreatedSize); }
    QByteArrayView modified() const { return text(field::kModified, field::kModifiedSize); }
    char kind() const { return char(block_[field::kKind]); }
    bool isFolder() const { return kind() == 'D'; }
    uint8_t attributes() const { return block_[field::kAttributes]; }
    uint8_t mark() const { return block_[field::kMark]; }
    double size() const { return extendedToDouble(block_ + field::kSize); }
    int32_t lastChildIndex() const { return int32At(field::kLastChildIndex); }

private:
    QByteArrayView text(int offset, int width) const;
    int32_t int32At(int offset) const;
    const uint8_t *block_;
};

// Walks the catalogue stream of one list file in stream order (pre-order).
// The constructor opens the container and reads the header block; it throws
// ContainerOpenError when the file is no readable ZIP archive, StreamError
// when the container is refused (not exactly one member, encrypted) or the
// stream is empty or cut short.
class RecordStreamReader {
public:
    explicit RecordStreamReader(const QString &listPath);
    ~RecordStreamReader();
    RecordStreamReader(const RecordStreamReader &) = delete;
    RecordStreamReader &operator=(const RecordStreamReader &) = delete;

    // The header block's bytes before the first zero.
    const QByteArray &headerText() const { return header_; }

    // The next record and its depth (0 for the root, 1 for its children...).
    // Returns false after the root's last descendant; bytes after it are
    // never read. Throws StreamError when the stream ends inside the tree or
    // cannot be inflated. The block stays valid until the next call.
    bool next(const uint8_t *&block, int &depth);

private:
    const uint8_t *take(size_t n);  // null at the end of the member
    struct Zip;
    std::unique_ptr<Zip> zip_;
    std::vector<uint8_t> buffer_;
    size_t begin_ = 0, end_ = 0;
    bool eof_ = false;
    bool started_ = false;
    std::vector<int64_t> remaining_;  // children still to come, per open folder
    QByteArray header_;
};

}  // namespace quarvin
