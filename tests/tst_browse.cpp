// Folder listing, folder paths and search, without widgets; kvtool ls and
// find against real list files.
#include "CodePage.h"
#include "Listing.h"
#include "RecordBuilder.h"
#include "Search.h"
#include "CatalogueSupport.h"
#include "TestSupport.h"

#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <functional>

using namespace quarvin;
using namespace testsupport;

namespace {

Catalogue load(const RecordNode &root)
{
    return loadCatalogue(root);
}

FileRecord *childNamed(FileRecord *parent, const char *name)
{
    for (FileRecord *c : parent->children())
        if (c->name() == QByteArrayView(name))
            return c;
    return nullptr;
}

// "F1 D1 F2" -> files and folders with those names.
RecordNode folderOf(const QByteArray &name, const QByteArray &kinds)
{
    std::vector<RecordNode> kids;
    for (const QByteArray &k : kinds.split(' '))
        if (!k.isEmpty())
            kids.push_back(k.startsWith('D') ? RecordNode::folder(k) : RecordNode::file(k));
    return RecordNode::folder(name, std::move(kids));
}

QByteArray names(std::span<FileRecord *const> list)
{
    QByteArrayList out;
    for (const FileRecord *r : list)
        out << r->name().toByteArray();
    return out.join(' ');
}

// The exchange pass written out as two loops: the order the viewer must keep.
void exchangePass(std::vector<char> &kinds)
{
    for (size_t i = 0; i + 1 < kinds.size(); ++i)
        for (size_t j = i + 1; j < kinds.size(); ++j)
            if (kinds[i] == 'F' && kinds[j] == 'D')
                std::swap(kinds[i], kinds[j]);
}

}  // namespace

class TestBrowse : public QObject {
    Q_OBJECT
    QTemporaryDir tmp;

private slots:
    void foldersFirst_data()
    {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QByteArray>("after");
        QTest::newRow("mixed") << QByteArray("F1 D1 F2 D2") << QByteArray("D1 D2 F2 F1");
        QTest::newRow("folder last") << QByteArray("F1 F2 F3 D1") << QByteArray("D1 F2 F3 F1");
        QTest::newRow("alternating") << QByteArray("D1 F1 D2 F2 D3") << QByteArray("D1 D2 D3 F2 F1");
        QTest::newRow("already in order") << QByteArray("D1 D2 F1 F2") << QByteArray("D1 D2 F1 F2");
        QTest::newRow("files only") << QByteArray("F1 F2") << QByteArray("F1 F2");
        QTest::newRow("empty") << QByteArray("") << QByteArray("");
    }

    void foldersFirst()
    {
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, after);
        Catalogue c = load(folderOf("root", before));
        c.root()->reorderChildren([](std::span<FileRecord *> list) { return orderFoldersFirst(list); });
        QCOMPARE(names(c.root()->children()), after);
    }

    // The linear pass gives the two loops' exact order on every shape,
    // other kinds included, and moves parallel lists with it.
    void foldersFirstMatchesTheExchangePass()
    {
        QRandomGenerator rng(7);
        for (int round = 0; round < 2000; ++round) {
            const int n = int(rng.bounded(12));
            std::vector<char> kinds;
            std::vector<RecordNode> kids;
            for (int i = 0; i < n; ++i) {
                const char k = "FFDDX"[rng.bounded(5)];
                kinds.push_back(k);
                RecordNode node = RecordNode::file(QByteArray::number(i));
                node.fields.kind = k;
                kids.push_back(node);
            }
            Catalogue c = load(RecordNode::folder("r", kids));
            std::vector<int> parallel(static_cast<size_t>(n));
            for (int i = 0; i < n; ++i)
                parallel[size_t(i)] = i;
            c.root()->reorderChildren([&](std::span<FileRecord *> list) {
                return orderFoldersFirst(list, [&](size_t i, size_t j) { std::swap(parallel[i], parallel[j]); });
            });
            exchangePass(kinds);
            for (int i = 0; i < n; ++i) {
                const FileRecord *r = c.root()->children()[size_t(i)];
                QCOMPARE(r->kind(), kinds[size_t(i)]);
                QCOMPARE(r->name().toByteArray(), QByteArray::number(parallel[size_t(i)]));
            }
        }
    }

    void listing()
    {
        Catalogue c = load(RecordNode::folder(
            "C:\\", {RecordNode::file("F1"), folderOf("Docs", "f D"), folderOf("C:\\", "x"), RecordNode::folder("empty"),
                     RecordNode::folder("Docs"), RecordNode::file("docs")}));
        bool parentRow = true;
        // The root: folders first, no ".." row; the order stays in the tree.
        std::optional<RecordList> rows = listFolder("C:\\*", c.root(), c.root(), &parentRow);
        QVERIFY(rows);
        QVERIFY(!parentRow);
        QCOMPARE(names(*rows), QByteArray("Docs C:\\ empty Docs F1 docs"));
        QCOMPARE(names(c.root()->children()), names(*rows));
        // A folder: ".." row; the first of two same-named folders wins.
        rows = listFolder("C:\\*Docs*", c.root(), c.root(), &parentRow);
        QVERIFY(parentRow);
        QCOMPARE(names(*rows), QByteArray("D f"));
        // A folder named like the root gets no ".." row; an empty one no rows.
        QCOMPARE(names(*listFolder("C:\\*C:\\*", c.root(), c.root(), &parentRow)), QByteArray("x"));
        QVERIFY(!parentRow);
        QVERIFY(listFolder("C:\\*empty*", c.root(), c.root(), &parentRow)->empty());
        QVERIFY(parentRow);
        // The first component is never compared; names compare exactly.
        QVERIFY(listFolder("anything*Docs*D*", c.root(), c.root()));
        QVERIFY(!listFolder("C:\\*DOCS*", c.root(), c.root()));
        QVERIFY(!listFolder("C:\\*Docs*nothing*", c.root(), c.root()));
    }

    void sizes_data()
    {
        QTest::addColumn<double>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << 0.0 << "0";
        QTest::newRow("one byte") << 1.0 << "1";
        QTest::newRow("511 bytes") << 511.0 << "1";
        QTest::newRow("512 bytes: half to even 0, shown as 1") << 512.0 << "1";
        QTest::newRow("1536: half to even") << 1536.0 << "2";
        QTest::newRow("2560: half to even") << 2560.0 << "2";
        QTest::newRow("3584: half to even") << 3584.0 << "4";
        QTest::newRow("1 MB") << 1048576.0 << "1024";
        QTest::newRow("4 GB, no separators") << 4294967296.0 << "4194304";
        QTest::newRow("beyond 32 bits of KB") << 1e16 << "9765625000000";
    }

    void sizes()
    {
        QFETCH(double, bytes);
        QFETCH(QString, text);
        RecordNode n = RecordNode::file("f", bytes);
        Catalogue c = load(RecordNode::folder("r", {n}));
        QCOMPARE(cellText(*c.root()->children()[0], ColSize), text);
    }

    void cells()
    {
        RecordNode all = RecordNode::file("all");
        all.fields.attributes = 0xFF;
        all.fields.created = "01.02.2003 04:05:06";
        all.fields.comment = "\xcf\xf0\xe8\xec\xe5\xf0";  // "Пример" in the code page
        RecordNode none = RecordNode::file("none");
        Catalogue c = load(RecordNode::folder("r", {all, none}));
        const FileRecord &a = *c.root()->children()[0];
        const FileRecord &n = *c.root()->children()[1];
        QCOMPARE(cellText(a, ColAttributes), QString("RHSVATCE"));
        QCOMPARE(cellText(n, ColAttributes), QString("----"));
        QCOMPARE(attributeLetters(0x11), QString("RA"));
        QCOMPARE(attributeLetters(0x80), QString("E"));
        QCOMPARE(cellText(a, ColCreated), QString("01.02.2003 04:05:06"));
        QCOMPARE(cellText(a, ColModified), QString("----"));
        QCOMPARE(cellText(a, ColComment), QString("Пример"));
        QCOMPARE(cellText(n, ColComment), QString("----"));
    }

    void paths_data()
    {
        QTest::addColumn<QByteArray>("root");
        QTest::addColumn<QByteArray>("mask");      // of Old below Docs
        QTest::addColumn<QByteArray>("display");   // of Old below Docs
        QTest::addColumn<QByteArray>("rootDisplay");  // as the open flow makes it
        QTest::newRow("C:\\") << QByteArray("C:\\") << QByteArray("C:\\*Docs*Old*") << QByteArray("C:\\Docs\\Old\\")
                              << QByteArray("C:\\");
        QTest::newRow("D:") << QByteArray("D:") << QByteArray("D:*Docs*Old*") << QByteArray("D:\\Docs\\Old\\")
                            << QByteArray("D:\\");
        QTest::newRow("empty") << QByteArray() << QByteArray("*Docs*Old*") << QByteArray("\\Docs\\Old\\")
                               << QByteArray();
        QTest::newRow("unix root") << QByteArray("/home/u/disk") << QByteArray("/home/u/disk*Docs*Old*")
                                   << QByteArray("/home/u/disk\\Docs\\Old\\") << QByteArray("/home/u/disk\\");
    }

    void paths()
    {
        QFETCH(QByteArray, root);
        QFETCH(QByteArray, mask);
        QFETCH(QByteArray, display);
        QFETCH(QByteArray, rootDisplay);
        Catalogue c = load(RecordNode::folder(root, {RecordNode::folder("Docs", {RecordNode::folder("Old")})}));
        FileRecord *old = childNamed(childNamed(c.root(), "Docs"), "Old");
        QCOMPARE(maskPathOf(old), mask);
        QCOMPARE(displayPathOf(mask), display);
        QCOMPARE(rootDisplayPath(root), rootDisplay);
        QCOMPARE(maskPathOf(c.root()), root + '*');
        // The paths lead back to the folder, whatever the root is called.
        QCOMPARE(walkMaskPath(mask, c.root()), old);
    }

    void search_data()
    {
        QTest::addColumn<QString>("mask");
        QTest::addColumn<QString>("captions");  // result captions in row order, '|' between
        QTest::newRow("txt, any case, folders first") << "txt"
                                                       << QString("Txt|Txt\\sub.TXT.d|Txt\\x.txt|a.TXT|notes.txt.bak");
        QTest::newRow("first * removed") << "*.txt" << QString("Txt\\sub.TXT.d|Txt\\x.txt|a.TXT|notes.txt.bak");
        QTest::newRow("a*b is ab") << "a*b" << QString("ab");
        QTest::newRow("*a* is a*") << "*a*" << QString();
        QTest::newRow("* is empty") << "*" << QString();
        QTest::newRow("Cyrillic, other case") << "ДОК" << QString("Документы");
        QTest::newRow("ё and Ё") << "ЁЖ" << QString("ёжик");
        QTest::newRow("a ? is literal") << "?" << QString();
    }

    void search()
    {
        QFETCH(QString, mask);
        QFETCH(QString, captions);
        Catalogue c = load(RecordNode::folder(
            "C:\\", {RecordNode::file("a.TXT"),
                     RecordNode::folder("Txt", {RecordNode::file("x.txt"), RecordNode::folder("sub.TXT.d")}),
                     RecordNode::file("notes.txt.bak"), RecordNode::file("ab"),
                     RecordNode::folder(encodeCatalogueText("Документы")), RecordNode::file(encodeCatalogueText("ёжик"))}));
        SearchResults results;
        searchCatalogue(c.root(), encodeCatalogueText(mask), results);
        QStringList got;
        for (size_t i = 0; i < results.records.size(); ++i) {
            got << decodeCatalogueText(resultCaption(results, i));
            QCOMPARE(resultPath(results, i), "C:\\" + resultCaption(results, i));
        }
        QCOMPARE(got.join('|'), captions);
        QCOMPARE(results.base, QString("C:"));
        // The catalogue's own order is not changed by a search.
        QCOMPARE(names(c.root()->children()).left(9), QString("a.TXT Txt"));
    }

    void searchOrderAndBase()
    {
        // Pre-order first (a folder before its contents), then folders
        // first by the exchange: F a1, D a2 (holding F a3, D a4).
        Catalogue c = load(RecordNode::folder(
            "", {RecordNode::file("a1"), RecordNode::folder("a2", {RecordNode::file("a3"), RecordNode::folder("a4")})}));
        SearchResults results;
        searchRecords(c.root(), "A", results);
        QCOMPARE(names(results.records), QByteArray("a1 a2 a3 a4"));
        searchCatalogue(c.root(), "a", results);
        QCOMPARE(names(results.records), QByteArray("a2 a4 a3 a1"));
        QCOMPARE(results.base, QByteArray());
        QCOMPARE(resultCaption(results, 0), QByteArray("a2"));
        QCOMPARE(resultCaption(results, 1), QByteArray("a2\\a4"));
        QCOMPARE(resultPath(results, 3), QByteArray("\\a1"));
    }

    // The search scans the packed names (several runs of them here) and
    // then walks only the subtrees holding a match; its results must be
    // exactly those of a plain walk comparing every name, in the current
    // child order (some lists reordered), with cleared names never found,
    // from the root and from a folder below it.
    void searchScansThePackedNames_data()
    {
        QTest::addColumn<QByteArray>("mask");
        // Masks found in many names (a walk comparing each name) and in few
        // (the scan of the packed names, then the walk into matching subtrees).
        QTest::newRow("one byte, many") << QByteArray("q");
        QTest::newRow("repeated letters, many") << QByteArray("aa");
        QTest::newRow("Cyrillic, many") << encodeCatalogueText("жЁ");
        QTest::newRow("mixed case, few") << QByteArray("bAcAb");
        QTest::newRow("Cyrillic, few") << encodeCatalogueText("жЁжЁж");
        QTest::newRow("longer than a block, few") << QByteArray("abcabcabcabcabcabcab");
        QTest::newRow("digits and dot, few") << QByteArray("q7.t");
        QTest::newRow("nowhere") << QByteArray("zzzzzzzz");
    }

    void searchScansThePackedNames()
    {
        QFETCH(QByteArray, mask);
        static const std::unique_ptr<RecordTree> tree = [] {
            QRandomGenerator rng(7);
            const QByteArray letters = "abcABCqQ7.t" + encodeCatalogueText("жЖёЁ");
            auto name = [&] {
                QByteArray n;
                const int len = 1 + int(rng.bounded(rng.bounded(10) == 0 ? 255 : 24));
                for (int i = 0; i < len; ++i)
                    n += letters[rng.bounded(int(letters.size()))];
                return n;
            };
            std::function<RecordNode(int)> grow = [&](int depth) {
                std::vector<RecordNode> kids;
                const int n = depth == 0 ? 800 : int(rng.bounded(depth < 3 ? 30 : 6));
                for (int i = 0; i < n; ++i)
                    kids.push_back(depth < 4 && rng.bounded(3) == 0 ? grow(depth + 1) : RecordNode::file(name()));
                RecordNode f = RecordNode::folder(name(), std::move(kids));
                return f;
            };
            auto t = readTree(catalogueStream("h", grow(0)));
            for (FileRecord &r : t->records()) {
                if (rng.bounded(5) == 0)
                    r.reorderChildren([](std::span<FileRecord *> list) {
                        std::reverse(list.begin(), list.end());
                        return true;
                    });
                else if (rng.bounded(5) == 0)
                    r.reorderChildren([](std::span<FileRecord *> list) { return orderFoldersFirst(list); });
                if (rng.bounded(50) == 0)
                    r.clearName();
            }
            return t;
        }();
        QVERIFY(tree->nameRuns().size() > 1);
        auto plainWalk = [&](FileRecord *from) {
            const QByteArray upperMask = catalogueUpper(mask);
            std::vector<FileRecord *> found;
            std::vector<FileRecord *> pending;
            for (auto it = from->children().rbegin(); it != from->children().rend(); ++it)
                pending.push_back(*it);
            while (!pending.empty()) {
                FileRecord *r = pending.back();
                pending.pop_back();
                if (catalogueUpper(r->name()).contains(upperMask))
                    found.push_back(r);
                for (auto it = r->children().rbegin(); it != r->children().rend(); ++it)
                    pending.push_back(*it);
            }
            return found;
        };
        FileRecord *sub = nullptr;
        for (FileRecord *c : tree->root()->children())
            if (c->children().size() > 3)
                sub = c;
        QVERIFY(sub);
        for (FileRecord *from : {tree->root(), sub}) {
            SearchResults results;
            searchRecords(from, mask, results);
            const std::vector<FileRecord *> want = plainWalk(from);
            QCOMPARE(results.records.size(), want.size());
            QVERIFY(results.records == want);
        }
    }

    // Every folder of a 100 000-deep chain matches: the results cost one
    // pointer each, not the sum of their path lengths (tens of gigabytes).
    void searchInADeepChain()
    {
        const int depth = 100000;
        auto tree = readTree(chainStream(depth, "C:\\"));
        SearchResults results;
        searchCatalogue(tree->root(), "D", results);
        QCOMPARE(results.records.size(), size_t(depth - 1));
        QCOMPARE(resultCaption(results, 1), QByteArray("d1\\d2"));
        QCOMPARE(resultPath(results, 0), QByteArray("C:\\d1"));
    }

    void kvtoolListsAndFinds()
    {
        const QString list = tmp.path() + "/l.kv";
        RecordNode marked = RecordNode::file("b.txt", 1536);
        marked.fields.modified = "02.02.2002 02:02:02";
        marked.fields.attributes = 0x21;
        marked.fields.comment = "note";
        writeListFile(list, catalogueStream(
                                "h", RecordNode::folder("C:\\", {RecordNode::file("a.txt"),
                                                                 RecordNode::folder(encodeCatalogueText("Фото"),
                                                                                    {marked, RecordNode::folder("Sub")})})));
        RunResult r = kvtool({"ls", list});
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(QString::fromUtf8(r.out), QString("Фото\t0\t----\t----\t----\t----\na.txt\t0\t----\t----\t----\t----\n"));
        r = kvtool({"ls", list, "Фото"});
        QCOMPARE(QString::fromUtf8(r.out), QString("..\nSub\t0\t----\t----\t----\t----\n"
                                                   "b.txt\t2\t----\t02.02.2002 02:02:02\tRT\tnote\n"));
        QCOMPARE(kvtool({"ls", list, "/Фото/Sub"}).out, QByteArray("..\n"));
        r = kvtool({"ls", list, "фото"});
        QCOMPARE(r.exitCode, 1);
        QVERIFY(r.err.contains("фото"));
        QCOMPARE(kvtool({"ls", list, "a.txt"}).exitCode, 1);

        r = kvtool({"find", list, "*.TXT"});
        QCOMPARE(r.exitCode, 0);
        // Only the root was listed: Фото keeps its stored order.
        QCOMPARE(QString::fromUtf8(r.out), QString("Фото\\b.txt\t2\t----\t02.02.2002 02:02:02\tRT\tnote\n"
                                                   "a.txt\t0\t----\t----\t----\t----\n"));
        QCOMPARE(kvtool({"find", list, "о"}).out, QString("Фото\t0\t----\t----\t----\t----\n").toUtf8());
        QCOMPARE(kvtool({"find", list, "★"}).out, QByteArray());
        QCOMPARE(kvtool({"find", list, ""}).exitCode, 2);
        QCOMPARE(kvtool({"find", tmp.path() + "/missing.kv", "a"}).exitCode, 1);
    }
};

QTEST_GUILESS_MAIN(TestBrowse)
#include "tst_browse.moc"
