// Text export and print layout without widgets; kvtool export and print.
#include "CodePage.h"
#include "Export.h"
#include "Printing.h"
#include "RecordBuilder.h"
#include "Search.h"
#include "CatalogueSupport.h"
#include "TestSupport.h"

#include <QTemporaryDir>
#include <QTest>

#include <sys/mman.h>

using namespace quarvin;
using namespace testsupport;

namespace {

// The tests build catalogues from a RecordNode tree in memory instead of reading a list file.
Catalogue load(const RecordNode &root)
{
    return loadCatalogue(root);
}

// A small tree from text: "a X(b c) d" is file a, folder X holding b and c,
// file d. A leading '!' marks a damaged file, '~' a struck-out one.
RecordNode parse(const QByteArray &shape, qsizetype &pos)
{
    std::vector<RecordNode> kids;
    // Reads one level, stopping at end of text or at the ')' that closes it; the caller names the
    // folder returned.
    while (pos < shape.size() && shape[pos] != ')') {
        if (shape[pos] == ' ') {
            ++pos;
            continue;
        }
        uint8_t attributes = 0, struck = 0;
        // Both prefixes may be combined: "!~z" gives attributes 0x80 and struck 1.
        while (shape[pos] == '!' || shape[pos] == '~') {
            (shape[pos] == '!' ? attributes : struck) = shape[pos] == '!' ? 0x80 : 1;
            ++pos;
        }
        QByteArray name;
        // A name ends at a space or a parenthesis.
        while (pos < shape.size() && !QByteArray(" ()").contains(shape[pos]))
            name += shape[pos++];
        // "X(b c)" reads the name X, then recurses to read b and c, and stops at ')'. Prefixes are
        // ignored on folders.
        if (pos < shape.size() && shape[pos] == '(') {
            ++pos;
            RecordNode folder = parse(shape, pos);
            folder.fields.name = name;
            kids.push_back(folder);
            ++pos;  // ')'
        } else {
            RecordNode file = RecordNode::file(name);
            file.fields.attributes = attributes;
            file.fields.struckOut = struck;
            kids.push_back(file);
        }
    }
    // The level comes back as an unnamed folder, so names are set by the caller or by tree().
    return RecordNode::folder("", std::move(kids));
}

RecordNode tree(const QByteArray &shape, const QByteArray &rootName = "C:\\")
{
    qsizetype pos = 0;
    RecordNode root = parse(shape, pos);
    // The root gets "C:\\" unless the test passes another name.
    root.fields.name = rootName;
    return root;
}

QByteArray exportOf(const RecordNode &root)
{
    Catalogue c = load(root);
    ByteArraySink out;
    // Export writes into an in-memory sink, so the exact bytes can be compared.
    writeExportLines(c.root(), out);
    return out.bytes;
}

// Records every call a print job makes; letters are 10 pixels wide, lines
// 50 high, pages 1000 by 1500.
struct RecordingCanvas : PrintCanvas {
    // Holds "x,y text" for each drawText and "page" for each newPage, in call order.
    QStringList calls;
    QString font;
    void setFontName(const QString &name) override { font = name; }
    // With 10 pixels per letter, 80 letters fill the 800-pixel usable width.
    int textWidth(const QString &text) override { return 10 * int(text.size()); }
    int textHeight(const QString &) override { return 50; }
    void drawText(int x, int y, const QString &text) override { calls << QString("%1,%2 %3").arg(x).arg(y).arg(text); }
    int pageWidth() override { return 1000; }
    int pageHeight() override { return 1500; }
    void newPage() override { calls << "page"; }
};

}  // namespace

class TestOutput : public QObject {
    Q_OBJECT
    QTemporaryDir tmp;

private slots:
    void exportLines_data()
    {
        QTest::addColumn<QByteArray>("tree");
        QTest::addColumn<QByteArray>("lines");  // '|' stands for CR LF
        // "a X(b c) d" gives a, blank, X\b, X\c, blank, d. A folder's files form a group set off
        // by empty lines.
        QTest::newRow("groups") << QByteArray("a X(b c) d") << QByteArray("a||X\\b|X\\c||d|");
        // A folder first in line gives a leading empty line.
        QTest::newRow("first child a folder") << QByteArray("X(b)") << QByteArray("|X\\b|");
        // Both the damaged bit and the struck-out flag add a star in export; a file with both gets
        // two.
        QTest::newRow("damaged, struck out") << QByteArray("!x ~y !~z") << QByteArray("*x|*y|**z|");
        // Folders without files write nothing at all, not even the empty lines.
        QTest::newRow("folders only") << QByteArray("A(B() C(D())) E()") << QByteArray("");
        QTest::newRow("deeper folder after its parent's files") << QByteArray("X(a Y(b))") << QByteArray("|X\\a||X\\Y\\b|");
        QTest::newRow("subfolder between files") << QByteArray("X(a Y(b) c)") << QByteArray("|X\\a||X\\Y\\b||X\\c|");
        QTest::newRow("empty folders give nothing") << QByteArray("a E() b") << QByteArray("a|b|");
    }

    void exportLines()
    {
        QFETCH(QByteArray, tree);
        QFETCH(QByteArray, lines);
        // The table writes '|' for CR LF to keep rows short.
        QCOMPARE(exportOf(::tree(tree)), QByteArray(lines).replace('|', "\r\n"));
    }

    void exportWritesStoredBytes()
    {
        const QByteArray folder = encodeCatalogueText("Папка");
        const QByteArray file = encodeCatalogueText("файл.txt");
        RecordNode root = RecordNode::folder("C:\\", {RecordNode::folder(folder, {RecordNode::file(file)})});
        const QByteArray bytes = exportOf(root);
        // Names go out as the stored bytes, with no conversion of the encoded text.
        QCOMPARE(bytes, "\r\n" + folder + "\\" + file + "\r\n");
        QCOMPARE(exportOf(root), bytes);  // a second export is identical
    }

    void exportCancelledMidway()
    {
        Catalogue c = load(tree("a b c d e"));
        // The cancel hook stops the job at its third step: a and b are written, then the writer
        // returns false.
        CancelAtStep cancel{3};
        ByteArraySink out;
        QVERIFY(!writeExportLines(c.root(), out, cancel.hooks()));
        QCOMPARE(out.bytes, QByteArray("a\r\nb\r\n"));
    }

    // Search, export and the print collection read the names, kinds and
    // struck/damaged bits kept beside the links, never the 600-byte stored
    // blocks: with every block made unreadable they give the same results.
    void walksNeverReadTheStoredBlocks()
    {
        const QString path = tmp.path() + "/walks.stream";
        QVERIFY(writeAll(path, catalogueStream("h", tree("a X(!b ~c Y(report d)) ~e Report2"))));
        auto buffer = StreamBuffer::mapFile(path);
        InputStream in(buffer);
        readHeaderBlock(in);
        const auto records = readRecordTree(in);
        auto walks = [&] {
            QList<QByteArray> out;
            ByteArraySink sink;
            writeExportLines(records->root(), sink);
            out << sink.bytes;
            out << collectPrintLines(records->root()->children());
            SearchResults found;
            searchCatalogue(records->root(), "*REP", found);
            for (size_t i = 0; i < found.records.size(); ++i)
                out << resultPath(found, i);
            return out;
        };
        const QList<QByteArray> readable = walks();
        // The blocks cover export, print lines and search. Search paths start with the root's
        // name, and "*REP" matches both report and Report2.
        QCOMPARE(readable, (QList<QByteArray>{"a\r\n\r\n*X\\b\r\n*X\\c\r\n\r\nX\\Y\\report\r\nX\\Y\\d\r\n\r\n*e\r\nReport2\r\n",
                                               "a", "*X\\b", "X\\c", "X\\Y\\report", "X\\Y\\d", "e", "Report2",
                                               "C:\\X\\Y\\report", "C:\\Report2"}));
        // With the mapping made unreadable, any read of a stored block would fault, so matching
        // results prove the walks never touched them.
        QCOMPARE(::mprotect(buffer->data(), buffer->size(), PROT_NONE), 0);
        const QList<QByteArray> sealed = walks();
        // Access is restored right after the sealed walk, before the results are compared.
        QCOMPARE(::mprotect(buffer->data(), buffer->size(), PROT_READ | PROT_WRITE), 0);
        QCOMPARE(sealed, readable);
    }

    void names()
    {
        // exportBaseName drops only the last extension, and a name without one comes back
        // unchanged.
        QCOMPARE(exportBaseName("disk.kv") + ".txt", QString("disk.txt"));
        QCOMPARE(exportBaseName("a.b.kv") + ".txt", QString("a.b.txt"));
        QCOMPARE(exportBaseName("noext"), QString("noext"));
        // exportFileName adds ".txt" only when the file name itself has no extension; a dot in a
        // folder name does not count.
        QCOMPARE(exportFileName("/tmp/out"), QString("/tmp/out.txt"));
        QCOMPARE(exportFileName("/tmp/out.csv"), QString("/tmp/out.csv"));
        QCOMPARE(exportFileName("/tmp/dir.d/out"), QString("/tmp/dir.d/out.txt"));
    }

    void printCollection_data()
    {
        QTest::addColumn<QByteArray>("tree");
        QTest::addColumn<QStringList>("lines");
        // Print lines have no empty lines between groups, and folders keep their stored place.
        QTest::newRow("folder after the files") << QByteArray("a b S(c)") << QStringList{"a", "b", "S\\c"};
        QTest::newRow("folder first") << QByteArray("S(c) a b") << QStringList{"S\\c", "a", "b"};
        // In print, only the damaged bit gives a star.
        QTest::newRow("damaged starred, struck out not") << QByteArray("!x ~y") << QStringList{"*x", "y"};
        QTest::newRow("folders only") << QByteArray("A(B())") << QStringList{};
    }

    void printCollection()
    {
        QFETCH(QByteArray, tree);
        QFETCH(QStringList, lines);
        Catalogue c = load(::tree(tree));
        QStringList got;
        for (const QByteArray &line : collectPrintLines(c.root()->children()))
            got << QString::fromLatin1(line);
        QCOMPARE(got, lines);
    }

    void printLayout_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QStringList>("calls");
        const QString exact(80, 'x');  // 800 pixels: the usable width
        QTest::newRow("empty job") << QStringList{} << QStringList{};
        QTest::newRow("exactly the usable width") << QStringList{exact, "b"}
                                                  << QStringList{"100,100 " + exact, "100,150 b"};
        QTest::newRow("slightly wider: last two on the next line")
            << QStringList{exact + "yz", "b"} << QStringList{"100,100 " + exact, "100,150 yz", "100,200 b"};
        QTest::newRow("odd length, three too many") << QStringList{exact + "123"}
                                                    << QStringList{"100,100 " + exact.left(79), "100,150 x123"};
        QTest::newRow("page break after the line that crosses")
            << QStringList(26, "l")
            << [] {
                   QStringList calls;
                   for (int i = 0; i < 25; ++i)
                       calls << QString("100,%1 l").arg(100 + 50 * i);
                   // 25 lines go at y=100 to 1300, then a page break; the 26th line starts again
                   // at y=100.
                   calls << "page" << "100,100 l";
                   return calls;
               }();
    }

    void printLayout()
    {
        QFETCH(QStringList, lines);
        QFETCH(QStringList, calls);
        QList<QByteArray> bytes;
        for (const QString &l : lines)
            bytes << l.toLatin1();
        RecordingCanvas canvas;
        printLines(canvas, bytes);
        // The font is set even for an empty job.
        QCOMPARE(canvas.font, QString("Times New Roman"));
        QCOMPARE(canvas.calls, calls);
    }

    void kvtoolExportsAndPrints()
    {
        const QString list = tmp.path() + "/out.kv";
        writeListFile(list, catalogueStream("h", ::tree("a X(b !c) Y(Z(d))")));
        const QString out = tmp.path() + "/out.txt";
        // The longer old content must be gone afterwards, so export replaces the file rather than
        // appending.
        writeAll(out, "something longer that is replaced");
        QCOMPARE(kvtool({"export", list, out}).exitCode, 0);
        // The root was listed first: its folders come first.
        QCOMPARE(readAll(out), QByteArray("\r\nX\\b\r\n*X\\c\r\n\r\nY\\Z\\d\r\n\r\na\r\n"));
        // --lines prints the print lines with LF endings.
        RunResult r = kvtool({"print", list, "--lines"});
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(r.out, QByteArray("X\\b\n*X\\c\nY\\Z\\d\na\n"));
        // A folder argument limits the lines to that folder's subtree, relative to it.
        QCOMPARE(kvtool({"print", list, "Y", "--lines"}).out, QByteArray("Z\\d\n"));
        // A folder that is not found gives exit code 1, a print without --lines gives 2, and an
        // export to a path that cannot be written gives 1.
        QCOMPARE(kvtool({"print", list, "nowhere", "--lines"}).exitCode, 1);
        QCOMPARE(kvtool({"print", list}).exitCode, 2);
        QCOMPARE(kvtool({"export", list, tmp.path() + "/no/such/folder.txt"}).exitCode, 1);
    }
};

QTEST_GUILESS_MAIN(TestOutput)
#include "tst_output.moc"
