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
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace quarvin::cli {

namespace {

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

QByteArray timeText(time_t t)
{
    struct tm tm {};
    localtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%d.%m.%Y %H:%M:%S", &tm);
    return QByteArray(buf);
}

// Writes the header and the records of `nodes` in pre-order into the working
// file, then packs it into the list file.
template <typename FieldsOf>
void writeShape(const QString &listPath, const QByteArray &header, const std::vector<ShapeNode> &nodes,
                FieldsOf fieldsOf)
{
    const QString working = QFileInfo(listPath).absolutePath() + QLatin1String("/~tmp~") + listBaseName(listPath);
    try {
        FileSink sink(working);
        const QByteArray head = headerBlockBytes(header);
        sink.write(head.constData(), size_t(head.size()));
        uint8_t block[kRecordSize];
        walkPreOrder(
            nodes,
            [&](uint32_t i, uint32_t) {
                RecordFields f = fieldsOf(i);
                f.kind = nodes[i].folder ? 'D' : 'F';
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
const char16_t *const kCyrillicWords[] = {u"Отчёт", u"Фото", u"Документы", u"Счёт", u"Договор", u"Письмо",
                                          u"Музыка", u"Проект", u"Архив", u"Заметки"};
const char *const kFolderWords[] = {"Projects", "Documents", "Photos", "Music", "src", "bin", "lib", "Downloads",
                                    "Work", "Archive", "Backup", "Old", "Reports", "Images", "Data"};
const char *const kExtensions[] = {".txt", ".docx", ".xlsx", ".pdf", ".jpg", ".png", ".mp3", ".zip",
                                   ".exe", ".dll", ".cpp", ".h", ".html", ".csv", ".ini", ""};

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

void generateListFile(const QString &listPath, const GenerateOptions &options)
{
    if (options.records < 1 || options.records > 0xFFFFFFF0ull)
        throw std::invalid_argument("the number of records must be at least 1");
    const uint32_t total = uint32_t(options.records);
    Random rng{options.seed * 0x2545F4914F6CDD1Dull + 7};

    // Shape: folders are given children in creation order (breadth first),
    // each folder's children taking one run of indexes.
    std::vector<ShapeNode> nodes(total);
    std::vector<uint8_t> depth(total, 0);
    nodes[0].folder = true;
    uint32_t next = 1;
    std::vector<uint32_t> folders{0};
    const uint32_t flatFolder = options.flat ? 1 : UINT32_MAX;  // the root's first child
    for (size_t k = 0; k < folders.size() && next < total; ++k) {
        const uint32_t f = folders[k];
        const uint32_t d = depth[f];
        // Two subfolders a folder on average below the top levels: the tree
        // widens as a disk's does, and its depth stays near the logarithm of
        // its size instead of ending in one long chain.
        uint32_t subfolders = d < 2 ? 3 + rng.below(6) : d < 24 ? rng.below(5) : 0;
        uint32_t files = rng.chance(0.15) ? 0 : rng.below(rng.chance(0.1) ? 120 : 25);
        if (f == flatFolder)
            files = uint32_t(std::min<uint64_t>(options.flat, total));
        if (k + 1 == folders.size() && subfolders == 0)
            subfolders = 1;  // keep the tree growing until it has every record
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
            bool isFolder = foldersLeft > rng.below(count - c);
            if (f == 0 && options.flat && c == 0)
                isFolder = true;  // the wide folder
            if (isFolder && foldersLeft)
                --foldersLeft;
            nodes[i].folder = isFolder;
            depth[i] = uint8_t(std::min<uint32_t>(d + 1, 255));
            if (isFolder)
                folders.push_back(i);
        }
        next += count;
    }
    nodes.resize(next);  // no folder left to grow from (only with tiny counts)

    // Fields: derived from the index and the --seed value, so any record can be
    // rebuilt without keeping its text.
    std::vector<QString> names(nodes.size());
    Random nameRng{options.seed ^ 0xA5A5A5A5ull};
    for (uint32_t f = 0; f < nodes.size(); ++f)
        for (uint32_t c = 0; c < nodes[f].count; ++c)
            names[nodes[f].first + c] = entryName(nameRng, nodes[nodes[f].first + c].folder, c + 1);

    const time_t base = 1104537600;  // 2005-01-01
    auto fieldsOf = [&](uint32_t i) {
        Random r{options.seed * 31 + i};
        RecordFields f;
        f.name = i == 0 ? QByteArray("C:\\") : to1251(names[i]);
        const time_t created = base + time_t(r.below(22u * 365 * 86400));
        f.created = timeText(created);
        f.modified = timeText(created + time_t(r.below(400 * 86400)));
        if (!nodes[i].folder) {
            const int bits = int(r.below(31));
            f.size = double((uint64_t(1) << bits) + r.below(uint32_t(1) << std::min(bits, 30)));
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
                if (i != 0)
                    chunk += ",\n";
                const QByteArray name = jsonString(i == 0 ? QStringLiteral("/catalogue") : names[i]);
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
        chunk += "]\n";
        out.write(chunk);
    }
}

// ---- Scanning a real folder ------------------------------------------------

void scanFolderToListFile(const QString &dir, const QString &listPath)
{
    struct Scanned {
        QByteArray name;  // in the catalogue's code page
        QByteArray created, modified;
        double size = 0;
        uint8_t attributes = 0;
    };
    const QString rootPath = QDir(dir).absolutePath();
    struct stat rootStat {};
    if (::stat(QFile::encodeName(rootPath).constData(), &rootStat) != 0 || !S_ISDIR(rootStat.st_mode))
        throw std::runtime_error("not a folder: " + dir.toStdString());

    std::vector<ShapeNode> nodes(1);
    std::vector<Scanned> data(1);
    std::vector<QByteArray> paths{QFile::encodeName(rootPath)};  // local paths of folders, by index
    nodes[0].folder = true;
    data[0].name = to1251(rootPath);
    const QByteArray rootTime = timeText(rootStat.st_mtime);
    data[0].created = data[0].modified = rootTime;

    auto describe = [](const QByteArray &localName, const struct stat &st, Scanned &s) {
        s.name = to1251(QFile::decodeName(localName));
        s.modified = timeText(st.st_mtime);
        s.created = timeText(std::min(st.st_ctime, st.st_mtime));
        s.size = S_ISDIR(st.st_mode) ? 0 : double(st.st_size);
        if (!(st.st_mode & S_IWUSR))
            s.attributes |= AttrReadOnly;
        if (localName.startsWith('.'))
            s.attributes |= AttrHidden;
    };

    // Breadth first: each folder's entries, sorted by name, take one run.
    for (size_t k = 0; k < nodes.size(); ++k) {
        if (!nodes[k].folder)
            continue;
        const QByteArray folderPath = paths[k];
        std::vector<std::pair<QByteArray, struct stat>> entries;
        if (DIR *d = ::opendir(folderPath.constData())) {
            const int dfd = ::dirfd(d);
            while (const dirent *e = ::readdir(d)) {
                if (!std::strcmp(e->d_name, ".") || !std::strcmp(e->d_name, ".."))
                    continue;
                struct stat st {};
                if (::fstatat(dfd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
                    continue;
                entries.emplace_back(QByteArray(e->d_name), st);
            }
            ::closedir(d);
        }
        std::sort(entries.begin(), entries.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
        nodes[k].first = uint32_t(nodes.size());
        nodes[k].count = uint32_t(entries.size());
        for (auto &[name, st] : entries) {
            ShapeNode n;
            n.folder = S_ISDIR(st.st_mode);  // links are catalogued as files, never followed
            Scanned s;
            describe(name, st, s);
            nodes.push_back(n);
            data.push_back(std::move(s));
            paths.push_back(n.folder ? folderPath + '/' + name : QByteArray());
        }
    }
    paths.clear();
    writeShape(listPath, QByteArray("Quarvin catalogue of ") + to1251(rootPath), nodes, [&](uint32_t i) {
        RecordFields f;
        f.name = data[i].name;
        f.created = data[i].created;
        f.modified = data[i].modified;
        f.size = data[i].size;
        f.attributes = data[i].attributes;
        return f;
    });
}

}  // namespace quarvin::cli
