// kvtool to-ncdu and from-ncdu: catalogues as ncdu JSON exports (format
// version 1), both ways, streamed.
#include "Catalogues.h"
#include "Generate.h"

#include "CodePage.h"
#include "Container.h"
#include "FileRecord.h"
#include "Output.h"
#include "RecordBuilder.h"
#include "RecordStream.h"

#include <QCoreApplication>
#include <QFile>
#include <QSaveFile>

#include <rapidjson/error/en.h>
#include <rapidjson/filereadstream.h>
#include <rapidjson/reader.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace quarvin::cli {

namespace {

// ---- to-ncdu ----------------------------------------------------------------

void appendJsonString(QByteArray &out, const QByteArray &utf8)
{
    out += '"';
    for (const char c : utf8) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        default:
            if (uint8_t(c) < 0x20) {
                char esc[8];
                std::snprintf(esc, sizeof esc, "\\u%04x", unsigned(uint8_t(c)));
                out += esc;
            } else {
                out += c;
            }
        }
    }
    out += '"';
}

// "dd.mm.yyyy hh:mm:ss" (seconds, or the whole time, may be left out) read
// as local time; nullopt for any other text.
std::optional<qint64> parseModified(QByteArrayView text)
{
    int d = 0, mo = 0, y = 0, h = 0, mi = 0, s = 0;
    const std::string t = text.toByteArray().toStdString();
    char tail = 0;
    // The trailing %c catches any text after the seconds: n would then be 7 and the text is
    // refused. n is 3 for a bare date, 5 without seconds and 6 for a full time; 4, an hour with no
    // minutes, is refused. Fields left out stay 0, so "16.12.2026" means midnight, and a seconds
    // value of 60 passes.
    const int n = std::sscanf(t.c_str(), "%2d.%2d.%4d %2d:%2d:%2d%c", &d, &mo, &y, &h, &mi, &s, &tail);
    if (!(n == 3 || n == 5 || n == 6) || mo < 1 || mo > 12 || d < 1 || d > 31 || y < 1601 || h > 23 || mi > 59
        || s > 60)
        return std::nullopt;
    struct tm tm {};
    tm.tm_mday = d;
    tm.tm_mon = mo - 1;
    tm.tm_year = y - 1900;
    tm.tm_hour = h;
    tm.tm_min = mi;
    tm.tm_sec = s;
    // The text as UTC, then moved by the local offset in force at that
    // moment (looked up again when the first guess crosses a change of
    // offset). mktime would do the same but re-reads the time zone file on
    // every call.
    const time_t asUtc = timegm(&tm);
    if (asUtc == time_t(-1))
        return std::nullopt;
    struct tm local {};
    if (!localtime_r(&asUtc, &local))
        return std::nullopt;
    // Example: in a zone at UTC+1, "01.01.2026 12:00:00" gives asUtc at 12:00 UTC and tm_gmtoff
    // 3600, so when is 11:00 UTC, which is 12:00 local.
    time_t when = asUtc - local.tm_gmtoff;
    if (localtime_r(&when, &local) && asUtc - local.tm_gmtoff != when)
        when = asUtc - local.tm_gmtoff;
    // Times before 1970 give a negative count and are left out, so such an entry gets no mtime.
    if (when < 0)
        return std::nullopt;
    return qint64(when);
}

// Builds one ncdu entry object. Folders get no size fields. Files give the same byte count for
// asize and dsize, and a size that is not finite, not positive or too large for a 64-bit integer
// is written as 0.
QByteArray entryObject(const RecordView &r, const QByteArray &name, bool folder)
{
    QByteArray o = "{\"name\":";
    appendJsonString(o, name);
    if (!folder) {
        const double size = r.size();
        const qulonglong bytes = std::isfinite(size) && size > 0 && size < 1.8e19 ? qulonglong(size) : 0;
        o += ",\"asize\":" + QByteArray::number(bytes) + ",\"dsize\":" + QByteArray::number(bytes);
    }
    // The read-only attribute travels as the owner's write bit of the mode.
    const bool readOnly = r.attributes() & AttrReadOnly;
    // Directory or regular-file type bits with rwxr-xr-x or rw-r--r-- permissions; read-only
    // clears all three write bits, e.g. a read-only folder gives 040555.
    const unsigned mode = (folder ? 0040755u : 0100644u) & ~(readOnly ? 0222u : 0u);
    o += ",\"mode\":" + QByteArray::number(mode);
    // A modified text that parseModified cannot read, including an empty one, leaves mtime out
    // rather than writing a guessed time.
    if (const std::optional<qint64> when = parseModified(r.modified()))
        o += ",\"mtime\":" + QByteArray::number(*when);
    if (r.attributes() & AttrDamaged)
        o += ",\"read_error\":true";
    o += '}';
    return o;
}

// ---- from-ncdu --------------------------------------------------------------


// The working file of the stream being made: buffered appends, and the
// children count of a folder written into its block once the folder is
// complete (in the buffer when still there, else on disk).
class PatchableFile {
public:
    explicit PatchableFile(int fd) : fd_(fd) { buffer_.reserve(kFlushAt + kRecordSize); }
    // An append goes into the buffer whole and is flushed only afterwards, so the flushed boundary
    // always falls between appended blocks; a field patched later therefore lies wholly in the
    // buffer or wholly on disk.
    void append(const void *p, size_t n)
    {
        buffer_.insert(buffer_.end(), static_cast<const char *>(p), static_cast<const char *>(p) + n);
        if (buffer_.size() >= kFlushAt)
            flush();
    }
    // The logical length of the stream, written plus buffered; writeEntry takes it as a block's
    // offset just before appending that block.
    uint64_t size() const { return flushed_ + buffer_.size(); }
    void patchInt32(uint64_t offset, int32_t value)
    {
        // Stores the value little-endian: -1 becomes four 0xFF bytes.
        uint8_t bytes[4];
        for (int i = 0; i < 4; ++i)
            bytes[i] = uint8_t(uint32_t(value) >> (8 * i));
        // Offsets at or past flushed_ are still in memory and are patched there, so the later
        // flush carries the value; earlier ones go to disk with pwrite, which leaves the file
        // position used by the next flush unchanged.
        if (offset >= flushed_) {
            std::memcpy(buffer_.data() + (offset - flushed_), bytes, 4);
            return;
        }
        if (::pwrite(fd_, bytes, 4, off_t(offset)) != 4)
            throw StreamError(std::string("cannot write the working file: ") + std::strerror(errno));
    }
    void flush()
    {
        const char *p = buffer_.data();
        size_t left = buffer_.size();
        while (left) {
            const ssize_t n = ::write(fd_, p, left);
            // An interrupted write is retried; a write that takes no bytes is reported as ENOSPC,
            // because errno says nothing in that case.
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                throw StreamError(std::string("cannot write the working file: ")
                                  + std::strerror(n < 0 ? errno : ENOSPC));
            p += n;
            left -= size_t(n);
        }
        // flushed_ grows only after every byte has gone out, which keeps size() and the patch
        // offsets right.
        flushed_ += buffer_.size();
        buffer_.clear();
    }

private:
    static constexpr size_t kFlushAt = 1 << 20;
    int fd_;
    std::vector<char> buffer_;
    uint64_t flushed_ = 0;
};

struct ImportError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Turns the events of the JSON reader into records. The export is
// [major, minor, {metadata}, [ {root}, entries... ]], where an entry is an
// object (a file) or an array whose first element is the folder's object.
class NcduHandler : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, NcduHandler> {
public:
    explicit NcduHandler(PatchableFile &out) : out_(out) {}

    // altered counts names that could not be stored as given; entries counts records written and
    // also gives each record its entryId.
    uint64_t altered = 0;
    uint64_t entries = 0;
    // The root's name as stored in the list file; ncduToList puts it into the header text.
    QByteArray rootName;

    // Every value that is not a non-negative number in range (strings, booleans, nulls, negatives)
    // is only counted as an element of its level.
    bool Default() { return scalar(); }
    bool Null() { return scalar(); }
    bool Bool(bool) { return scalar(); }
    bool Int(int v) { return v < 0 ? scalar() : number(uint64_t(v)); }
    bool Uint(unsigned v) { return number(v); }
    bool Int64(int64_t v) { return v < 0 ? scalar() : number(uint64_t(v)); }
    bool Uint64(uint64_t v) { return number(v); }
    // NaN fails both comparisons and an infinity fails one, so the NaN and Inf literals the parser
    // accepts fall to scalar; in-range doubles are truncated, e.g. 12.9 reads as 12.
    bool Double(double v) { return v >= 0 && v < 1.8e19 ? number(uint64_t(v)) : scalar(); }
    bool String(const char *s, rapidjson::SizeType n, bool)
    {
        // Only a string under the "name" key of the entry object being read is kept; names inside
        // skipped nested values are ignored because skip_ is nonzero there.
        if (skip_ == 0 && in(Ctx::Info) && key_ == "name") {
            info_.name.assign(s, n);
            info_.haveName = true;
        }
        return scalar();
    }
    bool Key(const char *s, rapidjson::SizeType n, bool)
    {
        // Keys met inside a skipped value leave key_ alone, so they cannot be taken for the
        // entry's own keys.
        if (skip_ == 0)
            key_.assign(s, n);
        return true;
    }
    bool StartObject()
    {
        // skip_ counts the open containers inside an ignored value: each nested start adds one and
        // each end removes one until it is back at 0.
        if (skip_)
            return ++skip_, true;
        if (stack_.empty())
            return fail("the export does not start with an array");
        Level &parent = stack_.back();
        // elements is counted before the checks, so position is this value's index in its parent
        // array; index 2 of the top array is the metadata object.
        const size_t position = parent.elements++;
        if (parent.ctx == Ctx::Top && position == 2) {  // metadata
            skip_ = 1;
            return true;
        }
        // Position 0 is the folder's own object, and any later object is a file entry. info_ and
        // key_ are reset so nothing carries over from the previous entry.
        if (parent.ctx == Ctx::Dir) {
            // The folder's own object comes first, then file entries.
            info_ = Info{};
            key_.clear();
            stack_.push_back({Ctx::Info, 0, position == 0});
            return true;
        }
        if (parent.ctx == Ctx::Info) {  // a value we do not read
            skip_ = 1;
            return true;
        }
        return fail("unexpected object in the export");
    }
    bool EndObject(rapidjson::SizeType)
    {
        if (skip_) {
            --skip_;
            return true;
        }
        // EndObject gets here only for an Info level, since the metadata and nested objects are
        // skipped and StartObject fails everywhere else.
        const bool isFolderInfo = stack_.back().folderInfo;
        stack_.pop_back();
        return writeEntry(isFolderInfo);
    }
    bool StartArray()
    {
        if (skip_)
            return ++skip_, true;
        if (stack_.empty()) {
            // The outermost array becomes the Top level; only its index 3 may hold the folder
            // tree.
            stack_.push_back({Ctx::Top, 0, false});
            return true;
        }
        Level &parent = stack_.back();
        const size_t position = parent.elements++;
        // Top index 3 is the root folder's array, and inside a folder array any array after the
        // folder's own object is a subfolder. An array at index 0 of a folder array, or at Top
        // indexes 0 to 2, fails.
        if ((parent.ctx == Ctx::Top && position == 3) || (parent.ctx == Ctx::Dir && position > 0)) {
            stack_.push_back({Ctx::Dir, 0, false});
            return true;
        }
        if (parent.ctx == Ctx::Info) {
            skip_ = 1;
            return true;
        }
        return fail("unexpected array in the export");
    }
    bool EndArray(rapidjson::SizeType)
    {
        if (skip_) {
            --skip_;
            return true;
        }
        const Level done = stack_.back();
        stack_.pop_back();
        if (done.ctx == Ctx::Top) {
            // Reaching the end of the top array with no entry written means index 3 held no folder
            // array.
            if (!haveRoot_)
                return fail("the export holds no folder tree");
            return true;
        }
        // A folder array with elements must have started with its object, since a scalar or an
        // array there already failed, so the top of open_ is this folder.
        if (done.elements == 0)
            return fail("a folder array without the folder's object");
        // The folder is complete: its children count goes into its block.
        const Open folder = open_.back();
        open_.pop_back();
        // The field gets the count minus one: 3 children give 2, and an empty folder gets -1, the
        // same value writeEntry wrote.
        out_.patchInt32(folder.offset + field::kLastChildIndex, int32_t(folder.children) - 1);
        return true;
    }

    // Set by fail and read by ncduToList, which shows it instead of the parser's own message.
    QString error;

private:
    enum class Ctx { Top, Dir, Info };
    struct Level {
        Ctx ctx;
        size_t elements;
        bool folderInfo;  // an Info level: the object that opens a folder array
    };
    struct Info {
        std::string name;
        bool haveName = false;
        std::optional<uint64_t> asize, mtime, mode;
    };
    struct Open {
        uint64_t offset;    // of the folder's block in the stream
        uint64_t children;  // written so far
    };

    bool in(Ctx c) const { return !stack_.empty() && stack_.back().ctx == c; }

    bool scalar()
    {
        if (skip_)
            return true;
        if (stack_.empty())
            return fail("the export is not an array");
        Level &l = stack_.back();
        // Values inside an entry object are not numbered; in the Top and Dir levels every value
        // counts toward the positions that StartObject and StartArray check.
        if (l.ctx != Ctx::Info)
            ++l.elements;
        if (l.ctx == Ctx::Dir)
            return fail("unexpected value in a folder array");
        return true;
    }
    bool number(uint64_t v)
    {
        if (skip_)
            return true;
        // The first element of the top array is the major format version; the minor version at
        // index 1 is not checked.
        if (in(Ctx::Top) && stack_.back().elements == 0 && v != 1)
            return fail("only exports of format version 1 can be read");
        if (in(Ctx::Info)) {
            // A later duplicate key overwrites the earlier value; numbers under any other key are
            // dropped.
            if (key_ == "asize")
                info_.asize = v;
            else if (key_ == "mtime")
                info_.mtime = v;
            else if (key_ == "mode")
                info_.mode = v;
        }
        return scalar();
    }
    bool fail(const char *why)
    {
        error = QString::fromLatin1(why);
        return false;
    }

    bool writeEntry(bool folder)
    {
        if (!info_.haveName)
            return fail("an entry without a name");
        // The first entry written is the root, whatever its name.
        const bool isRoot = !haveRoot_;
        if (!isRoot && open_.empty())
            return fail("an entry outside the root folder");
        const QString name = QString::fromUtf8(info_.name.data(), qsizetype(info_.name.size()));
        bool encodable = true;
        QByteArray stored = encodeCatalogueText(name, &encodable);
        // A name that encodes but does not fit the name field less one byte is reported as altered
        // too.
        if (stored.size() > field::kNameSize - 1)
            encodable = false;
        if (!encodable) {
            ++altered;
            // The message shows the stored bytes as they decode, cut to that field size.
            complain("from-ncdu", QStringLiteral("%1: the name holds characters a list file cannot store; written as '%2'")
                                      .arg(name, decodeCatalogueText(stored.left(field::kNameSize - 1))));
        }
        RecordFields f;
        f.name = stored;
        f.kind = folder ? 'D' : 'F';
        if (!folder && info_.asize)
            f.size = double(*info_.asize);
        if (info_.mtime)
            f.modified = catalogueTimeText(time_t(*info_.mtime));
        // A mode without the owner's write bit marks the entry read-only, e.g. 0100444; a missing
        // mode leaves it writable.
        if (info_.mode && !(*info_.mode & S_IWUSR))
            f.attributes |= AttrReadOnly;
        // Names starting with a dot are marked hidden, except for the root's.
        if (!isRoot && name.startsWith(QLatin1Char('.')))
            f.attributes |= AttrHidden;
        // entryId is the record's place in write order, with the root as 0.
        f.entryId = int32_t(entries);
        // A placeholder: a folder's value is patched in EndArray once its children are counted,
        // and a file keeps -1.
        f.lastChildIndex = -1;
        uint8_t block[kRecordSize];
        fillRecordBlock(f, block);
        // The new entry counts as a child of the innermost open folder before it is pushed itself,
        // so a folder never counts itself.
        if (!open_.empty())
            ++open_.back().children;
        // Taken before the append, so it is this block's offset with the header included.
        const uint64_t offset = out_.size();
        out_.append(block, kRecordSize);
        ++entries;
        if (folder)
            open_.push_back({offset, 0});
        if (isRoot) {
            haveRoot_ = true;
            rootName = stored;
        }
        return true;
    }

    PatchableFile &out_;
    std::vector<Level> stack_;
    std::vector<Open> open_;
    Info info_;
    std::string key_;
    int skip_ = 0;
    bool haveRoot_ = false;
};

}  // namespace

int listToNcdu(const QString &list, const QString &outPath)
{
    const bool toStdout = outPath == QLatin1String("-");
    try {
        RecordStreamReader reader(list);
        // A file is written beside OUT and takes its place only when
        // complete, so a failure leaves an earlier OUT as it was.
        std::unique_ptr<StdoutSink> out;
        std::unique_ptr<QSaveFile> file;
        if (toStdout) {
            out = std::make_unique<StdoutSink>();
        } else {
            file = std::make_unique<QSaveFile>(outPath);
            if (!file->open(QIODevice::WriteOnly))
                throw StreamError(file->errorString().toStdString());
        }
        // Every write either fully succeeds or throws, so the catch below reports the failure and
        // the QSaveFile, destroyed without a commit, leaves an earlier OUT in place.
        auto put = [&](const QByteArray &bytes) {
            if (out)
                out->write(bytes.constData(), size_t(bytes.size()));
            else if (file->write(bytes) != bytes.size())
                throw StreamError(file->errorString().toStdString());
        };
        // The start of the export: format 1.0 and a metadata object with the program's name,
        // version and the current time. The root's folder array follows as index 3.
        QByteArray chunk = "[1,0,{\"progname\":\"kvtool\",\"progver\":\""
                           + QCoreApplication::applicationVersion().toUtf8() + "\",\"timestamp\":"
                           + QByteArray::number(qint64(std::time(nullptr))) + "},\n";
        int open = 0;  // folder arrays not yet closed
        const uint8_t *block = nullptr;
        int depth = 0;
        while (reader.next(block, depth)) {
            const RecordView r(block);
            // Once written, a folder at depth d leaves open at d + 1, so reaching depth d' closes
            // the arrays of every folder at depth d' or deeper. Example: depths 0, 1 (folder), 2,
            // 1 give "[{root},\n[{A},\n{B}],\n{C}".
            for (; open > depth; --open)
                chunk += ']';
            // The root follows the ",\n" that the metadata chunk already ends with, so only later
            // records need a separator.
            if (depth > 0)
                chunk += ",\n";
            QByteArray name = decodeCatalogueText(r.name()).toUtf8();
            if (depth == 0 && name.isEmpty())
                name = "/";
            // The root is always a folder; so is any record with children.
            const bool folder = depth == 0 || r.isFolder() || r.lastChildIndex() >= 0;
            if (folder) {
                chunk += '[' + entryObject(r, name, true);
                ++open;
            } else {
                chunk += entryObject(r, name, false);
            }
            // The text is sent in pieces of at least 1 MiB, so memory use stays bounded however
            // large the list is.
            if (chunk.size() >= (1 << 20)) {
                put(chunk);
                chunk.clear();
            }
        }
        // Closes the folders still open, then the top array.
        for (; open > 0; --open)
            chunk += ']';
        chunk += "]\n";
        put(chunk);
        // Standard output is checked by the sink's final flush; a file replaces OUT only if commit
        // succeeds.
        if (out)
            out->finish();
        else if (!file->commit())
            throw StreamError(file->errorString().toStdString());
    } catch (const ContainerOpenError &e) {
        complain("to-ncdu", QStringLiteral("cannot open %1 as a list file (%2)").arg(list, QString::fromLocal8Bit(e.what())));
        return 1;
    } catch (const StreamError &e) {
        complain("to-ncdu", QStringLiteral("%1: %2").arg(toStdout ? list : outPath, QString::fromLocal8Bit(e.what())));
        return 1;
    }
    return 0;
}

int ncduToList(const QString &inPath, const QString &list)
{
    const bool fromStdin = inPath == QLatin1String("-");
    // "-" reads standard input, which the closer below leaves open, since unique_ptr calls no
    // deleter on a null pointer.
    FILE *in = fromStdin ? stdin : std::fopen(QFile::encodeName(inPath).constData(), "rb");
    if (!in) {
        complain("from-ncdu", QStringLiteral("cannot read %1: %2").arg(inPath, QString::fromLocal8Bit(std::strerror(errno))));
        return 1;
    }
    std::unique_ptr<FILE, int (*)(FILE *)> closer(fromStdin ? nullptr : in, &std::fclose);

    // The stream is written beside the list file, then packed into it.
    QByteArray working = QFile::encodeName(listFolderOf(list) + QLatin1String(".~tmp~") + listBaseName(list)
                                           + QLatin1String(".XXXXXX"));
    // mkostemp fills in the six X's of working in place with a unique suffix and creates the file
    // exclusively; O_CLOEXEC keeps the descriptor out of child processes.
    const int fd = ::mkostemp(working.data(), O_CLOEXEC);
    if (fd < 0) {
        complain("from-ncdu", QStringLiteral("cannot create a file beside %1: %2").arg(list, QString::fromLocal8Bit(std::strerror(errno))));
        return 1;
    }
    // Closes and removes the working file; every exit after the file is created calls this once.
    auto cleanup = [&] {
        ::close(fd);
        ::unlink(working.constData());
    };
    uint64_t altered = 0;
    try {
        PatchableFile out(fd);
        // The header block is written first; its text names the root once
        // it is known (the block is then rewritten in place).
        const QByteArray emptyHeader(kHeaderSize, '\0');
        // The zero block keeps the header's place so that records start at offset kHeaderSize; the
        // real header replaces it at the end.
        out.append(emptyHeader.constData(), kHeaderSize);
        NcduHandler handler(out);
        std::vector<char> readBuffer(1 << 16);
        rapidjson::FileReadStream stream(in, readBuffer.data(), readBuffer.size());
        rapidjson::Reader reader;
        // Iterative parsing keeps deep folder nesting off the call stack; StopWhenDone ends at the
        // close of the top array so trailing text is not read; NanAndInf lets such literals
        // through to Double.
        const rapidjson::ParseResult ok = reader.Parse<rapidjson::kParseIterativeFlag | rapidjson::kParseStopWhenDoneFlag
                                                      | rapidjson::kParseNanAndInfFlag>(stream, handler);
        if (!ok) {
            // When a handler method returned false, the parser's own code only says that parsing
            // was stopped, so the handler's reason is shown instead.
            const QString why = !handler.error.isEmpty()
                                    ? handler.error
                                    : QString::fromLatin1(rapidjson::GetParseError_En(ok.Code()));
            complain("from-ncdu", QStringLiteral("%1: not an ncdu export: %2 (at byte %3)")
                                      .arg(fromStdin ? QStringLiteral("standard input") : inPath, why)
                                      .arg(ok.Offset()));
            cleanup();
            return 1;
        }
        // The read stream treats a read error like the end of input, so a failed read is caught
        // here rather than by the parser.
        if (std::ferror(in)) {
            complain("from-ncdu", QStringLiteral("cannot read %1").arg(inPath));
            cleanup();
            return 1;
        }
        // The buffer is flushed before the header's pwrite; a header still in the buffer would
        // otherwise be overwritten by the zero bytes when the buffer went out later.
        out.flush();
        const QByteArray header = headerBlockBytes(QByteArray("Quarvin catalogue of ") + handler.rootName);
        // fsync makes sure the working file's content is on disk before it is repacked.
        if (::pwrite(fd, header.constData(), kHeaderSize, 0) != kHeaderSize || ::fsync(fd) != 0)
            throw StreamError(std::string("cannot write the working file: ") + std::strerror(errno));
        altered = handler.altered;
        repackListFile(QFile::decodeName(working), list, workingFileName(list));
    } catch (const std::exception &e) {
        complain("from-ncdu", QStringLiteral("%1: %2").arg(list, QString::fromLocal8Bit(e.what())));
        cleanup();
        return 1;
    }
    cleanup();
    // Altered names still leave a written list file, but the exit status is 1.
    if (altered) {
        complain("from-ncdu", QStringLiteral("%1 names were altered").arg(altered));
        return 1;
    }
    return 0;
}

}  // namespace quarvin::cli
