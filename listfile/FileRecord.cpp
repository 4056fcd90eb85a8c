#include "FileRecord.h"

#include "Unmap.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <new>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quarvin {

// ---- FileRecord ---------------------------------------------------------

QByteArrayView FileRecord::text(int offset, int width) const
{
    const char *p = reinterpret_cast<const char *>(block_ + offset);
    const void *zero = std::memchr(p, 0, size_t(width));
    return QByteArrayView(p, zero ? static_cast<const char *>(zero) - p : width);
}

void FileRecord::setText(int offset, int width, QByteArrayView text)
{
    const qsizetype n = std::min<qsizetype>(text.size(), width - 1);
    std::memset(block_ + offset, 0, size_t(width));
    std::memcpy(block_ + offset, text.data(), size_t(n));
}

int32_t FileRecord::int32At(int offset) const
{
    const uint8_t *p = block_ + offset;
    return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}

void FileRecord::setInt32At(int offset, int32_t v)
{
    const uint32_t u = uint32_t(v);
    uint8_t *p = block_ + offset;
    p[0] = uint8_t(u);
    p[1] = uint8_t(u >> 8);
    p[2] = uint8_t(u >> 16);
    p[3] = uint8_t(u >> 24);
}

void FileRecord::clearName()
{
    std::memset(block_ + field::kName, 0, field::kNameSize);
    name_ = "";
    nameSize_ = 0;
}

void FileRecord::noteReordered()
{
    flags_ |= FlagReordered;
    // An ancestor already marked has all of its own ancestors marked.
    for (FileRecord *p = parent_; p && !(p->flags_ & FlagReorderedBelow); p = p->parent_)
        p->flags_ |= FlagReorderedBelow;
}

double FileRecord::size() const
{
    return extendedToDouble(block_ + field::kSize);
}

double extendedToDouble(const uint8_t bytes[10])
{
    uint64_t significand = 0;
    for (int i = 7; i >= 0; --i)
        significand = significand << 8 | bytes[i];
    const unsigned signExp = unsigned(bytes[8]) | unsigned(bytes[9]) << 8;
    const int exponent = int(signExp & 0x7FFF);
    const bool negative = signExp & 0x8000;
    double value;
    if (exponent == 0x7FFF)
        value = (significand << 1) ? std::nan("") : INFINITY;
    else if (exponent == 0 && significand == 0)
        value = 0.0;
    else
        value = std::ldexp(double(significand), exponent - 16383 - 63);
    return negative ? -value : value;
}

void doubleToExtended(double value, uint8_t bytes[10])
{
    std::memset(bytes, 0, 10);
    if (value == 0.0 || std::isnan(value) || std::isinf(value))
        return;
    const bool negative = value < 0;
    int e = 0;
    const double m = std::frexp(std::fabs(value), &e);  // m in [0.5, 1)
    const uint64_t significand = uint64_t(std::ldexp(m, 64));
    const unsigned signExp = unsigned(e - 1 + 16383) | (negative ? 0x8000u : 0u);
    for (int i = 0; i < 8; ++i)
        bytes[i] = uint8_t(significand >> (8 * i));
    bytes[8] = uint8_t(signExp);
    bytes[9] = uint8_t(signExp >> 8);
}

// ---- StreamBuffer and InputStream ----------------------------------------

StreamBuffer::StreamBuffer(QByteArray bytes) : owned_(std::move(bytes))
{
    owned_.detach();
    data_ = reinterpret_cast<uint8_t *>(owned_.data());
    size_ = size_t(owned_.size());
}

StreamBuffer::~StreamBuffer()
{
    if (mapped_)
        unmapInSlices(data_, size_);
}

std::shared_ptr<StreamBuffer> StreamBuffer::fromBytes(QByteArray bytes)
{
    return std::make_shared<StreamBuffer>(std::move(bytes));
}

std::shared_ptr<StreamBuffer> StreamBuffer::mapFile(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw StreamError("cannot open " + native.toStdString() + ": " + std::strerror(errno));
    struct Close {
        int fd;
        ~Close() { ::close(fd); }
    } close{fd};
    // The reader goes through every block right away: map all the pages
    // (already in the page cache after unpacking) in one call rather than
    // one fault per few pages.
    return mapDescriptor(fd, native.toStdString(), true);
}

std::shared_ptr<StreamBuffer> StreamBuffer::mapDescriptor(int fd, const std::string &name, bool populate)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        throw StreamError("not a regular file: " + name);
    auto buffer = std::make_shared<StreamBuffer>();
    if (st.st_size > 0) {
        // Private and writable: records are changed in place, and the pages
        // that change are copied; the file itself is never written.
        void *p = ::mmap(nullptr, size_t(st.st_size), PROT_READ | PROT_WRITE, MAP_PRIVATE, fd, 0);
        if (p == MAP_FAILED)
            throw StreamError("cannot map " + name + ": " + std::strerror(errno));
        // Read-only population keeps the pages shared with the page cache
        // until a record is changed.
#ifndef MADV_POPULATE_READ
#define MADV_POPULATE_READ 22
#endif
        if (populate && ::madvise(p, size_t(st.st_size), MADV_POPULATE_READ) != 0)
            ::madvise(p, size_t(st.st_size), MADV_SEQUENTIAL);
        buffer->data_ = static_cast<uint8_t *>(p);
        buffer->size_ = size_t(st.st_size);
        buffer->mapped_ = true;
    }
    return buffer;
}

uint8_t *InputStream::take(size_t n)
{
    if (remaining() < n)
        throw StreamError("the catalogue stream ends early");
    uint8_t *p = buffer_->data() + pos_;
    pos_ += n;
    return p;
}

// ---- Reading -------------------------------------------------------------

QByteArray readHeaderBlock(InputStream &stream)
{
    const char *p = reinterpret_cast<const char *>(stream.take(kHeaderSize));
    const void *zero = std::memchr(p, 0, kHeaderSize);
    return QByteArray(p, zero ? static_cast<const char *>(zero) - p : kHeaderSize);
}

QByteArray headerBlockBytes(QByteArrayView headerText)
{
    QByteArray block(kHeaderSize, '\0');
    std::memcpy(block.data(), headerText.data(), size_t(std::min<qsizetype>(headerText.size(), kHeaderSize)));
    return block;
}

// ---- RecordTree -------------------------------------------------------------

namespace {
constexpr size_t kNameChunk = size_t(1) << 20;
// From this many records on, a chunk is one huge page (2 MiB), which the
// names fill in a single fault (see adviseHugePages). Smaller catalogues
// keep theirs in ordinary pages: a huge page would make a whole chunk
// resident for a few names.
constexpr size_t kHugeNamesFrom = size_t(1) << 18;
constexpr size_t kHugeNameChunk = size_t(2) << 20;
}

namespace {
std::mutex treesLock;
std::vector<RecordTree *> liveTrees;
}  // namespace

RecordTree::RecordTree()
{
    const std::lock_guard lock(treesLock);
    liveTrees.push_back(this);
}

RecordTree::~RecordTree()
{
    const std::lock_guard lock(treesLock);
    liveTrees.erase(std::find(liveTrees.begin(), liveTrees.end(), this));
}

RecordTree *RecordTree::owning(const FileRecord *record)
{
    if (!record)
        return nullptr;
    while (record->parent())
        record = record->parent();
    const std::lock_guard lock(treesLock);
    for (RecordTree *t : liveTrees)
        if (!t->records_.empty() && t->root() == record)
            return t;
    return nullptr;
}

const char *RecordTree::keepName(const uint8_t *bytes, size_t n, size_t recordIndex)
{
    const size_t chunkSize = nameChunkSize();
    const bool huge = chunkSize == kHugeNameChunk;
    if (nameRuns_.empty() || chunkSize - nameRuns_.back().size < n + 1) {
        char *chunk = static_cast<char *>(std::aligned_alloc(huge ? kHugeNameChunk : 64, chunkSize));
        if (!chunk)
            throw std::bad_alloc();
        std::unique_ptr<char, FreeChunk> owned(chunk);
        nameChunks_.push_back(std::move(owned));
        if (huge)
            adviseHugePages(chunk, chunkSize);
        nameRuns_.push_back({nameChunks_.back().get(), 0, recordIndex});
    }
    NameRun &run = nameRuns_.back();
    char *at = nameChunks_.back().get() + run.size;
    std::memcpy(at, bytes, n);
    at[n] = 0;
    run.size += n + 1;
    return at;
}

size_t RecordTree::compactBytes() const
{
    return records_.capacity() * sizeof(FileRecord) + childSlots_.capacity() * sizeof(FileRecord *)
           + subtreeEnd_.capacity() * sizeof(uint32_t) + nameChunks_.size() * nameChunkSize();
}

size_t RecordTree::nameChunkSize() const
{
    return records_.capacity() >= kHugeNamesFrom ? kHugeNameChunk : kNameChunk;
}

// Builds the tree one record at a time, in stream order, from wherever the
// record's bytes are at that moment: the stream's buffer itself (a reader
// going through a mapped stream) or a piece of the stream just unpacked
// (a reader fed while the list is unpacked, see StreamTreeReader).
struct RecordTreeBuilder {
    std::unique_ptr<RecordTree> tree = std::make_unique<RecordTree>();
    TreeNodeSink *sink;

    struct Open {
        FileRecord *record;
        int64_t remaining;  // children still to read
        void *node;         // the record's folder-tree node, or null
    };
    std::vector<Open> stack;
    bool rootRead = false;

    // `recordBytes`, the stream's length after the header, bounds the
    // number of records; counts stored in the records never size anything.
    // The reservation keeps record addresses stable while the tree is built.
    RecordTreeBuilder(size_t recordBytes, TreeNodeSink *treeSink) : sink(treeSink)
    {
        tree->records_.reserve(std::max<size_t>(1, recordBytes / kRecordSize));
        tree->subtreeEnd_.reserve(tree->records_.capacity());
        adviseHugePages(tree->records_.data(), tree->records_.capacity() * sizeof(FileRecord));
        adviseHugePages(tree->subtreeEnd_.data(), tree->subtreeEnd_.capacity() * sizeof(uint32_t));
    }

    // Does the tree still miss records?
    bool wantsMore() const { return !rootRead || !stack.empty(); }
    // Is there room for one more record? Never false while the stream holds
    // no more bytes than the reservation was made for.
    bool hasRoom() const { return tree->records_.size() < tree->records_.capacity(); }

    // Adds the next record. `b` is where its bytes can be read now; `block`
    // is where they stay for the tree's life (the record's block()).
    void add(const uint8_t *b, uint8_t *block)
    {
        auto &records = tree->records_;
        FileRecord *parent = nullptr;
        void *parentNode = nullptr;
        if (rootRead) {
            Open &top = stack.back();
            --top.remaining;
            parent = top.record;
            parentNode = top.node;
        }
        records.emplace_back();
        FileRecord &r = records.back();
        r.block_ = block;
        r.kind_ = char(b[field::kKind]);
        r.flags_ = uint8_t(((b[field::kAttributes] & AttrDamaged) ? FileRecord::FlagDamaged : 0)
                           | (b[field::kStruckOut] == 1 ? FileRecord::FlagStruckOut : 0));
        const void *zero = std::memchr(b + field::kName, 0, field::kNameSize);
        const size_t nameSize = zero ? size_t(static_cast<const uint8_t *>(zero) - b) : field::kNameSize;
        r.name_ = tree->keepName(b + field::kName, nameSize, records.size() - 1);
        tree->subtreeEnd_.push_back(uint32_t(records.size()));
        r.nameSize_ = uint16_t(nameSize);
        r.parent_ = parent;
        if (parent)
            ++parent->childCount_;
        // The root gets a node of its own; folders get a node below their
        // parent's node. Entries below a file record (which no writer
        // produces) get none.
        void *node = nullptr;
        if (sink && !rootRead)
            node = sink->addNode(nullptr, r, 0);
        else if (sink && parentNode && r.isFolder())
            node = sink->addNode(parentNode, r, 1);
        rootRead = true;
        const int32_t last = int32_t(uint32_t(b[field::kLastChildIndex]) | uint32_t(b[field::kLastChildIndex + 1]) << 8
                                     | uint32_t(b[field::kLastChildIndex + 2]) << 16
                                     | uint32_t(b[field::kLastChildIndex + 3]) << 24);
        if (last >= 0)
            stack.push_back({&r, int64_t(last) + 1, node});
        // Records whose children are all read are complete: each one's
        // subtree ends where the next record starts.
        while (!stack.empty() && stack.back().remaining == 0) {
            tree->subtreeEnd_[size_t(stack.back().record - records.data())] = uint32_t(records.size());
            stack.pop_back();
        }
    }

    // Lays out the children lists (every record's children take one run of
    // slots, in stream order) and hands the tree over, its records' blocks
    // moved by `blockBase` (added to each block address given to add()).
    std::unique_ptr<RecordTree> finish(std::shared_ptr<StreamBuffer> buffer, uint8_t *blockBase)
    {
        auto &records = tree->records_;
        tree->buffer_ = std::move(buffer);
        tree->childSlots_.reserve(records.size() > 1 ? records.size() - 1 : 0);
        adviseHugePages(tree->childSlots_.data(), tree->childSlots_.capacity() * sizeof(FileRecord *));
        tree->childSlots_.resize(records.size() > 1 ? records.size() - 1 : 0);
        FileRecord **next = tree->childSlots_.data();
        for (FileRecord &r : records) {
            r.children_ = next;
            next += r.childCount_;
            r.childCount_ = 0;
            if (blockBase)
                r.block_ = blockBase + reinterpret_cast<uintptr_t>(r.block_);
        }
        for (size_t i = 1; i < records.size(); ++i) {
            FileRecord *p = records[i].parent_;
            p->children_[p->childCount_++] = &records[i];
        }
        return std::move(tree);
    }

    static std::unique_ptr<RecordTree> read(InputStream &stream, TreeNodeSink *sink, WorkProgress *progress)
    {
        RecordTreeBuilder builder(stream.remaining(), sink);
        // Blocks are read one after another, three cache lines of each
        // (name, kind and flags, child count) 600 bytes apart: ask for those
        // of a block a little ahead so that they arrive while this one is
        // handled.
        const uint8_t *const streamEnd = stream.buffer()->data() + stream.buffer()->size();
        // A reader on a worker thread says how far it is and looks for a
        // request to stop every few thousand records.
        constexpr size_t kReportEvery = 8192;
        size_t untilReport = kReportEvery;
        while (builder.wantsMore()) {
            if (progress && --untilReport == 0) {
                untilReport = kReportEvery;
                if (progress->cancelled())
                    throw WorkCancelled();
                progress->report(stream.position(), stream.buffer()->size());
            }
            constexpr size_t kAhead = 8 * kRecordSize;
            if (const uint8_t *next = stream.buffer()->data() + stream.position();
                size_t(streamEnd - next) > kAhead + kRecordSize) {
                __builtin_prefetch(next + kAhead);
                __builtin_prefetch(next + kAhead + field::kKind);
                __builtin_prefetch(next + kAhead + field::kLastChildIndex);
            }
            uint8_t *b = stream.take(kRecordSize);
            builder.add(b, b);
        }
        return builder.finish(stream.buffer(), nullptr);
    }
};

std::unique_ptr<RecordTree> readRecordTree(InputStream &stream, TreeNodeSink *sink, WorkProgress *progress)
{
    return RecordTreeBuilder::read(stream, sink, progress);
}

// ---- Reading while unpacking ---------------------------------------------

StreamTreeReader::StreamTreeReader() = default;
StreamTreeReader::~StreamTreeReader() = default;

void StreamTreeReader::begin(uint64_t streamSize)
{
    builder_ = std::make_unique<RecordTreeBuilder>(streamSize > kHeaderSize ? size_t(streamSize - kHeaderSize) : 0,
                                                   nullptr);
    received_ = 0;
    blocksEnd_ = 0;
    pendingSize_ = 0;
    header_.clear();
    overflow_ = false;
}

void StreamTreeReader::receive(const uint8_t *data, size_t n)
{
    received_ += n;
    while (n > 0) {
        // The header block first, then one record after another; a block
        // split between two pieces is put together in `pending_`.
        const size_t want = blocksEnd_ < uint64_t(kHeaderSize) ? size_t(kHeaderSize) : size_t(kRecordSize);
        if (pendingSize_ > 0 || n < want) {
            const size_t take = std::min(n, want - pendingSize_);
            std::memcpy(pending_ + pendingSize_, data, take);
            pendingSize_ += take;
            data += take;
            n -= take;
            if (pendingSize_ == want) {
                takeBlock(pending_, want);
                pendingSize_ = 0;
            }
            continue;
        }
        takeBlock(data, want);
        data += want;
        n -= want;
    }
}

void StreamTreeReader::takeBlock(const uint8_t *b, size_t size)
{
    const uint64_t at = blocksEnd_;
    blocksEnd_ += size;
    if (at == 0) {
        const void *zero = std::memchr(b, 0, kHeaderSize);
        header_ = QByteArray(reinterpret_cast<const char *>(b),
                             zero ? static_cast<const uint8_t *>(zero) - b : qsizetype(kHeaderSize));
        return;
    }
    // Bytes after the tree are not read, as by a reader of the whole stream.
    if (!builder_->wantsMore())
        return;
    if (!builder_->hasRoom()) {
        overflow_ = true;  // more records than the stream's declared length holds
        return;
    }
    builder_->add(b, reinterpret_cast<uint8_t *>(uintptr_t(at)));
}

std::unique_ptr<RecordTree> StreamTreeReader::finish(std::shared_ptr<StreamBuffer> buffer)
{
    if (!builder_ || blocksEnd_ < uint64_t(kHeaderSize) || overflow_ || builder_->wantsMore() || received_ != buffer->size())
        throw StreamError("the catalogue stream ends early");
    return builder_->finish(buffer, buffer->data());
}

// ---- Writing -------------------------------------------------------------

bool writeRecordTree(FileRecord *record, OutputSink &out, const WriteHooks &hooks)
{
    std::vector<FileRecord *> pending{record};
    while (!pending.empty()) {
        FileRecord *r = pending.back();
        pending.pop_back();
        if (r->name().contains('\\'))
            r->clearName();
        out.write(r->block(), kRecordSize);
        if (hooks.progressStep)
            hooks.progressStep(hooks.context);
        if (hooks.cancelFlag && *hooks.cancelFlag)
            return false;
        const auto kids = r->children();
        for (auto it = kids.rbegin(); it != kids.rend(); ++it)
            pending.push_back(*it);
    }
    return true;
}

RecordCounts countBelow(const FileRecord &record)
{
    RecordCounts counts;
    std::vector<const FileRecord *> pending{&record};
    while (!pending.empty()) {
        const FileRecord *r = pending.back();
        pending.pop_back();
        for (const FileRecord *c : r->children()) {
            (c->isFolder() ? counts.folders : counts.files)++;
            pending.push_back(c);
        }
    }
    return counts;
}

}  // namespace quarvin

namespace quarvin {

FileSink::FileSink(const QString &path) : buffer_(1 << 20), path_(path)
{
    fd_ = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd_ < 0)
        throw StreamError("cannot create " + path.toStdString() + ": " + std::strerror(errno));
}

FileSink::~FileSink()
{
    if (fd_ >= 0)
        ::close(fd_);
}

void FileSink::writeRaw(const char *p, size_t n)
{
    while (n > 0) {
        const ssize_t w = ::write(fd_, p, n);
        if (w < 0) {
            if (errno == EINTR)
                continue;
            throw StreamError("cannot write " + path_.toStdString() + ": " + std::strerror(errno));
        }
        p += w;
        n -= size_t(w);
    }
}

void FileSink::flushBuffer()
{
    writeRaw(buffer_.data(), used_);
    used_ = 0;
}

void FileSink::write(const void *data, size_t n)
{
    if (used_ + n > buffer_.size())
        flushBuffer();
    if (n > buffer_.size()) {  // larger than the buffer: straight through
        writeRaw(static_cast<const char *>(data), n);
        return;
    }
    std::memcpy(buffer_.data() + used_, data, n);
    used_ += n;
}

void FileSink::finish()
{
    flushBuffer();
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0)
        throw StreamError("cannot close " + path_.toStdString() + ": " + std::strerror(errno));
}

}  // namespace quarvin
