#include "ListFileAlias.h"

#include <QDir>
#include <QFile>
#include <QHash>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quarvin {

namespace {

struct Alias {
    QByteArray real;        // the file's own path, in bytes
    QByteArray aliasBytes;  // the alias's path, in bytes
    int folderFd = -1;      // keeps a folder reached through /proc open
};

QHash<QString, Alias> &aliases()
{
    static QHash<QString, Alias> table;
    return table;
}

bool roundTrips(const QByteArray &bytes)
{
    return QFile::encodeName(QFile::decodeName(bytes)) == bytes;
}

// Removes the aliases a viewer that ended without removing them (it was
// killed, or crashed) left in a folder: the links named as aliases are, made
// by this user, whose viewer process is gone. Nothing else is touched: not a
// file that is no link, not another user's link, not a running viewer's.
void removeLeftAliases(const QByteArray &folder)
{
    const int dirFd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0)
        return;
    DIR *dir = ::fdopendir(dirFd);
    if (!dir) {
        ::close(dirFd);
        return;
    }
    while (const dirent *e = ::readdir(dir)) {
        long pid = 0;
        unsigned long serial = 0;
        int end = 0;
        if (std::sscanf(e->d_name, ".quarvin-light-%ld-%lu.kv%n", &pid, &serial, &end) != 2
            || e->d_name[end] != '\0' || end == 0 || pid <= 0 || pid == ::getpid())
            continue;
        struct stat st {};
        if (::fstatat(dirFd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISLNK(st.st_mode)
            || st.st_uid != ::geteuid())
            continue;
        if (::kill(pid_t(pid), 0) == 0 || errno != ESRCH)
            continue;
        ::unlinkat(dirFd, e->d_name, 0);
    }
    ::closedir(dir);
}

// A link named `aliasBytes` to `target`; true when made.
bool makeLink(const QByteArray &target, const QByteArray &aliasBytes)
{
    ::unlink(aliasBytes.constData());
    return ::symlink(target.constData(), aliasBytes.constData()) == 0;
}

}  // namespace

QString ListFileAlias::pathFor(const QByteArray &nativePath)
{
    if (nativePath.isEmpty() || roundTrips(nativePath))
        return QFile::decodeName(nativePath);
    struct stat st {};
    if (::stat(nativePath.constData(), &st) != 0 || S_ISDIR(st.st_mode))
        return QFile::decodeName(nativePath);  // reported as not found, as any other

    const qsizetype slash = nativePath.lastIndexOf('/');
    const QByteArray folder = slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : nativePath.left(slash);
    const QByteArray name = nativePath.mid(slash + 1);
    Alias alias;
    alias.real = nativePath;
    // The folder as a text: its own name, or the descriptor of an open
    // folder when its name does not round-trip either.
    QString folderText;
    if (roundTrips(folder)) {
        folderText = QFile::decodeName(folder);
    } else {
        alias.folderFd = ::open(folder.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (alias.folderFd >= 0)
            folderText = QStringLiteral("/proc/self/fd/%1").arg(alias.folderFd);
    }
    static int made = 0;
    const QString aliasName = QStringLiteral(".quarvin-light-%1-%2.kv").arg(::getpid()).arg(++made);
    if (!folderText.isEmpty()) {
        removeLeftAliases(QFile::encodeName(folderText));
        const QString path = folderText + QLatin1Char('/') + aliasName;
        alias.aliasBytes = QFile::encodeName(path);
        if (makeLink(name, alias.aliasBytes)) {
            aliases().insert(path, alias);
            return path;
        }
    }
    // A folder that takes no link: an alias in the temporary folder lets
    // the file be read; a save then cannot complete and says so.
    char absolute[PATH_MAX];
    const QByteArray target = ::realpath(nativePath.constData(), absolute) ? QByteArray(absolute) : nativePath;
    removeLeftAliases(QFile::encodeName(QDir::tempPath()));
    const QString path = QDir::tempPath() + QLatin1Char('/') + aliasName;
    alias.aliasBytes = QFile::encodeName(path);
    if (!makeLink(target, alias.aliasBytes)) {
        if (alias.folderFd >= 0)
            ::close(alias.folderFd);
        return QFile::decodeName(nativePath);
    }
    aliases().insert(path, alias);
    return path;
}

QString ListFileAlias::displayName(const QString &path)
{
    const auto it = aliases().constFind(path);
    if (it == aliases().constEnd())
        return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    const QByteArray &real = it->real;
    return QFile::decodeName(real.mid(real.lastIndexOf('/') + 1));
}

QString ListFileAlias::finishSave(const QString &path)
{
    const auto it = aliases().constFind(path);
    if (it == aliases().constEnd())
        return QString();
    const Alias &alias = *it;
    struct stat st {};
    if (::lstat(alias.aliasBytes.constData(), &st) != 0 || S_ISLNK(st.st_mode))
        return QString();  // the save did not replace the link
    if (::rename(alias.aliasBytes.constData(), alias.real.constData()) != 0)
        return QString::fromLocal8Bit(std::strerror(errno));
    // The alias again, for the next save.
    const qsizetype slash = alias.real.lastIndexOf('/');
    makeLink(alias.aliasBytes.startsWith(QFile::encodeName(QDir::tempPath())) ? alias.real
                                                                               : alias.real.mid(slash + 1),
             alias.aliasBytes);
    return QString();
}

void ListFileAlias::release(const QString &path)
{
    const auto it = aliases().find(path);
    if (it == aliases().end())
        return;
    struct stat st {};
    if (::lstat(it->aliasBytes.constData(), &st) == 0 && S_ISLNK(st.st_mode))
        ::unlink(it->aliasBytes.constData());
    if (it->folderFd >= 0)
        ::close(it->folderFd);
    aliases().erase(it);
}

}  // namespace quarvin
