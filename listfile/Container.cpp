#include "Container.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <libdeflate.h>
#include <zip.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <atomic>
#include <memory>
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

}  // namespace

QString workingFileName(const QString &listPath)
{
    return QLatin1String("~tmp~") + listBaseName(listPath);
}

QString createWorkingFile(const QString &listPath)
{
    const QString name = workingFileName(listPath);
    const QString tmp = temporaryFolderFromEnvironment();
    QStringList candidates{listFolderOf(listPath) + name};
    if (!tmp.isEmpty() && tmp + name != candidates.first())
        candidates << tmp + name;
    for (const QString &candidate : candidates) {
        const int fd = createExclusive(candidate);
        if (fd >= 0) {
            ::close(fd);
            return candidate;
        }
    }
    QByteArray pattern = QFile::encodeName(QDir::tempPath() + QLatin1Char('/') + name + QLatin1String(".XXXXXX"));
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0)
        throw ContainerWriteError("cannot create the working file: " + std::string(std::strerror(errno)));
    ::close(fd);
    return QFile::decodeName(pattern);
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

// Inflates the member straight into the unpacked file's pages: the space is
// reserved and the file mapped first (so a full disk or a file system that
// cannot map fails here, before anything is read), then the compressed member
// is read and inflated by libdeflate in one call into the shared mapping and
// its CRC checked. Nothing is written through write(): the mapping's pages
// are the page cache's, so the reader's mapping of the file finds them there.
enum class Inflated { Done, Failed, NotTried };

Inflated inflateIntoFile(zip_t *archive, const zip_stat_t &st, int fd, uint64_t archiveSize)
{
    const zip_uint64_t need = ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD | ZIP_STAT_CRC;
    if ((st.valid & need) != need || st.comp_method != ZIP_CM_DEFLATE || st.size == 0
        || st.size > (uint64_t(1) << 40) || st.comp_size > (uint64_t(1) << 32))
        return Inflated::NotTried;
    // The sizes come from the archive's directory: a member cannot be larger
    // than the archive, and deflate expands at most 1032 times. Claims beyond
    // that are refused before any memory or disk space is reserved for them.
    if (st.comp_size > archiveSize || st.size > st.comp_size * 1032 + 1024)
        return Inflated::Failed;
    if (const int rc = ::posix_fallocate(fd, 0, off_t(st.size)); rc != 0)
        return rc == EOPNOTSUPP || rc == EINVAL ? Inflated::NotTried : Inflated::Failed;
    void *out = ::mmap(nullptr, st.size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (out == MAP_FAILED) {
        // Give back the reserved space: the streaming path writes from the start.
        if (::ftruncate(fd, 0) != 0)
            return Inflated::Failed;
        return Inflated::NotTried;
    }
    struct Unmap {
        void *p;
        size_t n;
        ~Unmap() { ::munmap(p, n); }
    } unmap{out, size_t(st.size)};

    // Every page of the file is made (and zeroed by the kernel) before the
    // inflater writes it. A second thread makes them ahead of the inflater,
    // in steps, so that this work runs beside the reading and the inflating
    // instead of before them; the inflater makes any page it gets to first
    // with an ordinary fault.
#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif
    std::atomic<bool> stop{false};
    std::thread toucher;
    try {
        toucher = std::thread([&stop, base = static_cast<uint8_t *>(out), size = size_t(st.size)] {
            constexpr size_t kStep = size_t(8) << 20;
            for (size_t off = 0; off < size && !stop.load(std::memory_order_relaxed); off += kStep)
                if (::madvise(base + off, std::min(kStep, size - off), MADV_POPULATE_WRITE) != 0)
                    break;  // not supported here, or no memory: the inflater's faults do it
        });
    } catch (const std::system_error &) {
    }
    struct Join {
        std::atomic<bool> &stop;
        std::thread &t;
        ~Join()
        {
            stop = true;
            if (t.joinable())
                t.join();
        }
    } join{stop, toucher};

    zip_file_t *raw = zip_fopen_index(archive, 0, ZIP_FL_COMPRESSED);
    if (!raw)
        return Inflated::Failed;
    std::unique_ptr<uint8_t[]> packed(new (std::nothrow) uint8_t[st.comp_size ? st.comp_size : 1]);
    zip_uint64_t got = 0;
    while (packed && got < st.comp_size) {
        const zip_int64_t n = zip_fread(raw, packed.get() + got, st.comp_size - got);
        if (n <= 0)
            break;
        got += zip_uint64_t(n);
    }
    zip_fclose(raw);
    if (!packed || got != st.comp_size)
        return Inflated::Failed;

    std::unique_ptr<libdeflate_decompressor, decltype(&libdeflate_free_decompressor)> inflater(
        libdeflate_alloc_decompressor(), &libdeflate_free_decompressor);
    size_t produced = 0;
    const bool ok = inflater
                    && libdeflate_deflate_decompress(inflater.get(), packed.get(), st.comp_size, out, st.size,
                                                     &produced)
                           == LIBDEFLATE_SUCCESS
                    && produced == st.size && libdeflate_crc32(0, out, st.size) == st.crc;
    return ok ? Inflated::Done : Inflated::Failed;
}

// Any other member: libzip inflates it piece by piece, checking the CRC.
bool streamIntoFile(zip_t *archive, int fd)
{
    zip_file_t *member = zip_fopen_index(archive, 0, 0);
    if (!member)
        return false;
    constexpr size_t kChunk = 1 << 20;
    std::unique_ptr<char[]> chunk(new char[kChunk]);
    bool ok = true;
    for (;;) {
        const zip_int64_t n = zip_fread(member, chunk.get(), kChunk);
        if (n < 0) {  // inflate or CRC failure
            ok = false;
            break;
        }
        if (n == 0 || !writeAll(fd, chunk.get(), size_t(n))) {  // disk full, file too large
            ok = ok && n == 0;
            break;
        }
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

QString unpackListFile(const QString &listPath, UnpackMethod *method)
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
    UnpackTarget target = createUnpackedFile(listPath);
    if (target.fd < 0)
        return QString();
    bool ok = false;
    switch (inflateIntoFile(archive.get(), st, target.fd, uint64_t(QFileInfo(listPath).size()))) {
    case Inflated::Done:
        ok = true;
        if (method)
            *method = UnpackMethod::InflatedIntoMapping;
        break;
    case Inflated::Failed:
        break;
    case Inflated::NotTried:
        ok = streamIntoFile(archive.get(), target.fd);
        if (method)
            *method = UnpackMethod::Streamed;
        break;
    }
    if (::close(target.fd) != 0)
        ok = false;
    if (!ok) {
        ::unlink(QFile::encodeName(target.path).constData());
        if (method)
            *method = UnpackMethod::None;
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

class MappedInput {
public:
    explicit MappedInput(const QString &path)
    {
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            throw ContainerWriteError("cannot read the working file: " + std::string(std::strerror(errno)));
        struct stat st {};
        ::fstat(fd, &st);
        size_ = size_t(st.st_size);
        mtime_ = st.st_mtime;
        if (size_ > 0) {
            void *p = ::mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, fd, 0);
            if (p == MAP_FAILED) {
                ::close(fd);
                throw ContainerWriteError("cannot map the working file");
            }
            ::madvise(p, size_, MADV_SEQUENTIAL);
            data_ = static_cast<const uint8_t *>(p);
        }
        ::close(fd);
    }
    ~MappedInput()
    {
        if (data_)
            ::munmap(const_cast<uint8_t *>(data_), size_);
    }
    const uint8_t *data() const { return data_ ? data_ : reinterpret_cast<const uint8_t *>(""); }
    size_t size() const { return size_; }
    time_t mtime() const { return mtime_; }

private:
    const uint8_t *data_ = nullptr;
    size_t size_ = 0;
    time_t mtime_ = 0;
};

void syncPath(const QString &path, int flags)
{
    const int fd = ::open(QFile::encodeName(path).constData(), flags | O_CLOEXEC);
    if (fd < 0)
        throw ContainerWriteError("cannot reopen " + path.toStdString());
    const int rc = ::fsync(fd);
    ::close(fd);
    if (rc != 0 && flags != O_RDONLY)  // a folder that cannot be synced is not fatal
        throw ContainerWriteError("cannot flush the new list file: " + std::string(std::strerror(errno)));
}

}  // namespace

void repackListFile(const QString &workingPath, const QString &listPath, const QString &memberName_)
{
    const MappedInput input(workingPath);
    if (input.size() >= 0xFFFFFFFFull)
        throw ContainerWriteError("the catalogue stream is too large for a list file (4 GiB)");

    std::unique_ptr<libdeflate_compressor, decltype(&libdeflate_free_compressor)> compressor(
        libdeflate_alloc_compressor(9), &libdeflate_free_compressor);
    if (!compressor)
        throw ContainerWriteError("out of memory");
    const size_t bound = libdeflate_deflate_compress_bound(compressor.get(), input.size());
    std::unique_ptr<uint8_t[]> packed(new uint8_t[bound]);
    const size_t packedSize =
        libdeflate_deflate_compress(compressor.get(), input.data(), input.size(), packed.get(), bound);
    if (packedSize == 0)
        throw ContainerWriteError("compression failed");

    RawDeflateSource raw;
    raw.data = packed.get();
    raw.compressedSize = packedSize;
    raw.size = input.size();
    raw.crc = uint32_t(libdeflate_crc32(0, input.data(), input.size()));
    raw.mtime = input.mtime();
    zip_error_init(&raw.error);

    // The new container goes beside the list file under a unique name and
    // replaces it by a rename once it is complete and on disk.
    QByteArray tempName = QFile::encodeName(listFolderOf(listPath) + QLatin1Char('.')
                                            + fileNamePart(listPath) + QLatin1String(".XXXXXX"));
    const int tempFd = ::mkostemp(tempName.data(), O_CLOEXEC);
    if (tempFd < 0)
        throw ContainerWriteError("cannot create a file in the list file's folder: "
                                  + std::string(std::strerror(errno)));
    ::close(tempFd);
    const QString tempPath = QFile::decodeName(tempName);
    auto fail = [&](const std::string &why) {
        ::unlink(tempName.constData());
        zip_error_fini(&raw.error);
        throw ContainerWriteError(why);
    };

    int error = 0;
    zip_t *archive = zip_open(tempName.constData(), ZIP_TRUNCATE, &error);
    if (!archive)
        fail("cannot create the new list file");
    zip_source_t *source = zip_source_function(archive, &RawDeflateSource::callback, &raw);
    const QByteArray memberName = (memberName_.isEmpty() ? fileNamePart(workingPath) : memberName_).toUtf8();
    if (!source || zip_file_add(archive, memberName.constData(), source, ZIP_FL_ENC_UTF_8) < 0) {
        if (source)
            zip_source_free(source);
        zip_discard(archive);
        fail("cannot add the catalogue to the new list file");
    }
    if (zip_close(archive) != 0) {
        const std::string why = zip_strerror(archive);
        zip_discard(archive);
        fail("cannot write the new list file: " + why);
    }
    zip_error_fini(&raw.error);

    // Keep the list file's permissions, then make the new file durable before
    // it takes the list file's place.
    struct stat old {};
    if (::stat(QFile::encodeName(listPath).constData(), &old) == 0)
        ::chmod(tempName.constData(), old.st_mode & 07777);
    else
        ::chmod(tempName.constData(), 0644);
    try {
        syncPath(tempPath, O_RDWR);
    } catch (const ContainerWriteError &e) {
        ::unlink(tempName.constData());
        throw;
    }
    if (::rename(tempName.constData(), QFile::encodeName(listPath).constData()) != 0) {
        const std::string why = std::strerror(errno);
        ::unlink(tempName.constData());
        throw ContainerWriteError("cannot replace the list file: " + why);
    }
    const QString folder = listFolderOf(listPath);
    try {
        syncPath(folder.isEmpty() ? QStringLiteral(".") : folder, O_RDONLY);
    } catch (const ContainerWriteError &) {
    }
}

}  // namespace quarvin
