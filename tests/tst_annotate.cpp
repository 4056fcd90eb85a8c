// Marks, comments and saving without widgets, against real list files; kvtool
// mark and comment.
#include "CodePage.h"
#include "Comments.h"
#include "Container.h"
#include "Marks.h"
#include "OpenListFile.h"
#include "RecordBuilder.h"
#include "Saving.h"
#include "CatalogueSupport.h"
#include "TestSupport.h"

#include <QTemporaryDir>
#include <QTest>


using namespace quarvin;
using namespace testsupport;

namespace {

// The record at a path of names below the root (the first match at each step).
FileRecord *at(Catalogue &c, const QByteArrayList &path)
{
    // Descends one name at a time from the root, and the !next test keeps the first child when a
    // name repeats. An empty name matches an unnamed record, as the {"", "x"} paths below rely on.
    FileRecord *r = c.root();
    for (const QByteArray &name : path) {
        FileRecord *next = nullptr;
        for (FileRecord *child : r->children())
            if (child->name() == name && !next)
                next = child;
        r = next;
    }
    return r;
}

Catalogue load(const RecordNode &root)
{
    return loadCatalogue(root);
}

// top { mid { F { a, b }, x } }, plus an unnamed level when asked.
RecordNode markTree(bool unnamedMid = false)
{
    using R = RecordNode;
    // With unnamedMid the middle folder has an empty name; the tests use this to show that counter
    // walks stop at an unnamed record.
    return R::folder("top", {R::folder(unnamedMid ? "" : "mid", {R::folder("F", {R::file("a"), R::file("b")}),
                                                                 R::file("x")})});
}

// Gives one "name:mark/markedBelow" entry per record in records() order, which the expected
// strings show as parent before children: top mid F a b x. For example, "F:1/2" is F with mark 1
// and a counter of 2.
QString counters(Catalogue &c)
{
    QStringList out;
    for (const FileRecord &r : c.tree->records())
        out << QString("%1:%2/%3").arg(QString::fromLatin1(r.name().toByteArray())).arg(r.mark()).arg(r.markedBelow());
    return out.join(' ');
}

// The stored blocks of a catalogue, in stream order.
QList<QByteArray> blocks(const FileRecord *root)
{
    // Walks depth-first with an explicit stack. Children are pushed in reverse so the first child
    // is popped next, which gives parent-before-children order with the raw block bytes of each
    // record.
    QList<QByteArray> out;
    std::vector<const FileRecord *> pending{root};
    while (!pending.empty()) {
        const FileRecord *r = pending.back();
        pending.pop_back();
        out << QByteArray(reinterpret_cast<const char *>(r->block()), kRecordSize);
        const auto kids = r->children();
        for (auto it = kids.rbegin(); it != kids.rend(); ++it)
            pending.push_back(*it);
    }
    return out;
}


}  // namespace

// One QTemporaryDir serves all tests, and each test uses its own file names or subfolders under
// it.
class TestAnnotate : public QObject {
    Q_OBJECT
    QTemporaryDir tmp;

private slots:
    void fileRules_data()
    {
        QTest::addColumn<int>("mark");
        QTest::addColumn<int>("action");  // 0 needed, 1 not needed, 2 clear
        QTest::addColumn<int>("newMark");
        QTest::addColumn<int>("count");   // change of each named ancestor's counter
        // Rows are marks 0, 1, 2 and 7, columns the actions, and each cell is {new mark, counter
        // change}. For example, mark 0 with needed gives {1, 1}, and mark 2 with needed gives {1,
        // 0}: still marked, so nothing is counted. Mark 7 keeps its value under needed and not
        // needed.
        const int table[4][3][2] = {{{1, 1}, {2, 1}, {0, -1}},
                                    {{0, -1}, {2, -1}, {0, -1}},
                                    {{1, 0}, {0, 0}, {0, -1}},
                                    {{7, 0}, {7, 0}, {0, -1}}};
        const int marks[4] = {0, 1, 2, 7};
        const char *actions[3] = {"needed", "not needed", "clear"};
        for (int m = 0; m < 4; ++m)
            for (int a = 0; a < 3; ++a)
                QTest::addRow("mark %d, %s", marks[m], actions[a]) << marks[m] << a << table[m][a][0] << table[m][a][1];
    }

    void fileRules()
    {
        QFETCH(int, mark);
        QFETCH(int, action);
        QFETCH(int, newMark);
        QFETCH(int, count);
        // Each case runs twice. First it runs under an unnamed parent, where nothing above x may
        // change. Then it runs under the named mid, where mid and the root both move by count.
        Catalogue c = load(markTree(true));
        FileRecord *x = at(c, {"", "x"});
        x->setMark(uint8_t(mark));
        applyMarkAction(x, MarkAction(action));
        QCOMPARE(int(x->mark()), newMark);
        // The unnamed parent stops the walk: nothing above it changes.
        QCOMPARE(at(c, {""})->markedBelow(), 0);
        QCOMPARE(c.root()->markedBelow(), 0);
        Catalogue named = load(markTree());
        FileRecord *y = at(named, {"mid", "x"});
        y->setMark(uint8_t(mark));
        applyMarkAction(y, MarkAction(action));
        QCOMPARE(at(named, {"mid"})->markedBelow(), count);
        QCOMPARE(named.root()->markedBelow(), count);
        // A file has nothing below it, so its own counter stays 0 whatever happens to its mark.
        QCOMPARE(y->markedBelow(), 0);
    }

    void fileSequences()
    {
        Catalogue c = load(markTree());
        FileRecord *x = at(c, {"mid", "x"});
        // Needed twice returns x to 0, and the second call takes back the count the first added.
        // NotNeeded then sets mark 2 and counts 1. Needed from 2 switches to mark 1 without
        // counting again, which leaves top and mid at 1.
        applyMarkAction(x, MarkAction::Needed);
        applyMarkAction(x, MarkAction::Needed);
        QCOMPARE(counters(c), QString("top:0/0 mid:0/0 F:0/0 a:0/0 b:0/0 x:0/0"));
        applyMarkAction(x, MarkAction::NotNeeded);
        applyMarkAction(x, MarkAction::Needed);
        QCOMPARE(counters(c), QString("top:0/1 mid:0/1 F:0/0 a:0/0 b:0/0 x:1/0"));
    }

    void folderRules()
    {
        Catalogue c = load(markTree());
        FileRecord *f = at(c, {"mid", "F"});
        // Needed on a folder marks it and its two files. F counts its 2 children, while mid and
        // top count 3, F included.
        applyMarkAction(f, MarkAction::Needed);
        QCOMPARE(counters(c), QString("top:0/3 mid:0/3 F:1/2 a:1/0 b:1/0 x:0/0"));
        applyMarkAction(f, MarkAction::Needed);  // all back to 0, counters grow again
        QCOMPARE(counters(c), QString("top:0/6 mid:0/6 F:0/4 a:0/0 b:0/0 x:0/0"));
        // Clear on an unmarked folder leaves the marks below it.
        at(c, {"mid", "F", "a"})->setMark(MarkNeeded);
        applyMarkAction(f, MarkAction::Clear);
        QCOMPARE(counters(c), QString("top:0/6 mid:0/6 F:0/4 a:1/0 b:0/0 x:0/0"));
        // NotNeeded marks F, a and b with 2 and adds 3 to each ancestor again: top goes from 6 to
        // 9 and F from 4 to 6.
        applyMarkAction(f, MarkAction::NotNeeded);
        QCOMPARE(counters(c), QString("top:0/9 mid:0/9 F:2/6 a:2/0 b:2/0 x:0/0"));
        applyMarkAction(f, MarkAction::NotNeeded);
        QCOMPARE(counters(c), QString("top:0/12 mid:0/12 F:0/8 a:0/0 b:0/0 x:0/0"));
        // With an unnamed level, walks stop below it.
        Catalogue u = load(markTree(true));
        // Marking the unnamed level marks it and everything below with 1. Top gains only 1, for
        // the unnamed record itself. The unnamed record's own counter stays 0, while F still
        // counts its 2 files.
        applyMarkAction(at(u, {""}), MarkAction::Needed);
        QCOMPARE(counters(u), QString("top:0/1 :1/0 F:1/2 a:1/0 b:1/0 x:1/0"));
    }

    // Marking the top of a 100 000-deep chain is linear: each record's
    // counter gains the number of records below it.
    void markingADeepChain()
    {
        const int depth = 100000;
        auto tree = readTree(chainStream(depth));
        // records()[1] is d1, the second folder of the chain. At depth 100 000, d0 counts the 99
        // 999 records marked from d1 down, and d1 counts the 99 998 below it. The last record
        // carries mark 1, so the marking reached the bottom.
        applyMarkAction(&tree->records()[1], MarkAction::Needed);
        QCOMPARE(tree->records()[0].markedBelow(), depth - 1);
        QCOMPARE(tree->records()[1].markedBelow(), depth - 2);
        QCOMPARE(tree->records()[depth - 1].markedBelow(), 0);
        QCOMPARE(int(tree->records()[depth - 1].mark()), 1);
    }

    void commentJoining_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored");
        // Each line break becomes one space, and a blank already ending a line is not doubled.
        // Empty lines and breaks at either end leave nothing, while blanks alone and tabs are kept
        // as typed.
        QTest::newRow("two lines") << "first\r\nsecond" << "first second";
        QTest::newRow("blank ending a line") << "first \r\nsecond" << "first second";
        QTest::newRow("empty line") << "first\r\n\r\nsecond" << "first second";
        QTest::newRow("short line") << "first\r\nx" << "first x";
        QTest::newRow("break at the end") << "first\r\n" << "first";
        QTest::newRow("break at the start") << "\r\nfirst" << "first";
        QTest::newRow("blanks only") << "   " << "   ";
        QTest::newRow("tabs stay") << "a\tb" << "a\tb";
        QTest::newRow("lone LF from the edit box") << "one\ntwo" << "one two";
    }

    void commentJoining()
    {
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        QCOMPARE(joinCommentLines(withCrLfBreaks(typed)), stored);
    }

    void storingComments()
    {
        Catalogue c = load(markTree());
        FileRecord *x = at(c, {"mid", "x"});
        const QString full(kMaxCommentLength, QChar(0x0416));  // Ж, one byte in the code page
        QVERIFY(storeComment(x, full));
        const uint8_t *field = x->block() + 256;
        // The comment field is the 256 bytes from offset 256 of the block. Each character of the
        // full comment is stored as the one byte 0xC6, and the two bytes after those 254 stay
        // zero.
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(field), 254), QByteArray(254, '\xc6'));
        QCOMPARE(field[254], 0);
        QCOMPARE(field[255], 0);
        QVERIFY(storeComment(x, "short"));
        // A shorter comment zero-fills the whole field, so nothing of the longer one remains past
        // its end.
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(field), 256), QByteArray("short").leftJustified(256, '\0'));
        // A character the code page lacks: refused, the comment unchanged.
        QVERIFY(!storeComment(x, "snow ☃"));
        QCOMPARE(x->comment(), QByteArrayView("short"));
    }

    void saveAndReopen()
    {
        const QString list = tmp.path() + "/disk1.kv";
        RecordNode root = RecordNode::folder("C:\\", {RecordNode::folder("Docs", {RecordNode::file("a.txt", 10)}),
                                                      RecordNode::file("b")});
        writeListFile(list, catalogueStream("ABC", root));
        OpenedCatalogue cat = openListFile(list);
        QCOMPARE(cat.status, OpenStatus::Ok);
        // Marking Docs as needed also marks a.txt below it, which the reopened catalogue checks.
        FileRecord *docs = cat.tree->root()->children()[0];
        applyMarkAction(docs, MarkAction::Needed);
        QVERIFY(storeComment(cat.tree->root()->children()[1], "Комментарий"));
        // Taken after the mark and the comment but before saving, so the blocks read back must
        // match these, apart from the root's name.
        const QList<QByteArray> before = blocks(cat.tree->root());
        QCOMPARE(saveListFile(list, cat.headerText, cat.tree->root()).status, SaveOutcome::Saved);
        // The root named like a path is written, and left, with an empty name.
        QVERIFY(cat.tree->root()->name().isEmpty());
        QVERIFY(!QFile::exists(tmp.path() + "/~tmp~disk1"));

        // unzip -p prints the packed catalogue stream, whose first 256 bytes are the header text
        // padded with zeros.
        const QByteArray stream = run("unzip", {"-p", list}).out;
        QCOMPARE(stream.left(256), QByteArray("ABC").leftJustified(256, '\0'));
        // The container holds one entry, named after the working file: ~tmp~ plus the base name
        // without .kv.
        QCOMPARE(run("unzip", {"-Z1", list}).out, QByteArray("~tmp~disk1\n"));
        OpenedCatalogue again = openListFile(list);
        QCOMPARE(again.status, OpenStatus::Ok);
        QList<QByteArray> after = blocks(again.tree->root());
        QCOMPARE(after.size(), before.size());
        // The first 256 bytes of the root block are zero, matching its emptied name; the rest of
        // the root block and every other block are unchanged.
        QVERIFY(after[0].startsWith(QByteArray(256, '\0')));
        for (qsizetype i = 1; i < after.size(); ++i)
            QCOMPARE(after[i], before[i]);
        QCOMPARE(after[0].mid(256), before[0].mid(256));
        QCOMPARE(int(again.tree->root()->children()[0]->children()[0]->mark()), 1);
        QCOMPARE(decodeCatalogueText(again.tree->root()->children()[1]->comment()), QString("Комментарий"));
    }

    void workingFilePlaces()
    {
        const QString dir = tmp.path() + "/places";
        const QString tmpDir = tmp.path() + "/places-tmp";
        QDir().mkpath(dir);
        QDir().mkpath(tmpDir);
        const QString list = dir + "/disk1.kv";
        writeListFile(list, catalogueStream("h", RecordNode::folder("r", {RecordNode::file("f")})));
        {
            // The list folder's place is free, so the first working file goes there and holds it
            // until this block ends.
            const WorkingFile first(list);
            QCOMPARE(first.path(), dir + "/~tmp~disk1");
            // Taken: TMP; taken there too: a fresh name, and neither file is touched.
            qputenv("TMP", tmpDir.toUtf8());
            {
                const WorkingFile second(list);
                QCOMPARE(second.path(), tmpDir + "/~tmp~disk1");
            }
            // The second file was removed by its destructor. This one holds text that is not a
            // catalogue stream, so it does not count as left over, and the third file must take a
            // fresh name.
            writeAll(tmpDir + "/~tmp~disk1", "keep me");
            const WorkingFile third(list);
            QVERIFY(third.path().contains("/~tmp~disk1."));
            QCOMPARE(readAll(tmpDir + "/~tmp~disk1"), QByteArray("keep me"));
        }
        QVERIFY(!QFile::exists(dir + "/~tmp~disk1"));
        // A save with the rule's path taken packs from TMP and leaves both alone.
        writeAll(dir + "/~tmp~disk1", "mine");
        QFile::remove(tmpDir + "/~tmp~disk1");
        OpenedCatalogue cat = openListFile(list);
        QCOMPARE(saveListFile(list, cat.headerText, cat.tree->root()).status, SaveOutcome::Saved);
        QCOMPARE(readAll(dir + "/~tmp~disk1"), QByteArray("mine"));
        QVERIFY(!QFile::exists(tmpDir + "/~tmp~disk1"));
        QCOMPARE(run("unzip", {"-Z1", list}).out, QByteArray("~tmp~disk1\n"));
        qunsetenv("TMP");
    }

    // A save that is cancelled or fails leaves the list file byte-identical.
    void unfinishedSavesChangeNothing_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("cancelled while writing") << "cancel";
        QTest::newRow("disk full (file-size limit)") << "full";
        QTest::newRow("read-only list folder") << "readonly";
    }

    void unfinishedSavesChangeNothing()
    {
        QFETCH(QString, how);
        const QString dir = tmp.path() + "/unfinished-" + how;
        QDir().mkpath(dir);
        const QString list = dir + "/big.kv";
        std::vector<RecordNode> files;
        // By catalogueStreamSize, 2001 records need 256 + 2001 × 600 = 1 200 856 bytes, the 1.2 MB
        // that the size limit below cuts off.
        for (int i = 0; i < 2000; ++i)
            files.push_back(RecordNode::file("file" + QByteArray::number(i), i));
        writeListFile(list, catalogueStream("h", RecordNode::folder("r", files)));
        const QByteArray original = readAll(list);
        OpenedCatalogue cat = openListFile(list);
        applyMarkAction(cat.tree->root()->children()[0], MarkAction::Needed);

        SaveOutcome outcome;
        if (how == "cancel") {
            // Raises the cancel flag at the 1000th progress step of the write.
            CancelAtStep cancel{1000};
            outcome = saveListFile(list, cat.headerText, cat.tree->root(), cancel.hooks());
            QCOMPARE(outcome.status, SaveOutcome::Cancelled);
        } else if (how == "full") {
            // Writes past 200 KiB fail with EFBIG, and SIGXFSZ is ignored so the test process
            // survives.
            FileSizeLimit limit(200 * 1024);  // the stream is 1.2 MB
            outcome = saveListFile(list, cat.headerText, cat.tree->root());
            QCOMPARE(outcome.status, SaveOutcome::Failed);
        } else {
            if (!makeReadOnly(dir))
                QSKIP("cannot make a folder read-only here");
            outcome = saveListFile(list, cat.headerText, cat.tree->root());
            // Undone before the check so the folder is writable again for the save at the end and
            // for the temporary folder's removal.
            undoReadOnly(dir);
            QCOMPARE(outcome.status, SaveOutcome::Failed);
        }
        QCOMPARE(readAll(list), original);
        // Hidden entries are listed too, so a left-over working file would show. Only the list
        // file may remain.
        QCOMPARE(QDir(dir).entryList(QDir::Files | QDir::Hidden), QStringList("big.kv"));
        // The catalogue in memory keeps its change and saves later.
        QCOMPARE(int(cat.tree->root()->children()[0]->mark()), 1);
        QCOMPARE(saveListFile(list, cat.headerText, cat.tree->root()).status, SaveOutcome::Saved);
        QVERIFY(readAll(list) != original);
    }

    void kvtoolMarksAndComments()
    {
        const QString list = tmp.path() + "/cli.kv";
        writeListFile(list, catalogueStream("h", RecordNode::folder("r", {RecordNode::file("a.txt"),
                                                                          RecordNode::folder("Docs", {RecordNode::file("d")})})));
        QCOMPARE(kvtool({"mark", list, "needed", "Docs", "a.txt"}).exitCode, 0);
        OpenedCatalogue cat = openListFile(list);
        // Saved after listing the root: folders first.
        FileRecord *docs = cat.tree->root()->children()[0];
        QCOMPARE(docs->name(), QByteArrayView("Docs"));
        QCOMPARE(int(docs->mark()), 1);
        // Marking Docs as needed also marked d below it, so Docs counts 1.
        QCOMPARE(int(docs->children()[0]->mark()), 1);
        QCOMPARE(int(cat.tree->root()->children()[1]->mark()), 1);
        QCOMPARE(docs->markedBelow(), 1);

        // The LF in the argument is stored as one space, following the joining rules tested above.
        QCOMPARE(kvtool({"comment", list, "Docs/d", "line one\nline two"}).exitCode, 0);
        cat = openListFile(list);
        QCOMPARE(cat.tree->root()->children()[0]->children()[0]->comment(), QByteArrayView("line one line two"));

        // Refused commands change nothing on disk.
        const QByteArray saved = readAll(list);
        // The refusals are: a name that is not there, an unknown action, a 255-character comment,
        // an empty comment, a character outside the code page, and a path that does not exist.
        const RunResult refusals[] = {
            kvtool({"mark", list, "needed", "a.txt", "missing"}),
            kvtool({"mark", list, "sideways", "a.txt"}),
            kvtool({"comment", list, "a.txt", QString(255, 'x')}),
            kvtool({"comment", list, "a.txt", ""}),
            kvtool({"comment", list, "a.txt", "☃"}),
            kvtool({"comment", list, "nothing", "x"}),
        };
        for (const RunResult &r : refusals)
            QVERIFY(r.exitCode != 0);
        QVERIFY(refusals[3].err.contains("Commentary is not entered"));
        // No refused command wrote the file, so it is byte for byte what the last successful
        // command left.
        QCOMPARE(readAll(list), saved);
        // 254 characters pass where 255 were refused, so 254 is the longest comment kvtool
        // accepts.
        QCOMPARE(kvtool({"comment", list, "a.txt", QString(254, 'x')}).exitCode, 0);
    }

};

// Runs the suite with a plain Qt application and no widgets.
QTEST_GUILESS_MAIN(TestAnnotate)
#include "tst_annotate.moc"
