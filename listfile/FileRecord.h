// One folder or file of a catalogue, and the record tree that owns them.
//
// A record keeps its 600 stored bytes exactly as they were read (padding, the
// ten size bytes and whatever follows a text's terminator), so that writing a
// tree back reproduces every block. All records of a tree live in one arena
// owned by RecordTree; the stored bytes usually live in a private mapping of
// the unpacked catalogue stream, so no block is copied or allocated per record.
//
// Beside the links, each record keeps what the walks over a whole catalogue
// (search, export, printing, marking) need: its name (a copy of the stored
// name up to its terminator, packed with the other names in the tree's name
// arena), its kind and whether it is struck out or damaged. A walk then reads
// about 40 bytes of record and a name per entry instead of the 600-byte
// block, which at millions of records is the difference between a sweep
// through a few hundred MB of packed data and one through gigabytes of
// mapped pages. The copies follow every change made through the accessors.
#pragma once

#include "WorkProgress.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <algorithm>
#include <cstdlib>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace quarvin {

constexpr int kHeaderSize = 256;
constexpr int kRecordSize = 600;

// Offsets and widths of the stored block.
namespace field {
constexpr int kName = 0, kNameSize = 256;
constexpr int kComment = 256, kCommentSize = 256;
constexpr int kCreated = 512, kCreatedSize = 28;
constexpr int kModified = 540, kModifiedSize = 28;
constexpr int kKind = 568;
constexpr int kAttributes = 569;
constexpr int kPadding = 570, kPaddingSize = 6;
constexpr int kSize = 576, kSizeSize = 10;
constexpr int kStruckOut = 586;
constexpr int kMark = 587;
constexpr int kMarkedBelow = 588;
constexpr int kEntryId = 592;
constexpr int kLastChildIndex = 596;
}  // namespace field

enum Attribute : uint8_t {
    AttrReadOnly = 0x01,
    AttrHidden = 0x02,
    AttrSystem = 0x04,
    AttrVolume = 0x08,
    AttrArchive = 0x10,
    AttrTemporary = 0x20,
    AttrCompressed = 0x40,
    AttrDamaged = 0x80,
};

enum Mark : uint8_t { MarkNone = 0, MarkNeeded = 1, MarkNotNeeded = 2 };

class RecordTree;
struct RecordTreeBuilder;

class FileRecord {
public:
    // The stored block, 600 bytes.
    const uint8_t *block() const { return block_; }

    // Texts up to their first zero byte (the whole field when there is none).
    // The name is read from the compact copy; it equals the stored text.
    QByteArrayView name() const { return QByteArrayView(name_, nameSize_); }
    QByteArrayView comment() const { return text(field::kComment, field::kCommentSize); }
    QByteArrayView created() const { return text(field::kCreated, field::kCreatedSize); }
    QByteArrayView modified() const { return text(field::kModified, field::kModifiedSize); }

    // Kept beside the links as well: listings test every entry's kind, and
    // this way they need not touch the entries' stored blocks.
    char kind() const { return kind_; }
    bool isFolder() const { return kind() == 'D'; }
    uint8_t attributes() const { return block_[field::kAttributes]; }
    bool isDamaged() const { return flags_ & FlagDamaged; }
    uint8_t struckOut() const { return block_[field::kStruckOut]; }
    // struckOut() == 1, from the compact copy (what export tests).
    bool isStruckOut() const { return flags_ & FlagStruckOut; }
    uint8_t mark() const { return block_[field::kMark]; }
    int32_t markedBelow() const { return int32At(field::kMarkedBelow); }
    int32_t entryId() const { return int32At(field::kEntryId); }
    int32_t lastChildIndex() const { return int32At(field::kLastChildIndex); }

    // The size held as an 80-bit extended real, converted for display.
    double size() const;

    // Changes. Texts are stored zero-filled; a text longer than its field
    // minus the terminator is cut.
    void setMark(uint8_t m) { block_[field::kMark] = m; }
    void setMarkedBelow(int32_t n) { setInt32At(field::kMarkedBelow, n); }
    void setComment(QByteArrayView text) { setText(field::kComment, field::kCommentSize, text); }
    void clearName();

    FileRecord *parent() const { return parent_; }
    std::span<FileRecord *const> children() const { return {children_, childCount_}; }

    // Reorders the child list in place: `reorder` gets the list and returns
    // whether it changed the order. When it did, the record and its
    // ancestors remember it (see descendantsInStreamOrder), so that walks
    // may take a subtree whose lists all stand as read straight from stream
    // order. The child lists change in no other way.
    template <typename Reorder>
    bool reorderChildren(Reorder &&reorder)
    {
        if (!reorder(std::span<FileRecord *>(children_, childCount_)))
            return false;
        noteReordered();
        return true;
    }
    // Does the pre-order along the current child lists of this record's
    // descendants equal their stream order? True until a child list at or
    // below this record is reordered.
    bool descendantsInStreamOrder() const { return !(flags_ & (FlagReordered | FlagReorderedBelow)); }

private:
    friend class RecordTree;
    friend struct RecordTreeBuilder;

    QByteArrayView text(int offset, int width) const;
    void setText(int offset, int width, QByteArrayView text);
    int32_t int32At(int offset) const;
    void setInt32At(int offset, int32_t v);

    void noteReordered();

    // FlagReordered: this record's child list is no longer in stream order;
    // FlagReorderedBelow: the list of some record below it is not.
    enum : uint8_t { FlagDamaged = 0x01, FlagStruckOut = 0x02, FlagReordered = 0x04, FlagReorderedBelow = 0x08 };

    uint8_t *block_ = nullptr;
    FileRecord *parent_ = nullptr;
    FileRecord **children_ = nullptr;
    const char *name_ = "";  // in the tree's name arena
    uint32_t childCount_ = 0;
    uint16_t nameSize_ = 0;
    char kind_ = 0;
    uint8_t flags_ = 0;
};

// The links and the compact copies: a walk's whole working set per record.
static_assert(sizeof(FileRecord) <= 40);

// 80-bit extended real <-> double, used for sizes.
double extendedToDouble(const uint8_t bytes[10]);
void doubleToExtended(double value, uint8_t bytes[10]);

// Bytes holding a catalogue stream: a private (copy-on-write) mapping of a
// file, or plain memory. Changes made to records never reach the file.
class StreamBuffer {
public:
    StreamBuffer() = default;
    explicit StreamBuffer(QByteArray bytes);
    ~StreamBuffer();
    StreamBuffer(const StreamBuffer &) = delete;
    StreamBuffer &operator=(const StreamBuffer &) = delete;

    // Maps the file at `path`; throws StreamError when it cannot be read.
    static std::shared_ptr<StreamBuffer> mapFile(const QString &path);
    // Maps the regular file open on `fd` (which stays the caller's); `name`
    // is for messages. With `populate`, every page is mapped at once rather
    // than one fault per few pages as they are first read.
    static std::shared_ptr<StreamBuffer> mapDescriptor(int fd, const std::string &name, bool populate);
    static std::shared_ptr<StreamBuffer> fromBytes(QByteArray bytes);

    uint8_t *data() { return data_; }
    size_t size() const { return size_; }

private:
    QByteArray owned_;
    uint8_t *data_ = nullptr;
    size_t size_ = 0;
    bool mapped_ = false;
};

// A catalogue stream being read: exactly N bytes or a failure.
class InputStream {
public:
    explicit InputStream(std::shared_ptr<StreamBuffer> buffer) : buffer_(std::move(buffer)) {}
    // Returns the next `n` bytes and moves past them; throws StreamError at the end.
    uint8_t *take(size_t n);
    size_t remaining() const { return buffer_->size() - pos_; }
    size_t position() const { return pos_; }
    const std::shared_ptr<StreamBuffer> &buffer() const { return buffer_; }

private:
    std::shared_ptr<StreamBuffer> buffer_;
    size_t pos_ = 0;
};

struct StreamError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Told about every folder-tree node the reader makes. The root always gets a
// node at the top level (parentNode null, empty text, image 0); a folder
// record gets a node below its parent's node (text = name, image 1) when the
// parent has one. Returns the new node's handle.
class TreeNodeSink {
public:
    virtual ~TreeNodeSink() = default;
    virtual void *addNode(void *parentNode, const FileRecord &record, int imageIndex) = 0;
};

// Owns all records of one catalogue.
class RecordTree {
public:
    RecordTree();
    ~RecordTree();
    RecordTree(const RecordTree &) = delete;
    RecordTree &operator=(const RecordTree &) = delete;

    FileRecord *root() { return records_.empty() ? nullptr : &records_[0]; }
    const FileRecord *root() const { return records_.empty() ? nullptr : &records_[0]; }
    size_t recordCount() const { return records_.size(); }
    // Records in stream order (pre-order as read).
    std::span<FileRecord> records() { return records_; }

    // Bytes held outside the stored blocks: records, child lists and names.
    size_t compactBytes() const;

    // For walks that scan the names instead of the records. Every record's
    // name as read, followed by a zero byte, in stream order, packed into
    // runs: run k holds the names of records firstRecord .. (the next run's
    // firstRecord - 1). A name cleared since (clearName) keeps its old bytes
    // here; the record's name() is the current one.
    struct NameRun {
        const char *data;
        size_t size;
        size_t firstRecord;
    };
    std::span<const NameRun> nameRuns() const { return nameRuns_; }
    // The records of `index`'s subtree (itself and its descendants) are
    // index .. subtreeEnd(index) - 1 in stream order, whatever order the
    // child lists are in now.
    size_t subtreeEnd(size_t index) const { return subtreeEnd_[index]; }
    size_t indexOf(const FileRecord *r) const { return size_t(r - records_.data()); }
    FileRecord *recordAt(size_t index) { return &records_[index]; }

    // The tree that holds `record` (found from its root), or null when
    // there is none alive.
    static RecordTree *owning(const FileRecord *record);

private:
    friend struct RecordTreeBuilder;
    // Names packed one after another, each followed by a zero byte, in
    // chunks that never move.
    const char *keepName(const uint8_t *bytes, size_t n, size_t recordIndex);
    // The size of a name chunk: one huge page for a large catalogue.
    size_t nameChunkSize() const;
    std::shared_ptr<StreamBuffer> buffer_;
    std::vector<FileRecord> records_;
    std::vector<FileRecord *> childSlots_;
    std::vector<uint32_t> subtreeEnd_;
    struct FreeChunk {
        void operator()(char *p) const { std::free(p); }
    };
    std::vector<std::unique_ptr<char, FreeChunk>> nameChunks_;
    std::vector<NameRun> nameRuns_;
};

// Reads a catalogue stream as it arrives, piece by piece in order, while the
// list is unpacked: the header's text and every record's links and compact
// copies are taken from each piece while it is fresh, so the stream is
// gone through once. The records' blocks are the stream's final buffer's.
class StreamTreeReader {
public:
    StreamTreeReader();
    ~StreamTreeReader();
    StreamTreeReader(const StreamTreeReader &) = delete;
    StreamTreeReader &operator=(const StreamTreeReader &) = delete;

    // A stream of `streamSize` bytes starts (forgetting any earlier one).
    void begin(uint64_t streamSize);
    // Its next `n` bytes.
    void receive(const uint8_t *data, size_t n);
    // The header's text: the bytes before its first zero.
    const QByteArray &headerText() const { return header_; }
    // The tree, its blocks in `buffer`, which holds the bytes received.
    // Throws StreamError when the stream ended before the tree did.
    std::unique_ptr<RecordTree> finish(std::shared_ptr<StreamBuffer> buffer);

private:
    void takeBlock(const uint8_t *b, size_t size);

    std::unique_ptr<RecordTreeBuilder> builder_;
    uint64_t received_ = 0;   // bytes received
    uint64_t blocksEnd_ = 0;  // where the blocks taken so far end
    QByteArray header_;
    uint8_t pending_[kRecordSize];
    size_t pendingSize_ = 0;
    bool overflow_ = false;
};

// Header block: the bytes before the first zero (all 256 when there is none).
QByteArray readHeaderBlock(InputStream &stream);
QByteArray headerBlockBytes(QByteArrayView headerText);

// Reads the root and all its descendants from the stream's position, with an
// explicit stack (any depth). Throws StreamError when the stream ends early;
// nothing of the partial tree remains. Bytes after the tree are ignored.
// With `progress`, the read reports how much of the stream it has gone
// through and throws WorkCancelled soon after it is asked to stop.
std::unique_ptr<RecordTree> readRecordTree(InputStream &stream, TreeNodeSink *sink = nullptr,
                                           WorkProgress *progress = nullptr);

// Where written blocks go; throws StreamError when writing fails.
class OutputSink {
public:
    virtual ~OutputSink() = default;
    virtual void write(const void *data, size_t n) = 0;
};

class ByteArraySink : public OutputSink {
public:
    void write(const void *data, size_t n) override
    {
        // Reserve geometrically: QByteArray::append alone may grow by the
        // exact amount each time.
        const qsizetype need = bytes.size() + qsizetype(n);
        if (need > bytes.capacity())
            bytes.reserve(std::max(need, 2 * bytes.capacity()));
        bytes.append(static_cast<const char *>(data), qsizetype(n));
    }
    QByteArray bytes;
};

struct WriteHooks {
    void (*progressStep)(void *context) = nullptr;  // after each record
    void *context = nullptr;
    // Tested after each record; set from another thread when the writing
    // runs on a worker.
    const std::atomic<bool> *cancelFlag = nullptr;
};

// Writes `record` and its descendants in pre-order, following each folder's
// current child order. A name holding a backslash is zeroed first, in the
// record itself. Returns false when the cancel flag stopped it.
bool writeRecordTree(FileRecord *record, OutputSink &out, const WriteHooks &hooks = {});

// Frees the tree and everything below it.
inline void freeRecordTree(std::unique_ptr<RecordTree> &tree) { tree.reset(); }

// Counts below the root: folder records and all others.
struct RecordCounts {
    uint64_t folders = 0;
    uint64_t files = 0;
};
RecordCounts countBelow(const FileRecord &record);

}  // namespace quarvin

namespace quarvin {

// Buffered writing to a file; throws StreamError on any failure (disk full,
// file size limit, I/O error).
class FileSink : public OutputSink {
public:
    explicit FileSink(const QString &path);  // creates or truncates
    ~FileSink() override;
    void write(const void *data, size_t n) override;
    // Flushes and closes; throws StreamError when that fails.
    void finish();

private:
    void flushBuffer();
    void writeRaw(const char *p, size_t n);
    int fd_ = -1;
    std::vector<char> buffer_;
    size_t used_ = 0;
    QString path_;
};

}  // namespace quarvin
