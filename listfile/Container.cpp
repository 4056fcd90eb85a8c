#include "Container.h"
#include "FileRecord.h"
#include "Unmap.h"

#include "SaveGuard.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <isa-l/igzip_lib.h>
#include <libdeflate.h>
#include <zip.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quarvin {

namespace {

QString folderPart(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : path.left(slash + 1);
}

QString fileNamePart(const QString &path)
{
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

// TMP, else TEMP, with a trailing separator; "" when neither is set.
QString temporaryFolderFromEnvironment()
{
    for (const char *name : {"TMP", "TEMP"}) {
        QString value = qEnvironmentVariable(name);
        if (!value.isEmpty())
            return value.endsWith(QLatin1Char('/')) ? value : value + QLatin1Char('/');
    }
    return QString();
}

bool isDirectory(const QString &path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Creates `path` only if nothing stands there; returns the descriptor or -1.
// Opened for reading and writing: the unpacked file is inflated into a shared
// writable mapping of it, which a write-only descriptor cannot give.
int createExclusive(const QString &path)
{
    return ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
}

struct UnpackTarget {
    QString path;
    int fd = -1;
};

UnpackTarget createUnpackedFile(const QString &listPath)
{
    const QString base = listBaseName(listPath);
    const QString tmp = temporaryFolderFromEnvironment();
    QStringList candidates{unpackFolderFor(listPath) + base};
    if (!tmp.isEmpty() && tmp + base != candidates.first())
        candidates << tmp + base;
    for (const QString &candidate : candidates) {
        const int fd = createExclusive(candidate);
        if (fd >= 0)
            return {candidate, fd};
    }
    QByteArray pattern = QFile::encodeName(QDir::tempPath() + QLatin1Char('/') + base + QLatin1String(".XXXXXX"));
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0)
        return {};
    return {QFile::decodeName(pattern), fd};
}

// An empty regular file of this user at one of the unpacked file's places,
// as an earlier open of a list with an empty member left it; "" when none.
QString emptyUnpackedFileOf(const QString &listPath)
{
    const QString base = listBaseName(listPath);
    const QString tmp = temporaryFolderFromEnvironment();
    QStringList candidates{unpackFolderFor(listPath) + base};
    if (!tmp.isEmpty())
        candidates << tmp + base;
    for (const QString &candidate : candidates) {
        struct stat st {};
        if (::lstat(QFile::encodeName(candidate).constData(), &st) != 0)
            return QString();  // free: the unpack creates the file here
        if (S_ISREG(st.st_mode) && st.st_size == 0 && st.st_uid == ::geteuid()
            && QFileInfo(candidate).canonicalFilePath() != QFileInfo(listPath).canonicalFilePath())
            return candidate;
        // something else stands there: the unpack goes on to the next place
    }
    return QString();
}

}  // namespace

QString workingFileName(const QString &listPath)
{
    return QLatin1String("~tmp~") + listBaseName(listPath);
}

namespace {

bool writeAll(int fd, const char *data, size_t n)
{
    while (n > 0) {
        const ssize_t w = ::write(fd, data, n);
        if (w < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += w;
        n -= size_t(w);
    }
    return true;
}

// Writes pieces of the stream to the unpacked file on a thread of its own,
// so that the kernel's copying into the page cache runs beside the
// inflating. The pieces are the inflater's buffers, taken in turn from a
// small ring: a buffer is filled again only once it is written.
class PieceWriter {
public:
    static constexpr size_t kPiece = size_t(1) << 20;
    static constexpr size_t kPieces = 8;

    explicit PieceWriter(int fd) : fd_(fd)
    {
        for (auto &b : buffers_)
            b.reset(new uint8_t[kPiece]);
        thread_ = std::thread([this] { run(); });
    }
    ~PieceWriter() { finish(); }

    // The next buffer to fill; waits while all of them are still to be written.
    uint8_t *next()
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return handed_ - written_ < kPieces || failed_; });
        return buffers_[handed_ % kPieces].get();
    }
    // Hands over the buffer next() gave, filled with `n` bytes.
    void hand(size_t n)
    {
        {
            const std::lock_guard lock(mutex_);
            sizes_[handed_ % kPieces] = n;
            ++handed_;
        }
        changed_.notify_all();
    }
    // Waits until every piece handed over is written; false when one was not.
    bool finish()
    {
        {
            const std::lock_guard lock(mutex_);
            closing_ = true;
        }
        changed_.notify_all();
        if (thread_.joinable())
            thread_.join();
        return !failed_;
    }
    bool failed()
    {
        const std::lock_guard lock(mutex_);
        return failed_;
    }

private:
    // The pieces are written in order from the file's start, one after
    // another through the descriptor's position.
    void run()
    {
        for (;;) {
            size_t k, n;
            {
                std::unique_lock lock(mutex_);
                changed_.wait(lock, [this] { return written_ < handed_ || closing_; });
                if (written_ == handed_)
                    return;
                k = written_ % kPieces;
                n = sizes_[k];
            }
            // False on a full disk or a file grown too large.
            const bool ok = writeAll(fd_, reinterpret_cast<const char *>(buffers_[k].get()), n);
            {
                const std::lock_guard lock(mutex_);
                ++written_;
                failed_ = failed_ || !ok;
            }
            changed_.notify_all();
            if (!ok)
                return;
        }
    }
    int fd_;
    std::unique_ptr<uint8_t[]> buffers_[kPieces];
    size_t sizes_[kPieces] = {};
    uint64_t handed_ = 0, written_ = 0;
    bool closing_ = false, failed_ = false;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::thread thread_;
};

// Inflates a deflated member with ISA-L's streaming inflater, a piece at a
// time, checking its length and CRC: each piece is handed to the writer
// thread and to the reader (which takes the records from it while it is
// still in the cache), so the catalogue is gone through once, as it is
// unpacked. The file's space is reserved first, so that a full disk fails
// before anything is inflated.
enum class Inflated { Done, Failed, NotTried };

Inflated inflateIntoFile(zip_t *archive, const zip_stat_t &st, int fd, uint64_t archiveSize, WorkProgress *progress,
                         StreamTreeReader *reader)
{
    const zip_uint64_t need = ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD | ZIP_STAT_CRC;
    if ((st.valid & need) != need || st.comp_method != ZIP_CM_DEFLATE || st.size == 0)
        return Inflated::NotTried;
    // The sizes come from the archive's directory: a member cannot be larger
    // than the archive, and deflate expands at most 1032 times. Claims beyond
    // that are refused before any disk space is reserved for them.
    if (st.comp_size > archiveSize || st.size > st.comp_size * 1032 + 1024)
        return Inflated::Failed;
    if (const int rc = ::posix_fallocate(fd, 0, off_t(st.size)); rc != 0 && rc != EOPNOTSUPP && rc != EINVAL)
        return Inflated::Failed;

    zip_file_t *raw = zip_fopen_index(archive, 0, ZIP_FL_COMPRESSED);
    if (!raw)
        return Inflated::Failed;
    struct Close {
        zip_file_t *f;
        ~Close() { zip_fclose(f); }
    } close{raw};

    constexpr size_t kInput = size_t(1) << 20;
    std::unique_ptr<uint8_t[]> input(new uint8_t[kInput]);
    auto state = std::make_unique<inflate_state>();
    isal_inflate_init(state.get());
    state->crc_flag = ISAL_GZIP_NO_HDR;  // raw deflate; the CRC-32 of the output, as ZIP keeps it
    zip_uint64_t compressedLeft = st.comp_size;
    uint64_t produced = 0;
    if (reader)
        reader->begin(st.size);

    PieceWriter writer(fd);
    bool ok = true;
    while (ok && state->block_state != ISAL_BLOCK_FINISH) {
        if (progress) {
            if (progress->cancelled())
                return Inflated::Failed;
            progress->report(produced, st.size);
        }
        uint8_t *piece = writer.next();
        state->next_out = piece;
        state->avail_out = uint32_t(PieceWriter::kPiece);
        while (state->avail_out > 0 && state->block_state != ISAL_BLOCK_FINISH) {
            if (state->avail_in == 0) {
                const zip_int64_t n = compressedLeft ? zip_fread(raw, input.get(), std::min<zip_uint64_t>(kInput, compressedLeft)) : 0;
                if (n <= 0) {
                    ok = false;  // the member ends before its deflate stream does, or cannot be read
                    break;
                }
                compressedLeft -= zip_uint64_t(n);
                state->next_in = input.get();
                state->avail_in = uint32_t(n);
            }
            if (isal_inflate(state.get()) != ISAL_DECOMP_OK) {
                ok = false;  // not a valid deflate stream
                break;
            }
        }
        const size_t got = PieceWriter::kPiece - state->avail_out;
        if (got > st.size - produced) {
            ok = false;  // longer than the archive says
            break;
        }
        writer.hand(got);
        if (reader)
            reader->receive(piece, got);
        produced += got;
        ok = ok && !writer.failed();
    }
    ok = writer.finish() && ok && produced == st.size && state->crc == st.crc;
    return ok ? Inflated::Done : Inflated::Failed;
}

// Any other member: libzip inflates it piece by piece, checking the CRC.
bool streamIntoFile(zip_t *archive, int fd, uint64_t size, WorkProgress *progress, StreamTreeReader *reader)
{
    zip_file_t *member = zip_fopen_index(archive, 0, 0);
    if (!member)
        return false;
    if (reader)
        reader->begin(size);
    constexpr size_t kChunk = 1 << 20;
    std::unique_ptr<char[]> chunk(new char[kChunk]);
    bool ok = true;
    uint64_t written = 0;
    for (;;) {
        if (progress) {
            if (progress->cancelled()) {
                ok = false;
                break;
            }
            progress->report(written, size);
        }
        const zip_int64_t n = zip_fread(member, chunk.get(), kChunk);
        if (n < 0) {  // inflate or CRC failure
            ok = false;
            break;
        }
        if (n == 0 || !writeAll(fd, chunk.get(), size_t(n))) {  // disk full, file too large
            ok = ok && n == 0;
            break;
        }
        if (reader)
            reader->receive(reinterpret_cast<const uint8_t *>(chunk.get()), size_t(n));
        written += uint64_t(n);
    }
    zip_fclose(member);
    return ok;
}

struct ZipCloser {
    void operator()(zip_t *z) const { zip_discard(z); }
};

}  // namespace

QString listBaseName(const QString &listPath)
{
    const QString name = fileNamePart(listPath);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return name;
    return name.left(name.indexOf(name.mid(dot)));
}

QString listFolderOf(const QString &listPath)
{
    return folderPart(listPath);
}

QString unpackFolderFor(const QString &listPath)
{
    const QString folder = listFolderOf(listPath);
    if (isDirectory(folder + listBaseName(listPath))) {
        const QString tmp = temporaryFolderFromEnvironment();
        if (!tmp.isEmpty())
            return tmp;
    }
    return folder;
}

QString unpackListFile(const QString &listPath, UnpackMethod *method, WorkProgress *progress, StreamTreeReader *reader,
                       std::shared_ptr<StreamBuffer> *mapped)
{
    if (method)
        *method = UnpackMethod::None;
    int error = 0;
    std::unique_ptr<zip_t, ZipCloser> archive(
        zip_open(QFile::encodeName(listPath).constData(), ZIP_RDONLY, &error));
    if (!archive) {
        zip_error_t ze;
        zip_error_init_with_code(&ze, error);
        const std::string why = zip_error_strerror(&ze);
        zip_error_fini(&ze);
        throw ContainerOpenError(why);
    }
    if (zip_get_num_entries(archive.get(), 0) != 1)
        return QString();
    zip_stat_t st;
    if (zip_stat_index(archive.get(), 0, 0, &st) != 0)
        return QString();
    if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE)
        return QString();
    // An empty member leaves its empty unpacked file on disk (the open
    // reports the list as empty); opening it again finds that file and uses
    // it, rather than leaving one more empty file elsewhere every time.
    if ((st.valid & ZIP_STAT_SIZE) && st.size == 0) {
        const QString reusable = emptyUnpackedFileOf(listPath);
        if (!reusable.isEmpty()) {
            if (reader)
                reader->begin(0);
            if (mapped)
                *mapped = std::make_shared<StreamBuffer>();
            return reusable;
        }
    }
    UnpackTarget target = createUnpackedFile(listPath);
    if (target.fd < 0)
        return QString();
    bool ok = false;
    // Nothing is left behind when the unpack fails, even by an exception
    // (no memory for the records the reader keeps).
    try {
        switch (inflateIntoFile(archive.get(), st, target.fd, uint64_t(QFileInfo(listPath).size()), progress, reader)) {
        case Inflated::Done:
            ok = true;
            if (method)
                *method = UnpackMethod::Inflated;
            break;
        case Inflated::Failed:
            break;
        case Inflated::NotTried:
            ok = streamIntoFile(archive.get(), target.fd, (st.valid & ZIP_STAT_SIZE) ? st.size : 0, progress, reader);
            if (method)
                *method = UnpackMethod::Streamed;
            break;
        }
        // The reader's records keep their blocks in this mapping, made
        // through the descriptor the file was written through. Its pages
        // are mapped at once (about 90 ms for 4 GiB): the process then
        // holds the stream as it did when the reader went through the
        // mapping, and a save that goes through every block later needs no
        // more memory than the open.
        if (ok && mapped)
            *mapped = StreamBuffer::mapDescriptor(target.fd, QFile::encodeName(target.path).toStdString(), true);
    } catch (...) {
        ::close(target.fd);
        ::unlink(QFile::encodeName(target.path).constData());
        if (method)
            *method = UnpackMethod::None;
        throw;
    }
    if (::close(target.fd) != 0 || (progress && progress->cancelled()))
        ok = false;
    if (!ok) {
        ::unlink(QFile::encodeName(target.path).constData());
        if (method)
            *method = UnpackMethod::None;
        if (mapped)
            mapped->reset();
        return QString();
    }
    return target.path;
}

// ---- Packing ---------------------------------------------------------------

namespace {

// Hands libzip a member that is already deflated, with its sizes and CRC, so
// that libzip copies it as it is.
struct RawDeflateSource {
    const uint8_t *data = nullptr;
    uint64_t compressedSize = 0;
    uint64_t size = 0;
    uint32_t crc = 0;
    time_t mtime = 0;
    uint64_t pos = 0;
    zip_error_t error;

    static zip_int64_t callback(void *userdata, void *data, zip_uint64_t len, zip_source_cmd_t cmd)
    {
        auto *self = static_cast<RawDeflateSource *>(userdata);
        switch (cmd) {
        case ZIP_SOURCE_OPEN:
            self->pos = 0;
            return 0;
        case ZIP_SOURCE_READ: {
            const uint64_t n = std::min<uint64_t>(len, self->compressedSize - self->pos);
            std::memcpy(data, self->data + self->pos, n);
            self->pos += n;
            return zip_int64_t(n);
        }
        case ZIP_SOURCE_CLOSE:
        case ZIP_SOURCE_FREE:
            return 0;
        case ZIP_SOURCE_STAT: {
            auto *st = static_cast<zip_stat_t *>(data);
            zip_stat_init(st);
            st->valid = ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD | ZIP_STAT_CRC
                        | ZIP_STAT_MTIME | ZIP_STAT_ENCRYPTION_METHOD;
            st->size = self->size;
            st->comp_size = self->compressedSize;
            st->comp_method = ZIP_CM_DEFLATE;
            st->encryption_method = ZIP_EM_NONE;
            st->crc = self->crc;
            st->mtime = self->mtime;
            return sizeof(*st);
        }
        case ZIP_SOURCE_ERROR:
            return zip_error_to_data(&self->error, data, len);
        case ZIP_SOURCE_SUPPORTS:
            return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                                  ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
        default:
            zip_error_set(&self->error, ZIP_ER_OPNOTSUPP, 0);
            return -1;
        }
    }
};


// Keeps a one-call reader of a large read-only file mapping (the compressor)
// from making all of it resident: a thread follows how far the reader has
// got, from the pages the process has mapped in (/proc/self/pagemap), and
// drops the pages more than 16 MiB behind. A page dropped too early would
// only be read again from the page cache, so the estimate can never make
// the reader see wrong bytes; it only bounds the memory.
class ReadBehindDropper {
public:
    ReadBehindDropper(const uint8_t *base, size_t size) : base_(base), size_(size)
    {
        try {
            thread_ = std::thread([this] { run(); });
        } catch (const std::system_error &) {
        }
    }
    ~ReadBehindDropper()
    {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
    }
    ReadBehindDropper(const ReadBehindDropper &) = delete;
    ReadBehindDropper &operator=(const ReadBehindDropper &) = delete;

private:
    void run()
    {
        const int pagemap = ::open("/proc/self/pagemap", O_RDONLY | O_CLOEXEC);
        if (pagemap < 0)
            return;
        const size_t page = size_t(::sysconf(_SC_PAGESIZE));
        const size_t pages = size_ / page;
        const uintptr_t first = uintptr_t(base_) / page;
        auto present = [&](size_t i) {
            uint64_t entry = 0;
            return ::pread(pagemap, &entry, sizeof entry, off_t((first + i) * sizeof entry)) == sizeof entry
                   && (entry >> 63) != 0;
        };
        constexpr size_t kStride = 256;  // pages looked at while following the reader
        const size_t keep = (size_t(16) << 20) / page;
        size_t frontier = 0, dropped = 0;
        while (!stop_.load(std::memory_order_relaxed)) {
            while (frontier + kStride < pages && present(frontier + kStride))
                frontier += kStride;
            if (frontier > dropped + 2 * keep) {
                const size_t upTo = frontier - keep;
                ::madvise(const_cast<uint8_t *>(base_) + dropped * page, (upTo - dropped) * page, MADV_DONTNEED);
                dropped = upTo;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ::close(pagemap);
    }

    const uint8_t *base_;
    size_t size_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// The CRC of a mapped stream, a slice at a time, each slice's pages dropped
// from this process once read.
uint32_t crcDroppingBehind(const uint8_t *data, size_t size)
{
    constexpr size_t kSlice = size_t(32) << 20;
    uint32_t crc = 0;
    for (size_t done = 0; done < size; done += kSlice) {
        const size_t n = std::min(kSlice, size - done);
        crc = uint32_t(libdeflate_crc32(crc, data + done, n));
        if (n == kSlice)
            ::madvise(const_cast<uint8_t *>(data) + done, n, MADV_DONTNEED);
    }
    return crc;
}


// The working file, mapped for reading through the descriptor it was
// written through.
class MappedInput {
public:
    explicit MappedInput(int fd)
    {
        struct stat st {};
        if (::fstat(fd, &st) != 0)
            throw ContainerWriteError("cannot read the working file: " + std::string(std::strerror(errno)));
        size_ = size_t(st.st_size);
        mtime_ = st.st_mtime;
        if (size_ > 0) {
            void *p = ::mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, fd, 0);
            if (p == MAP_FAILED)
                throw ContainerWriteError("cannot map the working file");
            ::madvise(p, size_, MADV_SEQUENTIAL);
            data_ = static_cast<const uint8_t *>(p);
        }
    }
    ~MappedInput()
    {
        if (data_)
            unmapInSlices(const_cast<uint8_t *>(data_), size_);
    }
    MappedInput(const MappedInput &) = delete;
    MappedInput &operator=(const MappedInput &) = delete;
    const uint8_t *data() const { return data_ ? data_ : reinterpret_cast<const uint8_t *>(""); }
    size_t size() const { return size_; }
    time_t mtime() const { return mtime_; }

private:
    const uint8_t *data_ = nullptr;
    size_t size_ = 0;
    time_t mtime_ = 0;
};

// The new container as libzip sees it: an empty archive that is written
// through a descriptor this save holds, never through a name. libzip's own
// way (a temporary file named after the archive, renamed over it) would
// reopen names in the list folder and add a suffix that a long list name
// cannot take.
struct DescriptorTarget {
    int fd = -1;
    uint64_t pos = 0;
    uint64_t end = 0;
    zip_error_t error;

    zip_int64_t fail(int zipError)
    {
        zip_error_set(&error, zipError, errno);
        return -1;
    }

    static zip_int64_t callback(void *userdata, void *data, zip_uint64_t len, zip_source_cmd_t cmd)
    {
        auto *self = static_cast<DescriptorTarget *>(userdata);
        switch (cmd) {
        case ZIP_SOURCE_OPEN:
        case ZIP_SOURCE_CLOSE:
        case ZIP_SOURCE_FREE:
        case ZIP_SOURCE_COMMIT_WRITE:
        case ZIP_SOURCE_ROLLBACK_WRITE:
        case ZIP_SOURCE_REMOVE:
            return 0;
        case ZIP_SOURCE_READ:  // the archive starts empty
            return 0;
        case ZIP_SOURCE_STAT: {
            auto *st = static_cast<zip_stat_t *>(data);
            zip_stat_init(st);
            st->valid = ZIP_STAT_SIZE;
            st->size = 0;
            return sizeof(*st);
        }
        case ZIP_SOURCE_SEEK:
        case ZIP_SOURCE_TELL:
            return 0;
        case ZIP_SOURCE_BEGIN_WRITE:
            if (::ftruncate(self->fd, 0) != 0)
                return self->fail(ZIP_ER_WRITE);
            self->pos = self->end = 0;
            return 0;
        case ZIP_SOURCE_WRITE: {
            const char *p = static_cast<const char *>(data);
            zip_uint64_t left = len;
            while (left > 0) {
                const ssize_t w = ::pwrite(self->fd, p, left, off_t(self->pos));
                if (w < 0) {
                    if (errno == EINTR)
                        continue;
                    return self->fail(ZIP_ER_WRITE);
                }
                p += w;
                left -= zip_uint64_t(w);
                self->pos += uint64_t(w);
            }
            self->end = std::max(self->end, self->pos);
            return zip_int64_t(len);
        }
        case ZIP_SOURCE_SEEK_WRITE: {
            const auto *args = ZIP_SOURCE_GET_ARGS(zip_source_args_seek_t, data, len, &self->error);
            if (!args)
                return -1;
            int64_t base = 0;
            if (args->whence == SEEK_CUR)
                base = int64_t(self->pos);
            else if (args->whence == SEEK_END)
                base = int64_t(self->end);
            const int64_t to = base + args->offset;
            if (to < 0) {
                zip_error_set(&self->error, ZIP_ER_INVAL, 0);
                return -1;
            }
            self->pos = uint64_t(to);
            return 0;
        }
        case ZIP_SOURCE_TELL_WRITE:
            return zip_int64_t(self->pos);
        case ZIP_SOURCE_ERROR:
            return zip_error_to_data(&self->error, data, len);
        case ZIP_SOURCE_SUPPORTS:
            return ZIP_SOURCE_SUPPORTS_WRITABLE;
        default:
            zip_error_set(&self->error, ZIP_ER_OPNOTSUPP, 0);
            return -1;
        }
    }
};

std::string errnoText()
{
    return std::strerror(errno);
}

// A name for the new container beside the list file while it is completed:
// short, whatever the list file's name, so that it always fits.
QByteArray freshSiblingName()
{
    static const char alphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QByteArray name(".~kv");
    for (int i = 0; i < 10; ++i)
        name += alphabet[QRandomGenerator::system()->bounded(int(sizeof(alphabet) - 1))];
    return name;
}

// The folder of the file a save replaces, held open so that every step
// happens in that folder even when a path above it changes meanwhile.
class Folder {
public:
    explicit Folder(const QString &folder)
    {
        const QByteArray path = folder.isEmpty() ? QByteArray(".") : QFile::encodeName(folder);
        fd_ = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd_ < 0)  // a folder that may be entered but not listed
            fd_ = ::open(path.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (fd_ < 0)
            throw ContainerWriteError("cannot open the list file's folder: " + errnoText());
    }
    ~Folder() { ::close(fd_); }
    Folder(const Folder &) = delete;
    Folder &operator=(const Folder &) = delete;
    int fd() const { return fd_; }

private:
    int fd_ = -1;
};

// The file the new container is written to. Where the file system allows it
// has no name until it is complete, so a save that is killed leaves nothing;
// otherwise it is created exclusively under a fresh name.
class NewContainer {
public:
    explicit NewContainer(const Folder &folder) : folder_(folder)
    {
        fd_ = ::openat(folder_.fd(), ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
        if (fd_ >= 0 && ::access("/proc/self/fd", X_OK) == 0)
            return;
        if (fd_ >= 0)
            ::close(fd_);
        for (int attempt = 0; attempt < 100; ++attempt) {
            name_ = freshSiblingName();
            fd_ = ::openat(folder_.fd(), name_.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
            if (fd_ >= 0 || errno != EEXIST)
                break;
        }
        if (fd_ < 0) {
            name_.clear();
            throw ContainerWriteError("cannot create a file in the list file's folder: " + errnoText());
        }
    }
    ~NewContainer()
    {
        if (!name_.isEmpty())
            ::unlinkat(folder_.fd(), name_.constData(), 0);
        ::close(fd_);
    }
    NewContainer(const NewContainer &) = delete;
    NewContainer &operator=(const NewContainer &) = delete;
    int fd() const { return fd_; }

    // Gives the complete file its place: `fileName` in the folder.
    void replace(const QByteArray &fileName)
    {
        if (name_.isEmpty()) {
            const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd_);
            for (int attempt = 0; attempt < 100 && name_.isEmpty(); ++attempt) {
                const QByteArray candidate = freshSiblingName();
                if (::linkat(AT_FDCWD, self.constData(), folder_.fd(), candidate.constData(), AT_SYMLINK_FOLLOW) == 0)
                    name_ = candidate;
                else if (errno != EEXIST)
                    throw ContainerWriteError("cannot create a file in the list file's folder: " + errnoText());
            }
        }
        if (::renameat(folder_.fd(), name_.constData(), folder_.fd(), fileName.constData()) != 0)
            throw ContainerWriteError("cannot replace the list file: " + errnoText());
        name_.clear();
    }

private:
    const Folder &folder_;
    int fd_ = -1;
    QByteArray name_;
};

// Gives the new file the list file's owner, group and mode, as far as this
// user may: a group of the user's when the owner cannot be kept, and the
// mode in any case.
void keepOwnerAndMode(int fd, const struct stat *old)
{
    if (!old) {
        ::fchmod(fd, 0644);
        return;
    }
    if (::fchown(fd, old->st_uid, old->st_gid) != 0 && ::fchown(fd, uid_t(-1), old->st_gid) != 0) {
        // the new file stays this user's, in this user's group
    }
    ::fchmod(fd, old->st_mode & 07777);
}

void throwRefusal(SaveRefusal why)
{
    switch (why) {
    case SaveRefusal::None:
        return;
    case SaveRefusal::ReadOnly:
        throw SaveRefusedError(why, "the list file is read-only");
    case SaveRefusal::HardLinks:
        throw SaveRefusedError(why, "the list file has other names (hard links); replacing it would separate them");
    case SaveRefusal::ChangedOnDisk:
        throw SaveRefusedError(why, "the list file was changed by another program since it was read");
    case SaveRefusal::Missing:
        throw SaveRefusedError(why, "the list file's link leads to no file");
    case SaveRefusal::NoSpace:
        throw SaveRefusedError(why, "not enough free disk space");
    }
}

}  // namespace

void repackListFile(int workingFd, const QString &listPath, const QString &memberName)
{
    // The list file itself, through its links; what may not be replaced is
    // refused before anything is written.
    const QString target = saveTargetOf(listPath);
    if (target.isEmpty())
        throwRefusal(SaveRefusal::Missing);
    throwRefusal(replaceRefusalFor(target));

    const MappedInput input(workingFd);

    // The stream is deflated here in one pass and handed to libzip as it is.
    // A stream that fits the classic ZIP fields gives the container it
    // always did, at level 9. A larger one (4 GiB and more, see
    // packsWithZip64), for which libzip writes the ZIP64 extensions its sizes
    // need, is deflated at level 6: four times as fast on catalogue streams,
    // and 2% larger.
    const int level = packsWithZip64(input.size()) ? 6 : 9;
    std::unique_ptr<libdeflate_compressor, decltype(&libdeflate_free_compressor)> compressor(
        nullptr, &libdeflate_free_compressor);
    std::unique_ptr<uint8_t[]> packed;
    RawDeflateSource raw;
    zip_error_init(&raw.error);
    struct ErrorFini {
        zip_error_t &e;
        ~ErrorFini() { zip_error_fini(&e); }
    } rawFini{raw.error};
    {
        compressor.reset(libdeflate_alloc_compressor(level));
        if (!compressor)
            throw ContainerWriteError("out of memory");
        const size_t bound = libdeflate_deflate_compress_bound(compressor.get(), input.size());
        packed.reset(new uint8_t[bound]);
        size_t packedSize = 0;
        {
            // The stream is read once by the compressor and once for its
            // CRC; neither keeps more than a slice of it resident.
            const ReadBehindDropper dropper(input.data(), input.size());
            packedSize =
                libdeflate_deflate_compress(compressor.get(), input.data(), input.size(), packed.get(), bound);
        }
        if (packedSize == 0)
            throw ContainerWriteError("compression failed");
        raw.data = packed.get();
        raw.compressedSize = packedSize;
        raw.size = input.size();
        raw.crc = crcDroppingBehind(input.data(), input.size());
        raw.mtime = input.mtime();
    }

    // The new container goes beside the list file and replaces it by a
    // rename once it is complete and on disk.
    const Folder folder(listFolderOf(target));
    NewContainer out(folder);
    DescriptorTarget sink;
    sink.fd = out.fd();
    zip_error_init(&sink.error);
    ErrorFini sinkFini{sink.error};

    zip_error_t openError;
    zip_error_init(&openError);
    zip_source_t *archiveSource = zip_source_function_create(&DescriptorTarget::callback, &sink, &openError);
    zip_t *archive = archiveSource ? zip_open_from_source(archiveSource, ZIP_TRUNCATE, &openError) : nullptr;
    if (!archive) {
        const std::string why = zip_error_strerror(&openError);
        zip_error_fini(&openError);
        if (archiveSource)
            zip_source_free(archiveSource);
        throw ContainerWriteError("cannot create the new list file: " + why);
    }
    zip_error_fini(&openError);
    zip_source_t *source = zip_source_function(archive, &RawDeflateSource::callback, &raw);
    const QByteArray name = (memberName.isEmpty() ? QStringLiteral("catalogue") : memberName).toUtf8();
    const zip_int64_t index = source ? zip_file_add(archive, name.constData(), source, ZIP_FL_ENC_UTF_8) : -1;
    if (index < 0) {
        if (source)
            zip_source_free(source);
        zip_discard(archive);
        throw ContainerWriteError("cannot add the catalogue to the new list file");
    }
    if (zip_close(archive) != 0) {
        const std::string why = zip_strerror(archive);
        zip_discard(archive);
        throw ContainerWriteError("cannot write the new list file: " + why);
    }

    // Keep the list file's owner, group and mode, then make the new file
    // durable before it takes the list file's place.
    struct stat old {};
    const bool hadOld = ::stat(QFile::encodeName(target).constData(), &old) == 0;
    keepOwnerAndMode(out.fd(), hadOld ? &old : nullptr);
    if (::fsync(out.fd()) != 0)
        throw ContainerWriteError("cannot flush the new list file: " + errnoText());
    out.replace(QFile::encodeName(fileNamePart(target)));
    ::fsync(folder.fd());  // a folder that cannot be synced is not fatal
}

void repackListFile(const QString &workingPath, const QString &listPath, const QString &memberName)
{
    const int fd = ::open(QFile::encodeName(workingPath).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw ContainerWriteError("cannot read the working file: " + errnoText());
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    repackListFile(fd, listPath, memberName.isEmpty() ? fileNamePart(workingPath) : memberName);
}

}  // namespace quarvin
