#include "FileRecord.h"

#include "Unmap.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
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
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        throw StreamError("not a regular file: " + native.toStdString());
    }
    auto buffer = std::make_shared<StreamBuffer>();
    if (st.st_size > 0) {
        // Private and writable: records are changed in place, and the pages
        // that change are copied; the file itself is never written.
        void *p = ::mmap(nullptr, size_t(st.st_size), PROT_READ | PROT_WRITE, MAP_PRIVATE, fd, 0);
        if (p == MAP_FAILED) {
            ::close(fd);
            throw StreamError("cannot map " + native.toStdString() + ": " + std::strerror(errno));
        }
        // The reader goes through every block right away: map all the pages
        // (already in the page cache after unpacking) in one call rather than
        // one fault per few pages. Read-only population keeps the pages
        // shared with the page cache until a record is changed.
#ifndef MADV_POPULATE_READ
#define MADV_POPULATE_READ 22
#endif
        if (::madvise(p, size_t(st.st_size), MADV_POPULATE_READ) != 0)
            ::madvise(p, size_t(st.st_size), MADV_SEQUENTIAL);
        buffer->data_ = static_cast<uint8_t *>(p);
        buffer->size_ = size_t(st.st_size);
        buffer->mapped_ = true;
    }
    ::close(fd);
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
    if (nameRuns_.empty() || kNameChunk - nameRuns_.back().size < n + 1) {
        nameChunks_.emplace_back(new char[kNameChunk]);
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
           + subtreeEnd_.capacity() * sizeof(uint32_t) + nameChunks_.size() * kNameChunk;
}

struct RecordTreeBuilder {
    static std::unique_ptr<RecordTree> read(InputStream &stream, TreeNodeSink *sink, WorkProgress *progress)
    {
        auto tree = std::make_unique<RecordTree>();
        tree->buffer_ = stream.buffer();
        // The stream's length bounds the number of records; counts stored in
        // the records never size anything. The reservation keeps record
        // addresses stable while the tree is built.
        tree->records_.reserve(std::max<size_t>(1, stream.remaining() / kRecordSize));
        tree->subtreeEnd_.reserve(tree->records_.capacity());
        auto &records = tree->records_;

        struct Open {
            FileRecord *record;
            int64_t remaining;  // children still to read
            void *node;         // the record's folder-tree node, or null
        };
        std::vector<Open> stack;

        // Blocks are read one after another, three cache lines of each
        // (name, kind and flags, child count) 600 bytes apart: ask for those
        // of a block a little ahead so that they arrive while this one is
        // handled.
        const uint8_t *const streamEnd = stream.buffer()->data() + stream.buffer()->size();
        auto readOne = [&](FileRecord *parent) -> FileRecord * {
            constexpr size_t kAhead = 8 * kRecordSize;
            if (const uint8_t *next = stream.buffer()->data() + stream.position();
                size_t(streamEnd - next) > kAhead + kRecordSize) {
                __builtin_prefetch(next + kAhead);
                __builtin_prefetch(next + kAhead + field::kKind);
                __builtin_prefetch(next + kAhead + field::kLastChildIndex);
            }
            records.emplace_back();
            FileRecord &r = records.back();
            const uint8_t *b = r.block_ = stream.take(kRecordSize);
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
            return &r;
        };

        FileRecord *root = readOne(nullptr);
        void *rootNode = sink ? sink->addNode(nullptr, *root, 0) : nullptr;
        if (root->lastChildIndex() >= 0)
            stack.push_back({root, int64_t(root->lastChildIndex()) + 1, rootNode});

        // A reader on a worker thread says how far it is and looks for a
        // request to stop every few thousand records.
        constexpr size_t kReportEvery = 8192;
        size_t untilReport = kReportEvery;
        while (!stack.empty()) {
            if (progress && --untilReport == 0) {
                untilReport = kReportEvery;
                if (progress->cancelled())
                    throw WorkCancelled();
                progress->report(stream.position(), stream.buffer()->size());
            }
            Open &top = stack.back();
            if (top.remaining == 0) {
                // Its subtree is complete: it ends where the next record starts.
                tree->subtreeEnd_[size_t(top.record - records.data())] = uint32_t(records.size());
                stack.pop_back();
                continue;
            }
            --top.remaining;
            FileRecord *parent = top.record;
            void *parentNode = top.node;
            FileRecord *child = readOne(parent);
            // Folders get a node below their parent's node. Entries below a
            // file record (which no writer produces) get none.
            void *node = nullptr;
            if (sink && parentNode && child->isFolder())
                node = sink->addNode(parentNode, *child, 1);
            if (child->lastChildIndex() >= 0)
                stack.push_back({child, int64_t(child->lastChildIndex()) + 1, node});
        }

        // Lay out the children lists: every record's children take one run of
        // slots, in stream order.
        tree->childSlots_.resize(records.size() > 1 ? records.size() - 1 : 0);
        FileRecord **next = tree->childSlots_.data();
        for (FileRecord &r : records) {
            r.children_ = next;
            next += r.childCount_;
            r.childCount_ = 0;
        }
        for (size_t i = 1; i < records.size(); ++i) {
            FileRecord *p = records[i].parent_;
            p->children_[p->childCount_++] = &records[i];
        }
        return tree;
    }
};

std::unique_ptr<RecordTree> readRecordTree(InputStream &stream, TreeNodeSink *sink, WorkProgress *progress)
{
    return RecordTreeBuilder::read(stream, sink, progress);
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
