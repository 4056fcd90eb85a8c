// kvtool as a command-line program: help, version, usage errors, "-" for
// standard output, failed writes to standard output, control characters on
// a terminal, and what kvtool make reports.
#include "CodePage.h"
#include "RecordBuilder.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace quarvin;
using namespace testsupport;

namespace {

// Runs kvtool with standard output going to `path` (as "> path" does).
RunResult kvtoolInto(const QString &path, const QStringList &args)
{
    // Standard output goes straight to the file, so kvtool's own writes meet that file's errors.
    // Standard error still comes through the pipe and is read after the process ends.
    QProcess p;
    p.setStandardOutputFile(path);
    p.start(KVTOOL_PATH, args);
    RunResult r;
    // On a timeout the default RunResult is returned unchanged, with nothing read from the
    // process.
    if (!p.waitForFinished(60000))
        return r;
    // A crash or kill becomes -1, so it can never match an expected exit code such as 0, 1 or 2.
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.err = p.readAllStandardError();
    return r;
}

// Runs kvtool on a terminal (a pseudo-terminal made by script(1)) and
// returns what the terminal received.
QByteArray kvtoolOnTerminal(const QStringList &args)
{
    // script(1) hands this string to a shell, so each part is wrapped in single quotes. The path
    // and each argument then reach kvtool as single words, even when they hold spaces or tabs.
    QString command = QStringLiteral("'%1'").arg(KVTOOL_PATH);
    for (const QString &a : args)
        command += QStringLiteral(" '%1'").arg(a);
    // -q silences script's own start and end messages, and -e makes script exit with kvtool's
    // code. -c runs the command, and /dev/null throws away the typescript file. What the
    // pseudo-terminal showed comes back on script's standard output.
    const RunResult r = run("script", {"-qec", command, "/dev/null"});
    return r.out;
}

// The node is a folder when asked or when it has children, and otherwise a file of size 10. Its
// UTF-8 name is first passed through encodeCatalogueText.
RecordNode node(const QByteArray &utf8Name, std::vector<RecordNode> children = {}, bool folder = false)
{
    RecordNode n = folder || !children.empty() ? RecordNode::folder(encodeCatalogueText(QString::fromUtf8(utf8Name)),
                                                                     std::move(children))
                                               : RecordNode::file(encodeCatalogueText(QString::fromUtf8(utf8Name)), 10);
    return n;
}

// Formats a time in local time as day.month.year hours:minutes:seconds, the form makeReports
// expects in the created column of kvtool ls.
QByteArray timeText(time_t t)
{
    struct tm tm {};
    localtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%d.%m.%Y %H:%M:%S", &tm);
    return buf;
}

}  // namespace

class TestKvtool : public QObject {
    Q_OBJECT
    QTemporaryDir tmp;
    QString list;      // a small list
    QString hostile;   // names and comments holding terminal control sequences

private slots:
    void initTestCase()
    {
        list = tmp.path() + "/l.kv";
        RecordNode root = RecordNode::folder("C:\\", {node("Docs", {node("a.txt")}), node("b.txt")});
        writeListFile(list, catalogueStream("h", root));

        hostile = tmp.path() + "/hostile.kv";
        // The hostile names skip encodeCatalogueText, so the escape and bell bytes are stored in
        // the blocks exactly as written here.
        RecordNode title = RecordNode::file("\x1b]0;pwned\x07title.txt", 10);
        title.fields.comment = "\x1b[31mred\x1b[0m";
        // The file name "x\ty" holds a tab, which on a terminal must not pass for a column
        // separator.
        RecordNode red = RecordNode::folder("\x1b[31mRed", {RecordNode::file("x\ty", 1)});
        writeListFile(hostile, catalogueStream("h", RecordNode::folder("C:\\", {red, title})));
    }

    void conventions_data()
    {
        QTest::addColumn<QStringList>("args");  // "LIST" stands for the small list
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QByteArray>("out");    // what stdout starts with
        QTest::addColumn<QByteArray>("err");    // stderr, exactly

        // Usage errors exit 2 and leave standard output empty. Help and normal output exit 0 and
        // write nothing to standard error.
        QTest::newRow("no arguments") << QStringList() << 2 << QByteArray()
                                      << QByteArray("usage: kvtool COMMAND [ARGUMENTS]\nTry 'kvtool --help' for the commands.\n");
        // All three spellings must print the same overview.
        for (const char *help : {"--help", "-h", "help"})
            QTest::newRow(help) << QStringList{help} << 0 << QByteArray("Usage: kvtool COMMAND [ARGUMENTS]\n") << QByteArray();
        QTest::newRow("help diff") << QStringList{"help", "diff"} << 0 << QByteArray("Usage: kvtool diff OLD NEW\n")
                                   << QByteArray();
        QTest::newRow("locate --help") << QStringList{"locate", "--help"} << 0
                                       << QByteArray("Usage: kvtool locate MASK LIST...\n") << QByteArray();
        // Only the start of the print usage line is fixed here.
        QTest::newRow("print -h") << QStringList{"print", "-h"} << 0 << QByteArray("Usage: kvtool print ") << QByteArray();
        QTest::newRow("--version") << QStringList{"--version"} << 0 << QByteArray("kvtool 1.0\n") << QByteArray();
        QTest::newRow("help for nothing") << QStringList{"help", "nothing"} << 2 << QByteArray()
                                          << QByteArray("kvtool: help: unknown command 'nothing'\n");
        QTest::newRow("unknown command") << QStringList{"frobnicate"} << 2 << QByteArray()
                                         << QByteArray("kvtool: unknown command 'frobnicate' (try 'kvtool --help')\n");
        QTest::newRow("unknown option") << QStringList{"--frob"} << 2 << QByteArray()
                                        << QByteArray("kvtool: unknown option '--frob' (try 'kvtool --help')\n");
        // LIST is replaced with the small list's path before kvtool runs.
        QTest::newRow("unknown action") << QStringList{"mark", "LIST", "maybe", "a"} << 2 << QByteArray()
                                        << QByteArray("kvtool: mark: unknown action 'maybe' (needed, not-needed, clear)\n");
        QTest::newRow("records not a number") << QStringList{"gen", "x.kv", "--records", "many"} << 2 << QByteArray()
                                              << QByteArray("kvtool: gen: --records needs a number\n");
        QTest::newRow("records missing") << QStringList{"gen", "x.kv"} << 2 << QByteArray()
                                         << QByteArray("kvtool: gen: --records N is needed\n");
        QTest::newRow("value missing") << QStringList{"gen", "x.kv", "--records"} << 2 << QByteArray()
                                       << QByteArray("kvtool: gen: missing value after '--records'\n");
        QTest::newRow("too few") << QStringList{"ls"} << 2 << QByteArray()
                                 << QByteArray("kvtool: ls: missing arguments (usage: kvtool ls LIST [FOLDER])\n");
        QTest::newRow("too many") << QStringList{"diff", "a", "b", "c"} << 2 << QByteArray()
                                  << QByteArray("kvtool: diff: too many arguments (usage: kvtool diff OLD NEW)\n");
        QTest::newRow("option unknown to the command") << QStringList{"ls", "--lines", "LIST"} << 2 << QByteArray()
                                                       << QByteArray("kvtool: ls: unknown option 'lines'\n");
        QTest::newRow("print needs a form") << QStringList{"print", "LIST"} << 2 << QByteArray()
                                            << QByteArray("kvtool: print: give either --lines or --pdf OUT.pdf\n");
        QTest::newRow("empty mask") << QStringList{"find", "LIST", ""} << 2 << QByteArray()
                                    << QByteArray("kvtool: find: the mask is empty\n");
        // make refuses "-" as its output, while export and to-ncdu in the rows below accept it.
        QTest::newRow("list to stdout") << QStringList{"make", ".", "-"} << 2 << QByteArray()
                                        << QByteArray("kvtool: make: a list file cannot be written to standard output\n");
        // export to "-" writes lines ending in CRLF to standard output, as the expected start
        // shows.
        QTest::newRow("export -") << QStringList{"export", "LIST", "-"} << 0 << QByteArray("\r\nDocs\\a.txt\r\n\r\nb.txt\r\n")
                                  << QByteArray();
        QTest::newRow("to-ncdu -") << QStringList{"to-ncdu", "LIST", "-"} << 0 << QByteArray("[1,0,{\"progname\":\"kvtool\"")
                                   << QByteArray();
        // After "--", "-x" is read as the mask, not as an option. An empty expected start matches
        // any output, so this row only requires exit 0 and an empty standard error.
        QTest::newRow("options after --") << QStringList{"find", "LIST", "--", "-x"} << 0 << QByteArray() << QByteArray();
        QTest::newRow("old form still works") << QStringList{"print", "LIST", "--lines"} << 0
                                              << QByteArray("Docs\\a.txt\nb.txt\n") << QByteArray();
    }
    void conventions()
    {
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        QFETCH(QByteArray, out);
        QFETCH(QByteArray, err);
        // The anchored pattern replaces only an argument that is exactly LIST.
        args.replaceInStrings(QRegularExpression("^LIST$"), list);
        const RunResult r = kvtool(args);
        QCOMPARE(r.err, err);
        QCOMPARE(r.exitCode, exitCode);
        // out is only a prefix, and an empty prefix matches anything. The next check therefore
        // requires an empty standard output for the usage-error rows.
        QVERIFY2(r.out.startsWith(out), r.out.constData());
        if (out.isEmpty() && exitCode == 2)
            QCOMPARE(r.out, QByteArray());
    }

    void pdfToStandardOutput()
    {
        // "-" as the PDF output sends the document to standard output. The checks then look for
        // the PDF signature at the start and the trailer at the end.
        const RunResult r = kvtool({"print", list, "--pdf", "-"});
        // A build without printing says so on standard error, and the test is skipped instead of
        // failed.
        if (r.err.contains("without printing"))
            QSKIP("this kvtool was built without printing");
        QCOMPARE(r.exitCode, 0);
        QVERIFY(r.out.startsWith("%PDF-"));
        QVERIFY(r.out.trimmed().endsWith("%%EOF"));
    }

    // Every command's help names its arguments; the overview names every
    // command.
    void helpCoversEveryCommand()
    {
        const QByteArray overview = kvtool({"--help"}).out;
        for (const char *c : {"info", "ls", "find", "locate", "diff", "export", "print", "mark", "comment", "make",
                              "to-ncdu", "from-ncdu", "gen"}) {
            // Each command must appear on its own line, indented by two spaces and followed by a
            // space. A name that only appears inside another word does not count.
            QVERIFY2(overview.contains(QByteArray("\n  ") + c + ' '), c);
            const RunResult r = kvtool({"help", c});
            QCOMPARE(r.exitCode, 0);
            QVERIFY(r.out.startsWith(QByteArray("Usage: kvtool ") + c + ' '));
        }
    }

    void failedWritesToStandardOutput_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        QTest::newRow("info") << QStringList{"info", "LIST"} << 1;
        QTest::newRow("ls") << QStringList{"ls", "LIST"} << 1;
        QTest::newRow("find") << QStringList{"find", "LIST", "t"} << 1;
        QTest::newRow("print --lines") << QStringList{"print", "LIST", "--lines"} << 1;
        QTest::newRow("locate") << QStringList{"locate", "t", "LIST"} << 1;
        // Unlike the other rows, diff of these two different lists is expected to exit 2.
        QTest::newRow("diff") << QStringList{"diff", "HOSTILE", "LIST"} << 2;
        QTest::newRow("export -") << QStringList{"export", "LIST", "-"} << 1;
        QTest::newRow("to-ncdu -") << QStringList{"to-ncdu", "LIST", "-"} << 1;
        // Even the help text must notice that its write failed.
        QTest::newRow("help") << QStringList{"--help"} << 1;
    }
    void failedWritesToStandardOutput()
    {
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        args.replaceInStrings(QRegularExpression("^LIST$"), list);
        args.replaceInStrings(QRegularExpression("^HOSTILE$"), hostile);
        // Every write to /dev/full fails with ENOSPC. Each command must notice the failed write to
        // standard output, report the system's error text on standard error and exit with the
        // expected code.
        const RunResult r = kvtoolInto("/dev/full", args);
        QCOMPARE(r.exitCode, exitCode);
        QVERIFY2(r.err.contains("No space left on device"), r.err.constData());
    }

    void controlCharactersOnATerminal_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QByteArray>("shown");  // on the terminal
        QTest::addColumn<QByteArray>("piped");  // exact
        // On a terminal, the escape and bell bytes inside names and the tab inside "x\ty" are
        // shown as '?', while the tabs between columns stay. Piped output keeps every byte as
        // stored.
        QTest::newRow("ls") << QStringList{"ls", "HOSTILE"} << QByteArray("?]0;pwned?title.txt\t1\t----\t----\t----\t?[31mred?[0m")
                            << QByteArray("\x1b]0;pwned\x07title.txt\t1\t----\t----\t----\t\x1b[31mred\x1b[0m");
        QTest::newRow("find") << QStringList{"find", "HOSTILE", "x"} << QByteArray("?[31mRed\\x?y\t")
                              << QByteArray("\x1b[31mRed\\x\ty\t");
        QTest::newRow("locate") << QStringList{"locate", "title", "HOSTILE"} << QByteArray("\t?]0;pwned?title.txt\t")
                                << QByteArray("\t\x1b]0;pwned\x07title.txt\t");
        QTest::newRow("print --lines") << QStringList{"print", "HOSTILE", "--lines"} << QByteArray("?[31mRed\\x?y")
                                       << QByteArray("\x1b[31mRed\\x\ty");
        QTest::newRow("diff") << QStringList{"diff", "LIST", "HOSTILE"} << QByteArray("+\t?[31mRed\\x?y")
                              << QByteArray("+\t\x1b[31mRed\\x\ty");
    }
    void controlCharactersOnATerminal()
    {
        QFETCH(QStringList, args);
        QFETCH(QByteArray, shown);
        QFETCH(QByteArray, piped);
        args.replaceInStrings(QRegularExpression("^LIST$"), list);
        args.replaceInStrings(QRegularExpression("^HOSTILE$"), hostile);
        // The same arguments run twice: once on a pseudo-terminal and once through a pipe via
        // kvtool().
        const QByteArray terminal = kvtoolOnTerminal(args);
        QVERIFY2(terminal.contains(shown), terminal.constData());
        // Apart from the expected row, no escape or bell byte may reach the terminal anywhere in
        // the output.
        QVERIFY2(!terminal.contains('\x1b') && !terminal.contains('\x07'), terminal.constData());
        const QByteArray out = kvtool(args).out;
        QVERIFY2(out.contains(piped), out.constData());
    }

    // kvtool make reports what it cannot keep, still writes the list and
    // exits 1; the created time is the file's birth time where there is one.
    void makeReports()
    {
        const QString dir = tmp.path() + "/scan";
        QVERIFY(QDir().mkpath(dir + "/closed"));
        // closed holds a file, so once closed is made unreadable there is an entry kvtool cannot
        // list.
        QVERIFY(writeAll(dir + "/closed/inside", "x"));
        // The snowman has no code page 1251 equivalent, so this name must be stored altered.
        QVERIFY(writeAll(dir + "/☃ snow.txt", "s"));
        QVERIFY(writeAll(dir + "/plain.txt", "p"));
        // Puts the modification time far in the past while the birth time stays at creation. This
        // lets the created column be told apart from the modification time.
        QCOMPARE(run("touch", {"-d", "2001-01-01 12:00:00", dir + "/plain.txt"}).exitCode, 0);
        // Mode 0 makes closed unreadable to anyone but root.
        QVERIFY(::chmod(QFile::encodeName(dir + "/closed").constData(), 0) == 0);
        // Root reads every folder: scan as nobody, into a folder nobody may
        // write to.
        QVERIFY(::chmod(QFile::encodeName(tmp.path()).constData(), 0755) == 0);
        const QString outDir = tmp.path() + "/made";
        QVERIFY(QDir().mkpath(outDir));
        // Mode 0777 lets the unprivileged user write the list here.
        QVERIFY(::chmod(QFile::encodeName(outDir).constData(), 0777) == 0);
        const QString made = outDir + "/scan.kv";
        const QStringList args{"make", dir, made};
        // As root, setpriv drops to user nobody and group nogroup with no supplementary groups, so
        // the permission checks apply during the scan.
        const RunResult r = geteuid() == 0 ? run("setpriv", QStringList{"--reuid=nobody", "--regid=nogroup", "--clear-groups",
                                                                        KVTOOL_PATH} + args)
                                           : kvtool(args);
        ::chmod(QFile::encodeName(dir + "/closed").constData(), 0755);
        // Exit 1 means problems were reported but the list was still written, which the ls below
        // reads.
        QCOMPARE(r.exitCode, 1);
        const QStringList err = QString::fromUtf8(r.err).split('\n', Qt::SkipEmptyParts);
        // There are two reports plus the closing count line. The count of 2 covers the skipped
        // folder and the renamed file.
        QCOMPARE(err.size(), 3);
        QVERIFY2(err.contains("kvtool: make: " + dir + "/closed: the folder's entries are skipped: Permission denied"),
                 r.err.constData());
        QVERIFY2(err.contains("kvtool: make: " + dir + "/☃ snow.txt: the name holds characters code page 1251 lacks; "
                              "stored as '? snow.txt'"),
                 r.err.constData());
        QCOMPARE(err.last(), QString("kvtool: make: 2 entries skipped or altered"));

        const QByteArray listing = kvtool({"ls", made}).out;
        // The unreadable folder is still listed, with size 0.
        QVERIFY2(listing.startsWith("closed\t0\t"), listing.constData());
        QVERIFY(listing.contains("\n? snow.txt\t1\t"));
        // plain.txt: modified in 2001, born today.
        struct statx sx {};
        QCOMPARE(::statx(AT_FDCWD, QFile::encodeName(dir + "/plain.txt").constData(), 0, STATX_BTIME, &sx), 0);
        // When the filesystem or kernel gives no birth time, STATX_BTIME is missing from the mask
        // and the created check is skipped.
        if (sx.stx_mask & STATX_BTIME) {
            // The row must show the birth time, not the old modification time set by touch.
            const QByteArray row = "\nplain.txt\t1\t" + timeText(time_t(sx.stx_btime.tv_sec)) + '\t';
            QVERIFY2(listing.contains(row), listing.constData());
        }
    }
};

QTEST_GUILESS_MAIN(TestKvtool)
#include "tst_kvtool.moc"
