// kvtool locate, diff, to-ncdu and from-ncdu against real list files, and
// the ncdu exports against the real ncdu (and gdu).
#include "CodePage.h"
#include "RecordBuilder.h"
#include "TestSupport.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace quarvin;
using namespace testsupport;

namespace {

// A tree in a small notation: entries separated by spaces; "Name(...)" is a
// folder with its entries; after a name, ":N" gives the size, "#C" the
// comment, "+" the mark needed, "^" the read-only attribute, and last "@T"
// the modified text. "Name()" is an empty folder.
RecordNode parseEntries(const QByteArray &s, qsizetype &pos, bool top);

RecordNode parseEntry(const QByteArray &s, qsizetype &pos)
{
    QByteArray name;
    // A name can be empty when a special character comes first, such as "(b)", which gives a
    // nameless folder.
    while (pos < s.size() && !QByteArray(" ():@#+^").contains(s[pos]))
        name += s[pos++];
    RecordNode n = RecordNode::file(encodeCatalogueText(QString::fromUtf8(name)));
    for (;;) {
        if (pos >= s.size())
            break;
        const char c = s[pos];
        if (c == ':' || c == '@' || c == '#') {
            ++pos;
            // A time runs to the next space or parenthesis, '_' standing
            // for a space.
            const QByteArray stops = c == '@' ? QByteArray(" ()") : QByteArray(" ():@#+^");
            // For ':' and '#' the value stops at any special character, so "a:1#x" splits into a
            // size and a comment. For '@' only a space or parenthesis stops it, so
            // "13.02.2009_23:31:30" keeps its colons and becomes "13.02.2009 23:31:30".
            QByteArray value;
            for (; pos < s.size() && !stops.contains(s[pos]); ++pos)
                value += s[pos] == '_' && c == '@' ? ' ' : s[pos];
            if (c == ':')
                n.fields.size = value.toDouble();
            else if (c == '@')
                n.fields.modified = value;
            else
                n.fields.comment = encodeCatalogueText(QString::fromUtf8(value));
        } else if (c == '+') {
            ++pos;
            n.fields.mark = MarkNeeded;
        } else if (c == '^') {
            ++pos;
            n.fields.attributes |= AttrReadOnly;
        } else {
            break;
        }
    }
    // "X@1(a:1)" works because the '@' value stopped at the parenthesis.
    if (pos < s.size() && s[pos] == '(') {
        ++pos;
        RecordNode folder = parseEntries(s, pos, false);
        // The folder keeps every field read before the parenthesis, its name included, and only
        // its kind is forced to folder.
        folder.fields = n.fields;
        folder.fields.kind = 'D';
        return folder;
    }
    return n;
}

// Gathers sibling entries into a nameless folder until the matching ')'. At the top level a stray
// ')' is skipped and reading goes on, so unbalanced input never ends the tree early. Empty input
// gives a folder with no children.
RecordNode parseEntries(const QByteArray &s, qsizetype &pos, bool top)
{
    RecordNode folder = RecordNode::folder("");
    while (pos < s.size()) {
        if (s[pos] == ' ') {
            ++pos;
        } else if (s[pos] == ')') {
            ++pos;
            if (!top)
                break;
        } else {
            folder.children.push_back(parseEntry(s, pos));
        }
    }
    return folder;
}

// Builds a whole tree from the notation and gives the root its name, which parseEntries leaves
// empty.
RecordNode tree(const QByteArray &shape, const QByteArray &rootName = "C:\\")
{
    qsizetype pos = 0;
    RecordNode root = parseEntries(shape, pos, true);
    root.fields.name = rootName;
    return root;
}

// Returns the path so a test can write a list and keep its name in one step.
QString writeList(const QString &path, const QByteArray &shape)
{
    writeListFile(path, catalogueStream("h", tree(shape)));
    return path;
}

QStringList lines(const QByteArray &text)
{
    // Drops only the empty piece after a final newline: "a\n" gives ["a"], and "" gives an empty
    // list.
    QStringList out = QString::fromUtf8(text).split('\n');
    if (!out.isEmpty() && out.last().isEmpty())
        out.removeLast();
    return out;
}

// Name -> (size, mtime, is folder) of every entry of an ncdu export, by
// path below the root; the root's own name under "".
struct NcduEntry {
    // Stays -1 for folders, because collectNcdu reads asize only for files.
    qint64 asize = -1;
    qint64 mtime = -1;
    bool folder = false;
    bool operator==(const NcduEntry &o) const { return asize == o.asize && mtime == o.mtime && folder == o.folder; }
};

// Walks one directory array of an ncdu export. Element 0 is the directory's own object and is
// skipped here. Each later element is either a file object or a nested array for a subfolder,
// whose own object is its element 0. Paths are joined with '/' below the starting path.
void collectNcdu(const QJsonArray &dir, const QString &path, QMap<QString, NcduEntry> &out)
{
    for (qsizetype i = 1; i < dir.size(); ++i) {
        const bool folder = dir[i].isArray();
        const QJsonObject o = folder ? dir[i].toArray()[0].toObject() : dir[i].toObject();
        const QString p = path.isEmpty() ? o["name"].toString() : path + '/' + o["name"].toString();
        NcduEntry e;
        e.folder = folder;
        // A file without asize counts as 0, not -1.
        e.asize = folder ? -1 : o["asize"].toInteger(0);
        // ncdu writes 0 for a time it was not given.
        e.mtime = o["mtime"].toInteger(0) > 0 ? o["mtime"].toInteger() : -1;
        out.insert(p, e);
        if (folder)
            collectNcdu(dir[i].toArray(), p, out);
    }
}

// One line per entry: path, size, time, kind, for readable comparisons.
QStringList describe(const QMap<QString, NcduEntry> &entries)
{
    // QMap iterates in key order, so two exports describe alike whatever order their entries stood
    // in.
    QStringList out;
    for (auto it = entries.begin(); it != entries.end(); ++it)
        out += QStringLiteral("%1 %2 %3 %4").arg(it.key()).arg(it->asize).arg(it->mtime).arg(it->folder ? "D" : "F");
    return out;
}

// An ncdu export is a top-level array: two version numbers, a metadata object, then the root
// directory array. Text that is not JSON, or has fewer than four elements, gives an empty map.
QMap<QString, NcduEntry> readNcdu(const QByteArray &json, QString *rootName = nullptr)
{
    const QJsonArray top = QJsonDocument::fromJson(json).array();
    QMap<QString, NcduEntry> out;
    if (top.size() < 4)
        return out;
    if (rootName)
        *rootName = top[3].toArray()[0].toObject()["name"].toString();
    collectNcdu(top[3].toArray(), QString(), out);
    return out;
}

// With -h a symbolic link gets the time itself instead of its target. The result is true only when
// touch exits 0.
bool touch(const QString &path, const char *when)
{
    return run("touch", {"-h", "-d", when, path}).exitCode == 0;
}

}  // namespace

// All test functions share one temporary folder that is removed with the object. Rows of a
// data-driven test reuse the same file names and overwrite them.
class TestCatalogueTools : public QObject {
    Q_OBJECT
    QTemporaryDir tmp;

private slots:
    // Each row gives two trees in the notation of tree() and the expected diff output. Lines are
    // "+\tpath" for an added entry, "-\tpath" for a removed one, and "~\tpath" followed by "field:
    // old -> new" pieces for a changed one.
    void diff_data()
    {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QByteArray>("after");
        QTest::addColumn<QByteArray>("expected");  // '|' stands for a newline

        QTest::newRow("same") << QByteArray("a:1 X(b c)") << QByteArray("a:1 X(b c)") << QByteArray();
        QTest::newRow("both empty") << QByteArray() << QByteArray() << QByteArray();
        QTest::newRow("old empty") << QByteArray() << QByteArray("a X(b)") << QByteArray("+\ta|+\tX|+\tX\\b|");
        QTest::newRow("new empty") << QByteArray("a X(b)") << QByteArray() << QByteArray("-\ta|-\tX|-\tX\\b|");
        QTest::newRow("added inside a folder") << QByteArray("X(a)") << QByteArray("X(a b)") << QByteArray("+\tX\\b|");
        QTest::newRow("removed folder") << QByteArray("X(a Y(b)) c") << QByteArray("c")
                                        << QByteArray("-\tX|-\tX\\a|-\tX\\Y|-\tX\\Y\\b|");
        QTest::newRow("size") << QByteArray("a:1") << QByteArray("a:2048") << QByteArray("~\ta\tsize: 1 -> 2048|");
        // The changed fields appear in the order modified, attributes, comment, mark. "----"
        // stands for an empty value, and R for the read-only attribute.
        QTest::newRow("every field")
            << QByteArray("a:5#old@01.01.2020") << QByteArray("a:5#new+^@02.01.2020")
            << QByteArray("~\ta\tmodified: 01.01.2020 -> 02.01.2020\tattributes: ---- -> R\tcomment: old -> new\t"
                          "mark: none -> needed|");
        QTest::newRow("comment cleared") << QByteArray("a#x") << QByteArray("a") << QByteArray("~\ta\tcomment: x -> ----|");
        QTest::newRow("folder's own field") << QByteArray("X@1(a:1)") << QByteArray("X@2(a:2)")
                                            << QByteArray("~\tX\tmodified: 1 -> 2|~\tX\\a\tsize: 1 -> 2|");
        QTest::newRow("renamed") << QByteArray("a b") << QByteArray("a c") << QByteArray("+\tc|-\tb|");
        QTest::newRow("removals where they stood") << QByteArray("x b c") << QByteArray("c y")
                                                   << QByteArray("-\tx|-\tb|+\ty|");
        // Order alone is no difference, so the output is empty.
        QTest::newRow("reordered") << QByteArray("a b c") << QByteArray("c b a") << QByteArray();
        // Entries of the same name are paired in order: a:1 with a:1 and a:2 with a:3, so only the
        // second pair differs.
        QTest::newRow("duplicates in order") << QByteArray("a:1 a:2") << QByteArray("a:1 a:3")
                                             << QByteArray("~\ta\tsize: 2 -> 3|");
        QTest::newRow("duplicate removed") << QByteArray("a:1 a:2") << QByteArray("a:1") << QByteArray("-\ta|");
        // A change of kind is reported as an addition and a removal, not as a changed field.
        QTest::newRow("file became folder") << QByteArray("a") << QByteArray("a(b)")
                                            << QByteArray("+\ta|+\ta\\b|-\ta|");
        QTest::newRow("names compared exactly") << QByteArray("A") << QByteArray("a") << QByteArray("+\ta|-\tA|");
    }
    // diff must exit 0 when there is no output and 1 otherwise, and write nothing to stderr.
    // replace() edits expected in place, which does not change whether it is empty.
    void diff()
    {
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, after);
        QFETCH(QByteArray, expected);
        const QString a = writeList(tmp.path() + "/old.kv", before);
        const QString b = writeList(tmp.path() + "/new.kv", after);
        const RunResult r = kvtool({"diff", a, b});
        QCOMPARE(r.err, QByteArray());
        QCOMPARE(r.out, expected.replace('|', '\n'));
        QCOMPARE(r.exitCode, expected.isEmpty() ? 0 : 1);
    }

    // Each kind of trouble exits 2: a file that is not a list, a missing file, or a missing second
    // argument. The message names the file that failed.
    void diffTrouble()
    {
        const QString a = writeList(tmp.path() + "/t.kv", "a");
        writeAll(tmp.path() + "/junk.kv", "not a list");
        RunResult r = kvtool({"diff", a, tmp.path() + "/junk.kv"});
        QCOMPARE(r.exitCode, 2);
        QVERIFY(r.err.startsWith("kvtool: diff: " + tmp.path().toUtf8() + "/junk.kv: "));
        QCOMPARE(kvtool({"diff", a, tmp.path() + "/missing.kv"}).exitCode, 2);
        QCOMPARE(kvtool({"diff", a}).exitCode, 2);
    }

    void locate()
    {
        const QString one = writeList(tmp.path() + "/one.kv", "Docs(report.txt notes) REPORTS(x) a.txt");
        writeAll(tmp.path() + "/broken.kv", "PK\x03\x04 cut short");
        const QString three = writeList(tmp.path() + "/three.kv", "b.txt Old(Reports(y:3000#c@01.02.2003))");
        const QString empty = writeList(tmp.path() + "/empty.kv", "");
        // One unreadable list makes the exit code 1, but the others are still searched. The empty
        // list counts as searched, which gives "1 of 4".
        const RunResult r = kvtool({"locate", "*report", one, tmp.path() + "/broken.kv", three, empty});
        QCOMPARE(r.exitCode, 1);
        // Lists in the order given, entries in the order they stand.
        QCOMPARE(lines(r.out), QStringList({
                                   one + "\tDocs\\report.txt\t0\t----\t----\t----\t----",
                                   one + "\tREPORTS\t0\t----\t----\t----\t----",
                                   three + "\tOld\\Reports\t0\t----\t----\t----\t----",
                               }));
        const QStringList err = lines(r.err);
        QCOMPARE(err.size(), 2);
        QVERIFY(err[0].startsWith("kvtool: locate: cannot open " + tmp.path() + "/broken.kv"));
        QCOMPARE(err[1], QString("kvtool: locate: 1 of 4 list files could not be searched"));

        // The rows are those find prints for each list.
        for (const QString &list : {one, three}) {
            QStringList found = lines(kvtool({"find", list, "ePo"}).out);
            QStringList located;
            for (const QString &line : lines(kvtool({"locate", "ePo", list}).out))
                located += line.section('\t', 1);
            found.sort();
            located.sort();
            QCOMPARE(located, found);
        }
        // The row shows the stored size 3000 as 3, and the comment c in the last column.
        const RunResult sizes = kvtool({"locate", "y", three});
        QCOMPARE(sizes.out, (three + "\tOld\\Reports\\y\t3\t----\t01.02.2003\t----\tc\n").toUtf8());
        QCOMPARE(sizes.exitCode, 0);
        // No match in any list gives empty output.
        QCOMPARE(kvtool({"locate", "nothing", one, three}).out, QByteArray());
        // A pattern with a character outside ASCII still exits 0.
        QCOMPARE(kvtool({"locate", "☃", one}).exitCode, 0);
    }

    // locate reads the list as a stream: with a file-size limit of zero no
    // file can be written, which stops every open that unpacks (find shows
    // the limit bites) but not locate.
    void locateWritesNoFile()
    {
        const QString list = writeList(tmp.path() + "/nofile.kv", "Docs(report.txt) b.txt");
        const auto limited = [](const QStringList &args) {
            // sh runs ulimit and then execs kvtool, so the limit also holds for kvtool. The tool
            // path becomes $0 and the test's arguments are passed on unchanged.
            return run("sh", QStringList{"-c", "ulimit -f 0; exec \"$0\" \"$@\"", KVTOOL_PATH} + args);
        };
        const RunResult found = limited({"find", list, "report"});
        // On failure the message shows what find printed.
        QVERIFY2(found.exitCode != 0, found.out.constData());
        const RunResult located = limited({"locate", "report", list});
        QCOMPARE(located.exitCode, 0);
        QCOMPARE(located.out, (list + "\tDocs\\report.txt\t0\t----\t----\t----\t----\n").toUtf8());
    }

    // A real folder scanned by ncdu and imported matches kvtool make of it.
    void ncduImportMatchesMake()
    {
        const QString dir = tmp.path() + "/real";
        QVERIFY(QDir().mkpath(dir + "/Sub/Deeper"));
        QVERIFY(QDir().mkpath(dir + "/Empty"));
        QVERIFY(writeAll(dir + "/a.txt", QByteArray(1234, 'a')));
        QVERIFY(writeAll(dir + "/.hidden", "h"));
        QVERIFY(writeAll(dir + "/Отчёт.doc", QByteArray(70000, 'x')));
        QVERIFY(writeAll(dir + "/Sub/Deeper/b", ""));
        QVERIFY(writeAll(dir + "/ro", "r"));
        QVERIFY(::chmod(QFile::encodeName(dir + "/ro").constData(), 0444) == 0);
        QVERIFY(QFile::link("a.txt", dir + "/link"));
        // The empty string stands for the scanned folder itself. Every entry gets the same time,
        // so make and the ncdu scan see identical modified times.
        for (const char *p : {"/a.txt", "/.hidden", "/Отчёт.doc", "/Sub/Deeper/b", "/ro", "/link", "/Sub/Deeper",
                              "/Sub", "/Empty", ""})
            QVERIFY(touch(dir + p, "2009-02-13 23:31:30"));

        const QString json = tmp.path() + "/real.json";
        // ncdu's -e adds extended information such as modification times, and -o writes the export
        // to a file.
        QCOMPARE(run("ncdu", {"-e", "-o", json, dir}).exitCode, 0);
        const QString imported = tmp.path() + "/imported.kv";
        const QString made = tmp.path() + "/made.kv";
        RunResult r = kvtool({"from-ncdu", json, imported});
        QCOMPARE(r.err, QByteArray());
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(kvtool({"make", dir, made}).exitCode, 0);
        // Only the created times differ: an ncdu export has none.
        r = kvtool({"diff", made, imported});
        QCOMPARE(r.exitCode, 1);
        const QStringList changes = lines(r.out);
        // Nine entries: a.txt, .hidden, Отчёт.doc, ro, link, Empty, Sub, Sub/Deeper and
        // Sub/Deeper/b.
        QCOMPARE(changes.size(), 9);  // every entry below the root
        for (const QString &line : changes) {
            QVERIFY2(line.startsWith("~\t"), qPrintable(line));
            // The third column's first word must be "created:" and there must be no fourth column,
            // so each line changes only that one field.
            QCOMPARE(line.section('\t', 2).section(' ', 0, 0), QString("created:"));
            QVERIFY2(line.section('\t', 3).isEmpty(), qPrintable(line));
        }
        QCOMPARE(kvtool({"info", imported}).out, kvtool({"info", made}).out);

        // From standard input: the same list.
        QProcess p;
        // Passing "-" as the input makes from-ncdu read standard input. Its list must not differ
        // from the one read from the file.
        p.setStandardInputFile(json);
        p.start(KVTOOL_PATH, {"from-ncdu", "-", tmp.path() + "/stdin.kv"});
        QVERIFY(p.waitForFinished());
        QCOMPARE(p.exitCode(), 0);
        QCOMPARE(kvtool({"diff", imported, tmp.path() + "/stdin.kv"}).exitCode, 0);
    }

    // The export of a list is read back by the real ncdu (and gdu).
    void ncduReadsExport()
    {
        const QString list = tmp.path() + "/export.kv";
        // The tree holds a time with '_' for a space, a dot name, a read-only file whose modified
        // text is no time, an empty folder, and a name with a quote and a backslash that JSON must
        // escape.
        writeList(list, "a.txt:1234@13.02.2009_23:31:30 Папка(.b:70000@01.01.2001_00:00:00 Deep(c:5^@yesterday)) "
                        "Empty() odd\"name\\");
        const QString json = tmp.path() + "/export.json";
        RunResult r = kvtool({"to-ncdu", list, json});
        QCOMPARE(r.exitCode, 0);
        QString rootName;
        const QMap<QString, NcduEntry> ours = readNcdu(readAll(json), &rootName);
        QCOMPARE(rootName, QString("C:\\"));
        // QMap key order puts upper-case ASCII before lower case, and Cyrillic after both.
        QCOMPARE(ours.keys(), QStringList({"Empty", "a.txt", "odd\"name\\", "Папка", "Папка/.b", "Папка/Deep",
                                           "Папка/Deep/c"}));
        QCOMPARE(ours["a.txt"].asize, 1234);
        QCOMPARE(ours["Папка/.b"].asize, 70000);
        QVERIFY(ours["Папка/Deep"].folder);
        // The expected number is the modified text read as local time.
        QCOMPARE(ours["a.txt"].mtime, QDateTime(QDate(2009, 2, 13), QTime(23, 31, 30)).toSecsSinceEpoch());
        QCOMPARE(ours["Папка/.b"].mtime, QDateTime(QDate(2001, 1, 1), QTime(0, 0)).toSecsSinceEpoch());
        QCOMPARE(ours["Папка/Deep/c"].mtime, -1);  // "yesterday" is no time text

        // ncdu imports it and exports the same tree again.
        const QString again = tmp.path() + "/again.json";
        // ncdu's -f reads the export back in, and -o writes what it read to a new file.
        r = run("ncdu", {"-e", "-f", json, "-o", again});
        QCOMPARE(r.exitCode, 0);
        QString theirRoot;
        QCOMPARE(describe(readNcdu(readAll(again), &theirRoot)), describe(ours));
        QCOMPARE(theirRoot, rootName);

        // Standard output, and back into a list: the same entries.
        r = kvtool({"to-ncdu", list, "-"});
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(describe(readNcdu(r.out)), describe(ours));
        QVERIFY(writeAll(tmp.path() + "/piped.json", r.out));
        QCOMPARE(kvtool({"from-ncdu", tmp.path() + "/piped.json", tmp.path() + "/back.kv"}).exitCode, 0);
        r = kvtool({"diff", list, tmp.path() + "/back.kv"});
        // Modified texts become times and back, the read-only attribute a
        // mode and back; a text that is no time is lost, and a dot name
        // comes back hidden.
        QCOMPARE(r.out, QByteArray("~\tПапка\\.b\tattributes: ---- -> H\n"
                                   "~\tПапка\\Deep\\c\tmodified: yesterday -> ----\n"));

        // A list cut short inside its records leaves an earlier export as
        // it was.
        const QByteArray stream = catalogueStream("h", tree("a b c X(d e)"));
        // The last 700 bytes are cut from a valid stream, so the file ends inside its records.
        writeListFile(tmp.path() + "/cut.kv", stream.left(stream.size() - 700));
        const QByteArray before = readAll(json);
        QCOMPARE(kvtool({"to-ncdu", tmp.path() + "/cut.kv", json}).exitCode, 1);
        QCOMPARE(readAll(json), before);

        // gdu is optional, and the check runs only when it is on the path.
        if (!QStandardPaths::findExecutable("gdu").isEmpty()) {
            r = run("gdu", {"--non-interactive", "--no-progress", "--show-apparent-size", "--input-file", json});
            QVERIFY2(r.exitCode == 0, r.err.constData());
            QVERIFY2(r.out.contains("Папка"), r.out.constData());
        }
    }

    void ncduImportReportsNames_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QByteArray>("err");
        // An export header: format version 1.2 and a metadata object.
        const QByteArray head = "[1,2,{\"progname\":\"ncdu\",\"progver\":\"1.18\",\"timestamp\":1},\n";
        // A name the list cannot hold is written with '?' in place of the character. The exit code
        // is 1 and a count follows, but the list is still written.
        QTest::newRow("lacking characters")
            << head + "[{\"name\":\"/r\"},{\"name\":\"☃ snow\",\"asize\":3},[{\"name\":\"d\"},{\"name\":\"ok\"}]]]"
            << 1 << QByteArray("kvtool: from-ncdu: ☃ snow: the name holds characters a list file cannot store; "
                               "written as '? snow'\nkvtool: from-ncdu: 1 names were altered\n");
        // In the remaining rows only the message prefix is fixed, and no list may be written.
        QTest::newRow("not an export") << QByteArray("{\"a\":1}") << 1 << QByteArray("kvtool: from-ncdu: ");
        QTest::newRow("cut short") << head + "[{\"name\":\"/r\"},{\"name\":\"a\"" << 1 << QByteArray("kvtool: from-ncdu: ");
        // A major version other than 1 is refused.
        QTest::newRow("version 2") << QByteArray("[2,0,{},[{\"name\":\"/r\"}]]") << 1
                                   << QByteArray("kvtool: from-ncdu: ");
    }
    void ncduImportReportsNames()
    {
        QFETCH(QByteArray, json);
        QFETCH(int, exitCode);
        QFETCH(QByteArray, err);
        const QString in = tmp.path() + "/names.json";
        const QString out = tmp.path() + "/names.kv";
        // Removing a list left by an earlier row makes the existence check below speak only for
        // this row.
        QFile::remove(out);
        QVERIFY(writeAll(in, json));
        const RunResult r = kvtool({"from-ncdu", in, out});
        QCOMPARE(r.exitCode, exitCode);
        QVERIFY2(r.err.startsWith(err), r.err.constData());
        // Exact equality means only the renaming warnings were printed, which is the case where
        // the list exists.
        if (r.err == err) {  // the list is still written
            // The joined text up to its first tab is the first listed entry's name, so d must come
            // first.
            QCOMPARE(lines(kvtool({"ls", out}).out).join('|').section('\t', 0, 0), QString("d"));
            QVERIFY(kvtool({"ls", out}).out.contains("? snow\t1\t"));
        } else {
            QVERIFY(!QFile::exists(out));
        }
        // No working file is left beside the list.
        QCOMPARE(QDir(tmp.path()).entryList({".*tmp*", "*tmp*"}, QDir::Files | QDir::Hidden), QStringList());
    }
};

// QTEST_GUILESS_MAIN runs the tests with a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestCatalogueTools)
#include "tst_catalogue_tools.moc"
