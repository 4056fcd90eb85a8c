// Folder listing, folder paths and search, without widgets; kvtool ls and
// find against real list files.
#include "CodePage.h"
#include "Listing.h"
#include "NameScan.h"
#include "RecordBuilder.h"
#include "Search.h"
#include "CatalogueSupport.h"
#include "TestSupport.h"

#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <functional>
#include <map>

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

// The search written out plainly: every descendant of `from` whose name,
// upper-cased, holds the upper-cased mask, in pre-order along the current
// child lists.
std::vector<FileRecord *> plainSearch(FileRecord *from, QByteArrayView mask)
{
    const QByteArray upperMask = catalogueUpper(mask);
    std::vector<FileRecord *> found;
    std::vector<FileRecord *> pending(from->children().rbegin(), from->children().rend());
    while (!pending.empty()) {
        FileRecord *r = pending.back();
        pending.pop_back();
        if (!upperMask.isEmpty() && catalogueUpper(r->name()).contains(upperMask))
            found.push_back(r);
        pending.insert(pending.end(), r->children().rbegin(), r->children().rend());
    }
    return found;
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
        FileRecord *sub = nullptr;
        for (FileRecord *c : tree->root()->children())
            if (c->children().size() > 3)
                sub = c;
        QVERIFY(sub);
        for (FileRecord *from : {tree->root(), sub}) {
            SearchResults results;
            searchRecords(from, mask, results);
            const std::vector<FileRecord *> want = plainSearch(from, mask);
            QCOMPARE(results.records.size(), want.size());
            QVERIFY(results.records == want);
        }
    }

    // Each kernel of the name scan marks exactly the names holding the
    // mask: names of every length (empty ones too) packed at every
    // alignment, matches across the vector blocks' edges and at the very
    // end of a run, case variants in both code pages' letters.
    void nameScanKernelsAgree_data()
    {
        QTest::addColumn<QByteArray>("mask");
        QTest::newRow("one byte") << QByteArray("q");
        QTest::newRow("two bytes") << QByteArray("aB");
        QTest::newRow("three bytes, repeated") << QByteArray("aaa");
        QTest::newRow("digits and dot") << QByteArray("q7.t");
        QTest::newRow("Cyrillic") << encodeCatalogueText("жЁж");
        QTest::newRow("longer than a block") << QByteArray("abcabcabcabcabcabcabcabcabcabcabcab");
        QTest::newRow("longer than two blocks") << QByteArray(70, 'a');
    }

    void nameScanKernelsAgree()
    {
        QFETCH(QByteArray, mask);
        const QByteArray upperMask = catalogueUpper(mask);
        const uint8_t *up = catalogueUpperTable();
        std::vector<namescan::Kernel> kernels{namescan::Kernel::Scalar, namescan::Kernel::Sse2};
        if (namescan::bestKernel() == namescan::Kernel::Avx2)
            kernels.push_back(namescan::Kernel::Avx2);
        // Scans `run` (names ending in zero bytes) with every kernel and
        // compares the bits with `want`, the names holding the mask.
        auto check = [&](const QByteArray &run, const std::vector<bool> &want, const QString &what) {
            const size_t first = 5;  // the run's first name is record 5
            std::vector<bool> wantBits(first + want.size() + 64, false);
            for (size_t i = 0; i < want.size(); ++i)
                wantBits[first + i] = want[i];
            for (namescan::Kernel kernel : kernels) {
                std::vector<uint64_t> bits((wantBits.size() + 63) / 64);
                namescan::markMatchingNames(kernel, run.constData(), size_t(run.size()), first, upperMask, up,
                                            bits.data());
                for (size_t i = 0; i < wantBits.size(); ++i)
                    if (bool((bits[i / 64] >> (i % 64)) & 1) != wantBits[i])
                        return QString("kernel %1, %2, bit %3").arg(int(kernel)).arg(what).arg(i);
            }
            return QString();
        };
        QRandomGenerator rng(11);
        const QByteArray letters = "abcABCqQ7.t" + encodeCatalogueText("жЖёЁ");
        for (int round = 0; round < 300; ++round) {
            // A run of names, some holding the mask whole.
            QByteArray run;
            std::vector<bool> want;
            const int names = 1 + int(rng.bounded(60));
            for (int n = 0; n < names; ++n) {
                QByteArray name;
                const int len = int(rng.bounded(rng.bounded(8) == 0 ? 256 : 40));
                for (int i = 0; i < len; ++i)
                    name += letters[rng.bounded(int(letters.size()))];
                if (rng.bounded(4) == 0 && name.size() + mask.size() <= 255)
                    name.insert(int(rng.bounded(name.size() + 1)), rng.bounded(2) ? mask : mask.toLower());
                want.push_back(catalogueUpper(name).contains(upperMask));
                run += name;
                run += '\0';
            }
            const QString failed = check(run, want, QString("round %1").arg(round));
            QVERIFY2(failed.isEmpty(), qPrintable(failed));
        }
        // Long stretches without a candidate, whose name ends fall on the
        // same places of one block after another, then a match: the count
        // of name ends must not wrap.
        for (const int filler : {15, 31, 63}) {
            QByteArray run;
            std::vector<bool> want;
            for (int n = 0; n < 3000; ++n) {
                run += QByteArray(filler, 'c') + '\0';
                want.push_back(false);
            }
            run += "x" + mask + '\0' + QByteArray(filler, 'c') + '\0';
            want.push_back(true);
            want.push_back(false);
            const QString failed = check(run, want, QString("names of %1 bytes").arg(filler));
            QVERIFY2(failed.isEmpty(), qPrintable(failed));
        }
    }

    // The search takes its results from the scan in stream order wherever
    // no child list was reordered, and follows the current lists elsewhere.
    // Whatever was listed, reversed or cleared, the results are exactly
    // those of the plain walk, from the root and from a folder; the search
    // follows no list of a record whose lists below all stand as read.
    void searchFollowsTheCurrentOrder_data()
    {
        QTest::addColumn<QString>("actions");  // done in turn, ' ' between
        QTest::addColumn<bool>("followsLists");
        QTest::newRow("as read") << QString() << false;
        QTest::newRow("a listing that moves nothing") << QString("list:sorted") << false;
        QTest::newRow("the root listed") << QString("list:root") << true;
        QTest::newRow("a folder deep inside listed") << QString("list:deep") << true;
        QTest::newRow("the root reversed") << QString("reverse:root") << true;
        QTest::newRow("nested reorders") << QString("list:root reverse:mid list:deep reverse:deep") << true;
        QTest::newRow("a deep folder, then the one above it") << QString("reverse:deep list:mid") << true;
        QTest::newRow("names cleared while saving") << QString("save") << false;
        QTest::newRow("names cleared, then a listing") << QString("save list:deep") << true;
        QTest::newRow("a listing, then names cleared") << QString("reverse:mid save") << true;
    }

    void searchFollowsTheCurrentOrder()
    {
        QFETCH(QString, actions);
        QFETCH(bool, followsLists);
        // Folders of files and folders in mixed order, many names holding
        // "rep", some holding a backslash (cleared when saved): root >
        // mid > deep, each with siblings; "sorted" already folders first.
        QRandomGenerator rng(5);
        int serial = 0;
        auto name = [&](const char *stem) {
            QByteArray n = stem + QByteArray::number(serial++);
            if (rng.bounded(3) == 0)
                n.insert(int(rng.bounded(n.size() + 1)), "Rep");
            if (rng.bounded(9) == 0)
                n += "\\rep";
            return n;
        };
        std::function<RecordNode(int, const QByteArray &)> grow = [&](int depth, const QByteArray &title) {
            std::vector<RecordNode> kids;
            for (int i = 0; i < 12; ++i) {
                if (depth < 3 && i % 4 == 1)
                    kids.push_back(grow(depth + 1, i == 1 ? QByteArray("next") : name("d")));
                else
                    kids.push_back(RecordNode::file(name("f")));
            }
            return RecordNode::folder(title, std::move(kids));
        };
        RecordNode top = grow(0, "C:\\");
        top.children[5] = RecordNode::folder("sorted", {RecordNode::folder("rep1"), RecordNode::file("rep2"),
                                                         RecordNode::file("rep3")});
        Catalogue c = load(top);
        FileRecord *root = c.root();
        FileRecord *mid = childNamed(root, "next");
        FileRecord *deep = childNamed(mid, "next");
        QVERIFY(mid && deep);
        const std::map<QString, FileRecord *> folders{
            {"root", root}, {"mid", mid}, {"deep", deep}, {"sorted", childNamed(root, "sorted")}};
        for (const QString &action : actions.split(' ', Qt::SkipEmptyParts)) {
            const QString what = action.section(':', 0, 0), where = action.section(':', 1);
            if (what == "list") {
                QVERIFY(listFolder(maskPathOf(folders.at(where)), root, root));
            } else if (what == "reverse") {
                folders.at(where)->reorderChildren([](std::span<FileRecord *> kids) {
                    std::reverse(kids.begin(), kids.end());
                    return true;
                });
            } else {
                ByteArraySink saved;
                writeRecordTree(root, saved);
            }
        }
        size_t reorderedEntries = 0;  // the entries of lists holding a reordered one below
        for (FileRecord &r : c.tree->records())
            if (!r.descendantsInStreamOrder())
                reorderedEntries += r.children().size();
        QCOMPARE(reorderedEntries > 0, followsLists);
        for (const QByteArray &mask : {QByteArray("rep"), QByteArray("REP1"), QByteArray("d"), QByteArray("\\")}) {
            for (FileRecord *from : {root, mid}) {
                SearchResults results;
                searchRecords(from, mask, results);
                QVERIFY(results.records == plainSearch(from, mask));
                QVERIFY(results.way.scannedNames);
                QVERIFY(results.way.entriesFollowed <= reorderedEntries);
            }
        }
        SearchResults results;
        searchRecords(root, "rep", results);
        QVERIFY(results.records.size() > 20);
        QCOMPARE(results.way.entriesFollowed > 0, followsLists);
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
