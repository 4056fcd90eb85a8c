/*
 * Reads a list file's catalogue stream straight from its single ZIP member. The constructor opens
 * the archive with libzip, refuses anything but one unencrypted member, and takes the header
 * block. take serves bytes from a buffer refilled in kChunk pieces. next walks the records in
 * pre-order, using each folder's lastChildIndex to count the children still due, which gives each
 * record's depth and shows where the tree ends.
 */
#include "RecordStream.h"

#include "Container.h"

#include <QFile>

#include <zip.h>

#include <cstring>

namespace quarvin {

QByteArrayView RecordView::text(int offset, int width) const
{
    const char *p = reinterpret_cast<const char *>(block_ + offset);
    // A text with no zero byte fills the whole field, so the view is width bytes long.
    const void *zero = std::memchr(p, 0, size_t(width));
    return QByteArrayView(p, zero ? static_cast<const char *>(zero) - p : width);
}

int32_t RecordView::int32At(int offset) const
{
    const uint8_t *p = block_ + offset;
    // Assembled byte by byte, so the value is little-endian whatever the host's byte order or the
    // block's alignment.
    return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}

namespace {
// Inflated bytes asked for at a time: large enough that each call is cheap,
// small enough to stay in the caches.
constexpr size_t kChunk = 256 * 1024;
}  // namespace

struct RecordStreamReader::Zip {
    zip_t *archive = nullptr;
    zip_file_t *member = nullptr;
    ~Zip()
    {
        // The member is closed before the archive it belongs to is discarded; discarding writes
        // nothing back.
        if (member)
            zip_fclose(member);
        if (archive)
            zip_discard(archive);
    }
};

RecordStreamReader::RecordStreamReader(const QString &listPath) : zip_(std::make_unique<Zip>())
{
    int error = 0;
    zip_->archive = zip_open(QFile::encodeName(listPath).constData(), ZIP_RDONLY, &error);
    if (!zip_->archive) {
        zip_error_t ze;
        zip_error_init_with_code(&ze, error);
        const std::string why = zip_error_strerror(&ze);
        zip_error_fini(&ze);
        throw ContainerOpenError(why);
    }
    if (zip_get_num_entries(zip_->archive, 0) != 1)
        throw StreamError("the list file does not hold exactly one member");
    zip_stat_t st;
    if (zip_stat_index(zip_->archive, 0, 0, &st) != 0)
        throw StreamError("the list file's member cannot be read");
    // The method is tested only when the stat marks it as valid.
    if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE)
        throw StreamError("the list file's member is encrypted");
    zip_->member = zip_fopen_index(zip_->archive, 0, 0);
    if (!zip_->member)
        throw StreamError(std::string("the list file's member cannot be read: ") + zip_strerror(zip_->archive));
    // Reads happen only while end_ < n ≤ kRecordSize, so each kChunk read starts below offset 600
    // and always fits.
    buffer_.resize(kChunk + kRecordSize);

    const uint8_t *head = take(kHeaderSize);
    // A null result with nothing buffered means the member held no bytes at all; otherwise it was
    // shorter than a header.
    if (!head && begin_ == end_)
        throw StreamError("the list file is empty");
    if (!head)
        throw StreamError("the catalogue stream ends early");
    const void *zero = std::memchr(head, 0, kHeaderSize);
    header_ = QByteArray(reinterpret_cast<const char *>(head),
                         zero ? static_cast<const uint8_t *>(zero) - head : kHeaderSize);
}

RecordStreamReader::~RecordStreamReader() = default;

const uint8_t *RecordStreamReader::take(size_t n)
{
    if (end_ - begin_ < n) {
        // Keep the part of a block already read, then inflate more after it.
        std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
        end_ -= begin_;
        begin_ = 0;
        while (end_ < n && !eof_) {
            const zip_int64_t got = zip_fread(zip_->member, buffer_.data() + end_, kChunk);
            if (got < 0)
                throw StreamError(std::string("the list file's member cannot be inflated: ")
                                  + zip_file_strerror(zip_->member));
            // A read of zero bytes marks the end of the member; bytes already buffered can still
            // be served.
            if (got == 0)
                eof_ = true;
            end_ += size_t(got);
        }
        if (end_ < n)
            return nullptr;
    }
    const uint8_t *p = buffer_.data() + begin_;
    begin_ += n;
    return p;
}

bool RecordStreamReader::next(const uint8_t *&block, int &depth)
{
    // The first call reads the root without using up a child count.
    if (started_) {
        // Close the folders whose children have all been read.
        while (!remaining_.empty() && remaining_.back() == 0)
            remaining_.pop_back();
        if (remaining_.empty())
            return false;
        // The record about to be read is one of the innermost open folder's children.
        --remaining_.back();
    }
    started_ = true;
    block = take(kRecordSize);
    if (!block)
        throw StreamError("the catalogue stream ends early");
    // The depth is the number of open folders, taken before this record pushes its own count.
    depth = int(remaining_.size());
    const int32_t last = RecordView(block).lastChildIndex();
    // A negative value (a file or an empty folder) opens nothing. int64_t keeps INT32_MAX + 1 from
    // overflowing.
    if (last >= 0)
        remaining_.push_back(int64_t(last) + 1);
    return true;
}

}  // namespace quarvin
