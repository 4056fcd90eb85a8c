#include "SaveGuard.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <linux/falloc.h>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <utility>
#include <sys/statvfs.h>
#include <unistd.h>
#include <vector>

namespace quarvin {

namespace {

QByteArray native(const QString &path)
{
    return QFile::encodeName(path);
}

int64_t nanoseconds(const struct timespec &t)
{
    return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

ListFileState stateOf(const struct stat &st)
{
    ListFileState s;
    s.exists = true;
    s.device = st.st_dev;
    s.inode = st.st_ino;
    s.size = st.st_size;
    s.modifiedNs = nanoseconds(st.st_mtim);
    s.changedNs = nanoseconds(st.st_ctim);
    return s;
}

bool sameFile(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

void lockExclusive(int fd)
{
    while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
    }
}

// Locks held by this process, so that a nested lock of the same file shares
// the outer one instead of waiting for it.
std::mutex heldLocksMutex;
std::vector<const ListFileLock *> heldLocks;

// The longest file name the folder's file system takes (255 on the usual
// ones).
long nameLimitOf(const QString &folder)
{
    const long limit = ::pathconf(folder.isEmpty() ? "." : native(folder).constData(), _PC_NAME_MAX);
    return limit > 0 ? limit : NAME_MAX;
}

// `name` cut at a character boundary so that its encoded form takes at most
// `limit` bytes.
QString fitName(QString name, long limit)
{
    while (!name.isEmpty() && native(name).size() > limit) {
        name.chop(1);
        if (!name.isEmpty() && name.back().isHighSurrogate())
            name.chop(1);
    }
    return name;
}

bool canLinkUnnamedFiles()
{
    static const bool yes = ::access("/proc/self/fd", X_OK) == 0;
    return yes;
}

// Creates `path` exclusively and locks it before anyone else can lock it:
// where the file system allows, an unnamed file is locked first and then
// given its name. Returns the descriptor, or -1 with errno set (EEXIST when
// something stands at the path).
int createLocked(const QString &path)
{
    const QByteArray name = native(path);
    if (canLinkUnnamedFiles()) {
        const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
        const QByteArray folder = slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : native(path.left(slash));
        const int fd = ::open(folder.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
        if (fd >= 0) {
            lockExclusive(fd);
            const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd);
            if (::linkat(AT_FDCWD, self.constData(), AT_FDCWD, name.constData(), AT_SYMLINK_FOLLOW) == 0)
                return fd;
            const int saved = errno;
            ::close(fd);
            errno = saved;
            if (saved != ENOENT && saved != EPERM && saved != EXDEV)
                return -1;
        } else if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
            return -1;
        }
    }
    const int fd = ::open(name.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0)
        lockExclusive(fd);
    return fd;
}

// Looks at the file at `path` as a possible working file of an earlier save;
// removes it when it is one and `remove` is set.
bool staleWorkingFile(const QString &path, bool remove)
{
    const QByteArray name = native(path);
    const int fd = ::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return false;
    bool stale = false;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && st.st_nlink == 1
        && ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        // Locked by no save. Only a file that holds nothing or the start of
        // a catalogue stream (a header block and a root record of kind 'D'
        // or 'F') counts: anything else at that name is somebody's file.
        constexpr off_t kKindOfRoot = 256 + 568;
        char kind = 0;
        stale = st.st_size == 0
                || (st.st_size >= kKindOfRoot + 32 && ::pread(fd, &kind, 1, kKindOfRoot) == 1
                    && (kind == 'D' || kind == 'F'));
        struct stat now {};
        if (stale && remove)
            stale = ::lstat(name.constData(), &now) == 0 && sameFile(now, st) && ::unlink(name.constData()) == 0;
    }
    ::close(fd);
    return stale;
}

}  // namespace

QString saveTargetOf(const QString &listPath)
{
    const QByteArray name = native(listPath);
    struct stat st {};
    if (::lstat(name.constData(), &st) != 0 || !S_ISLNK(st.st_mode))
        return listPath;
    char *resolved = ::realpath(name.constData(), nullptr);
    if (!resolved)
        return QString();
    const QByteArray bytes(resolved);
    std::free(resolved);
    const QString target = QFile::decodeName(bytes);
    // A target whose name is no valid text in the locale (bytes that are not
    // UTF-8) cannot be named through a QString: saving by such a name would
    // write a new file with replacement characters in its name. Save through
    // the link's own name then; the window, which opens such files through a
    // link of its own, moves the saved file onto the real name afterwards.
    if (QFile::encodeName(target) != bytes)
        return listPath;
    return target;
}

ListFileState listFileState(const QString &listPath)
{
    struct stat st {};
    if (::stat(native(listPath).constData(), &st) != 0)
        return {};
    return stateOf(st);
}

SaveRefusal replaceRefusalFor(const QString &listPath)
{
    const QString target = saveTargetOf(listPath);
    if (target.isEmpty())
        return SaveRefusal::Missing;
    const QByteArray name = native(target);
    struct stat st {};
    if (::stat(name.constData(), &st) != 0)
        return SaveRefusal::None;  // a new list file
    if (::faccessat(AT_FDCWD, name.constData(), W_OK, AT_EACCESS) != 0 && (errno == EACCES || errno == EROFS))
        return SaveRefusal::ReadOnly;
    // Root may write any file; a list file that nobody may write was made
    // read-only on purpose, and root's save keeps its hands off it too.
    if (::geteuid() == 0 && (st.st_mode & 0222) == 0)
        return SaveRefusal::ReadOnly;
    if (st.st_nlink > 1)
        return SaveRefusal::HardLinks;
    return SaveRefusal::None;
}

// ---- ListFileLock ----------------------------------------------------------

ListFileLock::ListFileLock(const QString &listPath)
{
    const QString target = saveTargetOf(listPath);
    if (target.isEmpty())
        return;
    const QByteArray name = native(target);
    // Another writer may replace the file while this one waits for its lock;
    // then the lock is on a file that no longer has the name, and is taken
    // again on the new one.
    for (int attempt = 0; attempt < 1000; ++attempt) {
        const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        if (fd < 0)
            return;
        struct stat st {};
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            ::close(fd);
            return;
        }
        {
            std::lock_guard<std::mutex> guard(heldLocksMutex);
            // The same file, or another file that has taken its name since
            // (then the outer lock's state tells the save it changed).
            for (const ListFileLock *lock : heldLocks) {
                const ListFileState &s = lock->stateWhenLocked();
                if ((s.device == st.st_dev && s.inode == st.st_ino) || lock->target_ == target) {
                    outer_ = lock;
                    ::close(fd);
                    return;
                }
            }
        }
        lockExclusive(fd);
        struct stat now {};
        if (::stat(name.constData(), &now) == 0 && sameFile(now, st) && ::fstat(fd, &st) == 0) {
            fd_ = fd;
            target_ = target;
            state_ = stateOf(st);
            std::lock_guard<std::mutex> guard(heldLocksMutex);
            heldLocks.push_back(this);
            return;
        }
        ::close(fd);
    }
}

ListFileLock::~ListFileLock()
{
    const int fd = releaseKeepingDescriptor();
    if (fd >= 0)
        ::close(fd);
}

int ListFileLock::releaseKeepingDescriptor()
{
    if (fd_ < 0)
        return -1;
    {
        std::lock_guard<std::mutex> guard(heldLocksMutex);
        std::erase(heldLocks, this);
    }
    return std::exchange(fd_, -1);
}

const ListFileState &ListFileLock::stateWhenLocked() const
{
    return outer_ ? outer_->stateWhenLocked() : state_;
}

// ---- WorkingFile -----------------------------------------------------------

bool isStaleWorkingFile(const QString &path)
{
    return staleWorkingFile(path, false);
}

WorkingFile::WorkingFile(const QString &listPath)
{
    const QString folder = listFolderOf(listPath);
    const QString name = fitName(workingFileName(listPath), nameLimitOf(folder));
    QStringList candidates{folder + name};
    for (const char *variable : {"TMP", "TEMP"}) {
        QString value = qEnvironmentVariable(variable);
        if (value.isEmpty())
            continue;
        if (!value.endsWith(QLatin1Char('/')))
            value += QLatin1Char('/');
        const QString inTmp = value + fitName(workingFileName(listPath), nameLimitOf(value));
        if (inTmp != candidates.first())
            candidates << inTmp;
        break;
    }
    for (const QString &candidate : candidates) {
        int fd = createLocked(candidate);
        if (fd < 0 && errno == EEXIST && staleWorkingFile(candidate, true))
            fd = createLocked(candidate);
        if (fd >= 0) {
            fd_ = fd;
            path_ = candidate;
            return;
        }
    }
    const QString systemTemp = QDir::tempPath() + QLatin1Char('/');
    QByteArray pattern =
        native(systemTemp + fitName(workingFileName(listPath), nameLimitOf(systemTemp) - 7) + QLatin1String(".XXXXXX"));
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0)
        throw ContainerWriteError("cannot create the working file: " + std::string(std::strerror(errno)));
    lockExclusive(fd);
    fd_ = fd;
    path_ = QFile::decodeName(pattern);
}

bool WorkingFile::reserve(uint64_t bytes)
{
    if (bytes == 0)
        return true;
    // Clearly too little room: said without filling the disk for a moment
    // (a reservation that fails takes the space it got before giving it up).
    struct statvfs fs {};
    if (::fstatvfs(fd_, &fs) == 0 && fs.f_frsize > 0 && uint64_t(fs.f_bavail) * fs.f_frsize < bytes) {
        errno = ENOSPC;
        return false;
    }
    while (::fallocate(fd_, FALLOC_FL_KEEP_SIZE, 0, off_t(bytes)) != 0) {
        if (errno == EINTR)
            continue;
        return errno != ENOSPC && errno != EDQUOT && errno != EFBIG;
    }
    return true;
}

WorkingFile::~WorkingFile()
{
    const int fd = removeKeepingDescriptor();
    if (fd >= 0)
        ::close(fd);
}

int WorkingFile::removeKeepingDescriptor()
{
    if (fd_ < 0)
        return -1;
    // Whoever swapped the name for something else keeps it: only the file
    // this save created is removed.
    const QByteArray name = native(path_);
    struct stat mine {}, now {};
    if (::fstat(fd_, &mine) == 0 && ::lstat(name.constData(), &now) == 0 && sameFile(mine, now))
        ::unlink(name.constData());
    return std::exchange(fd_, -1);
}

}  // namespace quarvin
