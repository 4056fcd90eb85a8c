/*
 * Builds list files in two ways: a synthetic catalogue of a requested number of records, shaped
 * and filled at random from a seed, and a catalogue of a real folder read from disk. Both first
 * build a vector of ShapeNode in breadth-first order, where each folder's children take one
 * contiguous run of indexes (first, count). Both then hand that vector to writeShape, which writes
 * the records in pre-order to a working file and packs it into the list file. The synthetic path
 * can also write the entry names and a nested-array JSON export of the same tree. The scan counts
 * the problems it meets and reports them through a callback instead of stopping.
 */
#include "Generate.h"

#include "CodePage.h"
#include "Container.h"
#include "FileRecord.h"
#include "RecordBuilder.h"
#include "TreeShape.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QStringEncoder>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace quarvin::cli {

namespace {

// A deterministic generator: the same state always gives the same sequence, so one seed reproduces
// one catalogue. below(n) gives 0..n-1 by modulo (0 when n is 0). chance(p) builds a value in
// [0,1) from the top 53 bits and tests it against p.
struct Random {
    uint64_t state;
    uint64_t next()
    {
        uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    uint32_t below(uint32_t n) { return n ? uint32_t(next() % n) : 0; }
    bool chance(double p) { return double(next() >> 11) * 0x1.0p-53 < p; }
};

QByteArray to1251(const QString &text)
{
    return encodeCatalogueText(text);
}


// Writes the header and the records of `nodes` in pre-order into the working
// file, then packs it into the list file.
template <typename FieldsOf>
void writeShape(const QString &listPath, const QByteArray &header, const std::vector<ShapeNode> &nodes,
                FieldsOf fieldsOf)
{
    // The working file sits in the list's folder as "~tmp~" plus the list's base name. It is
    // removed whether packing succeeds or throws, and the exception is rethrown.
    const QString working = QFileInfo(listPath).absolutePath() + QLatin1String("/~tmp~") + listBaseName(listPath);
    try {
        FileSink sink(working);
        // The header block comes first, then one fixed-size block per record.
        const QByteArray head = headerBlockBytes(header);
        sink.write(head.constData(), size_t(head.size()));
        uint8_t block[kRecordSize];
        // Records go out in pre-order while indexes are breadth-first; entryId keeps each record's
        // breadth-first index. The leave callback does nothing here.
        walkPreOrder(
            nodes,
            [&](uint32_t i, uint32_t) {
                RecordFields f = fieldsOf(i);
                f.kind = nodes[i].folder ? 'D' : 'F';
                // A folder with 3 children stores 2; a file or an empty folder stores -1.
                f.lastChildIndex = int32_t(nodes[i].count) - 1;
                f.entryId = int32_t(i);
                fillRecordBlock(f, block);
                sink.write(block, kRecordSize);
            },
            [](uint32_t) {});
        sink.finish();
        repackListFile(working, listPath);
    } catch (...) {
        QFile::remove(working);
        throw;
    }
    QFile::remove(working);
}

const char *const kWords[] = {"report", "invoice", "photo", "backup", "notes", "draft", "budget", "scan",
                              "letter", "contract", "music", "video", "setup", "readme", "project", "data",
                              "archive", "summary", "plan", "table"};
// About one name in eight (chance 0.12) takes one of these words, so the code page's non-Latin
// letters appear in the catalogue.
const char16_t *const kCyrillicWords[] = {u"Отчёт", u"Фото", u"Документы", u"Счёт", u"Договор", u"Письмо",
                                          u"Музыка", u"Проект", u"Архив", u"Заметки"};
const char *const kFolderWords[] = {"Projects", "Documents", "Photos", "Music", "src", "bin", "lib", "Downloads",
                                    "Work", "Archive", "Backup", "Old", "Reports", "Images", "Data"};
const char *const kExtensions[] = {".txt", ".docx", ".xlsx", ".pdf", ".jpg", ".png", ".mp3", ".zip",
                                   ".exe", ".dll", ".cpp", ".h", ".html", ".csv", ".ini", ""};

// Builds names such as "Photos 3" for a folder or "report_3.pdf" for a file, where the number is
// the 1-based place among the siblings. Because that number differs between siblings and the
// separators differ by kind, no two siblings share a name.
QString entryName(Random &rng, bool folder, uint32_t position)
{
    QString word;
    if (rng.chance(0.12))
        word = QString::fromUtf16(kCyrillicWords[rng.below(std::size(kCyrillicWords))]);
    else if (folder)
        word = QLatin1String(kFolderWords[rng.below(std::size(kFolderWords))]);
    else
        word = QLatin1String(kWords[rng.below(std::size(kWords))]);
    QString name = word + (folder ? QLatin1String(" ") : QLatin1String("_")) + QString::number(position);
    if (!folder)
        name += QLatin1String(kExtensions[rng.below(std::size(kExtensions))]);
    return name;
}

QByteArray jsonString(const QString &text)
{
    QByteArray out = "\"";
    for (const char c : text.toUtf8()) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        default:
            if (uint8_t(c) < 0x20)
                out += QByteArray("\\u00") + QByteArray::number(uint8_t(c), 16).rightJustified(2, '0');
            else
                out += c;
        }
    }
    return out + '"';
}

}  // namespace

// Formats the local time as day, month and four-digit year separated by dots, then hours, minutes
// and seconds separated by colons.
QByteArray catalogueTimeText(time_t t)
{
    struct tm tm {};
    localtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%d.%m.%Y %H:%M:%S", &tm);
    return QByteArray(buf);
}

void generateListFile(const QString &listPath, const GenerateOptions &options)
{
    // The count must lie between 1 and 0xFFFFFFF0, so every index fits a uint32_t.
    if (options.records < 1 || options.records > 0xFFFFFFF0ull)
        throw std::invalid_argument("the number of records must be at least 1");
    const uint32_t total = uint32_t(options.records);
    // The seed is scrambled before use.
    Random rng{options.seed * 0x2545F4914F6CDD1Dull + 7};

    // Shape: folders are given children in creation order (breadth first),
    // each folder's children taking one run of indexes.
    std::vector<ShapeNode> nodes(total);
    std::vector<uint8_t> depth(total, 0);
    nodes[0].folder = true;
    uint32_t next = 1;
    std::vector<uint32_t> folders{0};
    // With the flat option, the root's first child (index 1) becomes the wide folder; UINT32_MAX
    // matches no index.
    const uint32_t flatFolder = options.flat ? 1 : UINT32_MAX;  // the root's first child
    // `folders` grows while it is walked, giving breadth-first order. The loop stops when every
    // record is placed or no folder is left.
    for (size_t k = 0; k < folders.size() && next < total; ++k) {
        const uint32_t f = folders[k];
        const uint32_t d = depth[f];
        // Two subfolders a folder on average below the top levels: the tree
        // widens as a disk's does, and its depth stays near the logarithm of
        // its size instead of ending in one long chain.
        uint32_t subfolders = d < 2 ? 3 + rng.below(6) : d < 24 ? rng.below(5) : 0;
        // 15% of folders get no files; the rest get 0–24 files, or 0–119 one time in ten.
        uint32_t files = rng.chance(0.15) ? 0 : rng.below(rng.chance(0.1) ? 120 : 25);
        if (f == flatFolder)
            files = uint32_t(std::min<uint64_t>(options.flat, total));
        // When the last known folder would add no subfolder, it is given one, so there is still a
        // folder to grow from while records remain.
        if (k + 1 == folders.size() && subfolders == 0)
            subfolders = 1;  // keep the tree growing until it has every record
        // Capped by the records left: with 10 records and `next` at 8, at most 2 children are
        // placed.
        uint32_t count = std::min(subfolders + files, total - next);
        if (f == 0 && options.flat && count == 0)
            count = 1;
        nodes[f].first = next;
        nodes[f].count = count;
        // Exactly `subfolders` of the children are folders, at random places
        // (selection sampling), so that folders and files come mixed as a
        // scanner lists them.
        uint32_t foldersLeft = f == flatFolder ? 0 : std::min(subfolders, count);
        for (uint32_t c = 0; c < count; ++c) {
            const uint32_t i = next + c;
            // Selection sampling: child c is a folder with chance foldersLeft/(count-c). At the
            // last child that chance is 1 whenever folders remain, so the folders left are all
            // placed.
            bool isFolder = foldersLeft > rng.below(count - c);
            if (f == 0 && options.flat && c == 0)
                isFolder = true;  // the wide folder
            if (isFolder && foldersLeft)
                --foldersLeft;
            nodes[i].folder = isFolder;
            // Depth is capped at 255 to fit a byte.
            depth[i] = uint8_t(std::min<uint32_t>(d + 1, 255));
            if (isFolder)
                folders.push_back(i);
        }
        next += count;
    }
    // Shrinks only when no folder remained to give children, which happens only with tiny counts.
    nodes.resize(next);  // no folder left to grow from (only with tiny counts)

    // Fields: derived from the index and the --seed value, so any record can be
    // rebuilt without keeping its text.
    std::vector<QString> names(nodes.size());
    // Names come from their own generator, in index order, so they depend only on the seed.
    // names[0] is never filled here, because the root is nobody's child.
    Random nameRng{options.seed ^ 0xA5A5A5A5ull};
    for (uint32_t f = 0; f < nodes.size(); ++f)
        for (uint32_t c = 0; c < nodes[f].count; ++c)
            names[nodes[f].first + c] = entryName(nameRng, nodes[nodes[f].first + c].folder, c + 1);

    const time_t base = 1104537600;  // 2005-01-01
    auto fieldsOf = [&](uint32_t i) {
        // Each record's fields come from a generator seeded by the seed and the index, so
        // fieldsOf(i) gives the same fields on every call. The JSON export below relies on this to
        // repeat the sizes written into the list.
        Random r{options.seed * 31 + i};
        RecordFields f;
        f.name = i == 0 ? QByteArray("C:\\") : to1251(names[i]);
        // Creation falls within 22 years after the base; modification comes up to 400 days later.
        const time_t created = base + time_t(r.below(22u * 365 * 86400));
        f.created = catalogueTimeText(created);
        f.modified = catalogueTimeText(created + time_t(r.below(400 * 86400)));
        if (!nodes[i].folder) {
            // The size lies between 2^bits and 2^(bits+1)-1, with bits from 0 to 30, so sizes
            // spread over many orders of magnitude: bits 10 gives 1024 to 2047.
            const int bits = int(r.below(31));
            f.size = double((uint64_t(1) << bits) + r.below(uint32_t(1) << std::min(bits, 30)));
            // Only files get attributes, sizes and strike-outs here; folders keep the defaults of
            // RecordFields.
            f.attributes = r.chance(0.7) ? AttrArchive : 0;
            if (r.chance(0.05))
                f.attributes |= AttrReadOnly;
            if (r.chance(0.03))
                f.attributes |= AttrHidden;
            if (r.chance(0.001))
                f.attributes |= AttrDamaged;
            f.struckOut = r.chance(0.001) ? 1 : 0;
        }
        return f;
    };
    writeShape(listPath, QByteArray("Quarvin synthetic catalogue"), nodes, fieldsOf);

    // Writes one UTF-8 name per line in breadth-first index order, skipping the root, and flushes
    // whenever the buffer passes 1 MiB.
    if (!options.namesPath.isEmpty()) {
        QFile out(options.namesPath);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw std::runtime_error("cannot write " + options.namesPath.toStdString());
        QByteArray chunk;
        for (size_t i = 1; i < names.size(); ++i) {
            chunk += names[i].toUtf8();
            chunk += '\n';
            if (chunk.size() > (1 << 20)) {
                out.write(chunk);
                chunk.clear();
            }
        }
        out.write(chunk);
    }
    if (!options.ncduPath.isEmpty()) {
        QFile out(options.ncduPath);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw std::runtime_error("cannot write " + options.ncduPath.toStdString());
        QByteArray chunk = "[1,2,{\"progname\":\"kvtool\",\"progver\":\"1.0\",\"timestamp\":1700000000},\n";
        walkPreOrder(
            nodes,
            [&](uint32_t i, uint32_t) {
                // The root is visited first, so a comma goes before every item except the first.
                if (i != 0)
                    chunk += ",\n";
                const QByteArray name = jsonString(i == 0 ? QStringLiteral("/catalogue") : names[i]);
                // A folder opens a bracket followed by its name object, and the leave callback
                // closes it. A file is a single object whose asize and dsize both carry its size.
                if (nodes[i].folder) {
                    chunk += "[{\"name\":" + name + "}";
                } else {
                    const QByteArray size = QByteArray::number(qulonglong(fieldsOf(i).size));
                    chunk += "{\"name\":" + name + ",\"asize\":" + size + ",\"dsize\":" + size + "}";
                }
                if (chunk.size() > (1 << 20)) {
                    out.write(chunk);
                    chunk.clear();
                }
            },
            [&](uint32_t i) {
                if (nodes[i].folder)
                    chunk += "]";
            });
        // Closes the outer array opened with the header.
        chunk += "]\n";
        out.write(chunk);
    }
}

// ---- Scanning a real folder ------------------------------------------------

namespace {

// What a scan needs of an entry: lstat's fields plus the birth time where
// the file system keeps one (statx), else nothing for it.
struct EntryStat {
    mode_t mode = 0;
    off_t size = 0;
    time_t mtime = 0, ctime = 0;
    // Left empty when the file system reported no birth time.
    std::optional<time_t> birth;
};

// Returns 0 or the errno value. It neither follows a final link nor triggers an automount, and it
// sets the birth time only when statx says it filled it.
int statEntry(int dirFd, const char *name, EntryStat &out)
{
    struct statx sx {};
    if (::statx(dirFd, name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0)
        return errno;
    out.mode = sx.stx_mode;
    out.size = off_t(sx.stx_size);
    out.mtime = time_t(sx.stx_mtime.tv_sec);
    out.ctime = time_t(sx.stx_ctime.tv_sec);
    if (sx.stx_mask & STATX_BTIME)
        out.birth = time_t(sx.stx_btime.tv_sec);
    return 0;
}

QString errorText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

}  // namespace

uint64_t scanFolderToListFile(const QString &dir, const QString &listPath,
                              const std::function<void(const QString &)> &report)
{
    struct Scanned {
        QByteArray name;  // in the catalogue's code page
        QByteArray created, modified;
        double size = 0;
        uint8_t attributes = 0;
    };
    // Problems are counted even when there is no callback.
    uint64_t problems = 0;
    auto tell = [&](const QString &text) {
        ++problems;
        if (report)
            report(text);
    };
    // The name in the code page; a character it lacks becomes '?', and
    // that is told.
    auto encodeName = [&](const QString &name, const QByteArray &localPath) {
        bool ok = true;
        QByteArray stored = encodeCatalogueText(name, &ok);
        // A name longer than kNameSize-1 bytes is reported too; the message shows only its first
        // kNameSize-1 bytes, while the whole encoded bytes are returned.
        if (stored.size() > field::kNameSize - 1)
            ok = false;
        if (!ok)
            tell(QStringLiteral("%1: the name holds characters code page 1251 lacks; stored as '%2'")
                     .arg(QFile::decodeName(localPath), decodeCatalogueText(stored.left(field::kNameSize - 1))));
        return stored;
    };

    // The root record is named by the whole absolute path.
    const QString rootPath = QDir(dir).absolutePath();
    const QByteArray rootLocal = QFile::encodeName(rootPath);
    EntryStat rootStat;
    if (const int e = statEntry(AT_FDCWD, rootLocal.constData(), rootStat); e != 0)
        throw std::runtime_error("cannot read " + dir.toStdString() + ": " + std::strerror(e));
    // A root that is a link is stat'ed again, this time following it, and the target's times are
    // used. The birth time is dropped because stat does not give one.
    if (!S_ISDIR(rootStat.mode)) {
        // A link to a folder is followed for the folder named itself.
        struct stat st {};
        if (::stat(rootLocal.constData(), &st) != 0 || !S_ISDIR(st.st_mode))
            throw std::runtime_error("not a folder: " + dir.toStdString());
        rootStat.mtime = st.st_mtime;
        rootStat.ctime = st.st_ctime;
        rootStat.birth.reset();
    }

    // nodes, data and paths are parallel vectors, indexed the same way.
    std::vector<ShapeNode> nodes(1);
    std::vector<Scanned> data(1);
    std::vector<QByteArray> paths{rootLocal};  // local paths of folders, by index
    nodes[0].folder = true;
    data[0].name = encodeName(rootPath, rootLocal);
    data[0].modified = catalogueTimeText(rootStat.mtime);
    data[0].created = catalogueTimeText(rootStat.birth ? *rootStat.birth : std::min(rootStat.ctime, rootStat.mtime));

    auto describe = [&](const QByteArray &localName, const QByteArray &localPath, const EntryStat &st, Scanned &s) {
        s.name = encodeName(QFile::decodeName(localName), localPath);
        s.modified = catalogueTimeText(st.mtime);
        // The birth time where the file system keeps one; else the earlier
        // of the change and modification times.
        s.created = catalogueTimeText(st.birth ? *st.birth : std::min(st.ctime, st.mtime));
        s.size = S_ISDIR(st.mode) ? 0 : double(st.size);
        if (!(st.mode & S_IWUSR))
            s.attributes |= AttrReadOnly;
        if (localName.startsWith('.'))
            s.attributes |= AttrHidden;
    };

    // Breadth first: each folder's entries, sorted by name, take one run.
    for (size_t k = 0; k < nodes.size(); ++k) {
        if (!nodes[k].folder)
            continue;
        // Copied rather than referenced, because pushing onto `paths` below may reallocate it.
        const QByteArray folderPath = paths[k];
        std::vector<std::pair<QByteArray, EntryStat>> entries;
        if (DIR *d = ::opendir(folderPath.constData())) {
            const int dfd = ::dirfd(d);
            for (;;) {
                // errno is cleared so that a null from readdir can tell the end of the folder from
                // an error.
                errno = 0;
                const dirent *e = ::readdir(d);
                if (!e) {
                    if (errno)
                        tell(QStringLiteral("%1: the folder cannot be read to its end: %2")
                                 .arg(QFile::decodeName(folderPath), errorText(errno)));
                    break;
                }
                if (!std::strcmp(e->d_name, ".") || !std::strcmp(e->d_name, ".."))
                    continue;
                EntryStat st;
                // The entry is stat'ed relative to the open folder, so its full path is not needed
                // here.
                if (const int err = statEntry(dfd, e->d_name, st); err != 0) {
                    tell(QStringLiteral("%1/%2: skipped: %3")
                             .arg(QFile::decodeName(folderPath), QFile::decodeName(e->d_name), errorText(err)));
                    continue;
                }
                entries.emplace_back(QByteArray(e->d_name), st);
            }
            ::closedir(d);
        } else {
            // The folder stays in the list, empty.
            tell(QStringLiteral("%1: the folder's entries are skipped: %2").arg(QFile::decodeName(folderPath), errorText(errno)));
        }
        // Sorting by bytes makes each folder's order independent of the order in which readdir
        // returns entries.
        std::sort(entries.begin(), entries.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
        // The folder's run starts at the current end of `nodes`.
        nodes[k].first = uint32_t(nodes.size());
        nodes[k].count = uint32_t(entries.size());
        for (auto &[name, st] : entries) {
            ShapeNode n;
            n.folder = S_ISDIR(st.mode);  // links are catalogued as files, never followed
            Scanned s;
            const QByteArray localPath = folderPath + '/' + name;
            describe(name, localPath, st, s);
            nodes.push_back(n);
            data.push_back(std::move(s));
            // Files get an empty path, which keeps `paths` aligned with `nodes`.
            paths.push_back(n.folder ? localPath : QByteArray());
        }
    }
    // The folder paths are freed before writing, since only names and fields are needed from here
    // on.
    paths.clear();
    // The header is a fixed text followed by the root's encoded name.
    writeShape(listPath, QByteArray("Quarvin catalogue of ") + data[0].name, nodes, [&](uint32_t i) {
        RecordFields f;
        f.name = data[i].name;
        f.created = data[i].created;
        f.modified = data[i].modified;
        f.size = data[i].size;
        f.attributes = data[i].attributes;
        return f;
    });
    return problems;
}

}  // namespace quarvin::cli
