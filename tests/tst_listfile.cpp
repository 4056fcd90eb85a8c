// The catalogue stream: reading, writing, freeing, and the byte rules that
// keep stored blocks intact.
#include "CatalogueSupport.h"
#include "FileRecord.h"
#include "RecordBuilder.h"

#include <QFile>
#include <QTest>

#include <cstring>

using namespace quarvin;
using testsupport::chainStream;

namespace {

// Records each addNode call, so the test can see which records the reader hands to a tree sink,
// with which parent handle and image index.
struct NodeLog : TreeNodeSink {
    struct Node {
        void *parent;
        QByteArray name;
        int image;
    };
    // Nodes are held through unique_ptr so that the pointers handed out as parent handles stay
    // valid while the vector grows.
    std::vector<std::unique_ptr<Node>> nodes;
    void *addNode(void *parentNode, const FileRecord &record, int imageIndex) override
    {
        nodes.push_back(std::make_unique<Node>(Node{parentNode, record.name().toByteArray(), imageIndex}));
        // The returned pointer is what the reader later passes back as parentNode for this
        // record's children.
        return nodes.back().get();
    }
};

// C:\ holding Docs (holding a.txt), then b.txt.
RecordNode workedExample()
{
    return RecordNode::folder("C:\\", {RecordNode::folder("Docs", {RecordNode::file("a.txt", 10)}),
                                       RecordNode::file("b.txt", 20)});
}

// Reads the header block, then the record tree, from one stream in that order. Both steps consume
// the stream in sequence, so the tree reader starts right after the header. Cut streams end in
// StreamError, as cutStreamsFail shows.
std::unique_ptr<RecordTree> readBytes(const QByteArray &bytes, QByteArray *header = nullptr,
                                      TreeNodeSink *sink = nullptr)
{
    InputStream in(StreamBuffer::fromBytes(bytes));
    QByteArray h = readHeaderBlock(in);
    if (header)
        *header = h;
    return readRecordTree(in, sink);
}

// Rebuilds a whole stream: the header block from the kept header text, then the records in the
// tree's current child order.
QByteArray writeBack(RecordTree &tree, const QByteArray &header)
{
    ByteArraySink out;
    const QByteArray head = headerBlockBytes(header);
    out.write(head.constData(), size_t(head.size()));
    writeRecordTree(tree.root(), out);
    return out.bytes;
}

// Compares what is written with the expected bytes as it goes, so that very
// large trees need no second copy.
struct CompareSink : OutputSink {
    const QByteArray &expected;
    qsizetype pos = 0;
    bool same = true;
    explicit CompareSink(const QByteArray &e) : expected(e) {}
    void write(const void *data, size_t n) override
    {
        // Once a mismatch or an overrun is seen, same stays false and memcmp is no longer run. The
        // short-circuit keeps memcmp from reading past the end of expected.
        if (same && (pos + qsizetype(n) > expected.size() || std::memcmp(expected.constData() + pos, data, n)))
            same = false;
        // pos keeps counting after a mismatch, so comparing it with the expected size afterwards
        // also catches output that is too short or too long.
        pos += qsizetype(n);
    }
};

}  // namespace

class TestListFile : public QObject {
    Q_OBJECT
private slots:
    void workedExampleShapeAndNodes()
    {
        const QByteArray bytes = catalogueStream("hdr", workedExample());
        // The stream is the header block plus four record blocks, one for each record in the
        // example.
        QCOMPARE(bytes.size(), 2656);
        NodeLog log;
        QByteArray header;
        auto tree = readBytes(bytes, &header, &log);
        QCOMPARE(header, QByteArray("hdr"));
        QCOMPARE(tree->recordCount(), size_t(4));
        FileRecord *root = tree->root();
        QCOMPARE(root->children().size(), size_t(2));
        QCOMPARE(root->children()[0]->name(), "Docs");
        QCOMPARE(root->children()[0]->children()[0]->name(), "a.txt");
        QCOMPARE(root->children()[0]->children()[0]->parent(), root->children()[0]);
        QCOMPARE(root->children()[1]->name(), "b.txt");
        // Sizes are read back as double values.
        QCOMPARE(root->children()[1]->size(), 20.0);
        // Nodes for the root (top level, image 0) and Docs (image 1) only.
        QCOMPARE(log.nodes.size(), size_t(2));
        QCOMPARE(log.nodes[0]->parent, nullptr);
        QCOMPARE(log.nodes[0]->image, 0);
        QCOMPARE(log.nodes[1]->parent, log.nodes[0].get());
        QCOMPARE(log.nodes[1]->name, QByteArray("Docs"));
        QCOMPARE(log.nodes[1]->image, 1);
    }

    void roundTripKeepsEveryByte_data()
    {
        QTest::addColumn<QByteArray>("stream");
        QTest::addColumn<QByteArray>("expected");

        // Arbitrary bytes in padding, size, and after the texts' terminators.
        QByteArray noisy = catalogueStream("header", workedExample());
        for (int r = 0; r < 4; ++r) {
            // Points at each of the four record blocks in stream order, just past the header
            // block.
            char *b = noisy.data() + kHeaderSize + r * kRecordSize;
            std::memcpy(b + field::kPadding, "\x01\xFE\x7F\x80\x00\xFF", 6);
            // These bytes go past the terminator, 100 bytes into the name field.
            std::memcpy(b + field::kName + 100, "after-terminator", 16);
            std::memcpy(b + field::kComment + 5, "\xCF\xF0\xE8", 3);
            b[field::kSize + 3] = char(0xAB);
        }
        QByteArray noisyExpected = noisy;
        // Only the root's name field changes, because writing zeroes a root named C:\. Every other
        // noisy byte must come back exactly as read.
        std::memset(noisyExpected.data() + kHeaderSize, 0, field::kNameSize);  // 'C:\' is zeroed
        QTest::newRow("noisy blocks, root C:\\") << noisy << noisyExpected;

        RecordNode lone = RecordNode::folder("");
        // With an empty header and a single record, the stream is just the header block and the
        // root block.
        QTest::newRow("856 bytes, no children") << catalogueStream("", lone) << catalogueStream("", lone);

        RecordNode negative = RecordNode::folder("R");
        // A negative child index is kept as stored and written back unchanged.
        negative.lastChildIndex = -5;
        QTest::newRow("lastChildIndex -5") << catalogueStream("x", negative) << catalogueStream("x", negative);

        RecordNode fileRoot = RecordNode::file("root-file");
        // A root stored as a file must still round-trip.
        QTest::newRow("root of kind F") << catalogueStream("x", fileRoot) << catalogueStream("x", fileRoot);

        // The trailing bytes after the last record are neither read into the tree nor written
        // back. The root is again C:\, so its name is zeroed too.
        QByteArray extra = catalogueStream("x", workedExample()) + QByteArray(1000, 'z');
        QByteArray extraExpected = catalogueStream("x", workedExample());
        std::memset(extraExpected.data() + kHeaderSize, 0, field::kNameSize);
        QTest::newRow("extra bytes after the tree") << extra << extraExpected;

        // The header is kept up to its first zero byte only.
        QByteArray header = catalogueStream("", lone);
        // Since the header's first byte is zero, the kept header is empty and the tail is dropped.
        // The result matches a stream built with an empty header.
        std::memcpy(header.data(), "\0tail", 5);
        QTest::newRow("header starting with zero") << header << catalogueStream("", lone);
        QByteArray abc = catalogueStream("", lone);
        // ABC is kept, and the junk after its zero byte is dropped.
        std::memcpy(abc.data(), "ABC\0junk", 8);
        QTest::newRow("header ABC") << abc << catalogueStream("ABC", lone);
        QByteArray full = catalogueStream("", lone);
        std::memset(full.data(), 'H', kHeaderSize);
        // A header with no zero byte at all is kept whole.
        QTest::newRow("header without zero") << full << full;
    }

    void roundTripKeepsEveryByte()
    {
        QFETCH(QByteArray, stream);
        QFETCH(QByteArray, expected);
        QByteArray header;
        auto tree = readBytes(stream, &header);
        // The test passes only if every written byte equals the expected stream.
        QCOMPARE(writeBack(*tree, header), expected);
    }

    void backslashNameIsZeroedInMemoryToo()
    {
        auto tree = readBytes(catalogueStream("", workedExample()));
        QCOMPARE(tree->root()->name(), "C:\\");
        // Writing is what zeroes the name: before writeBack it still reads C:\, and afterwards the
        // in-memory record is empty too.
        const QByteArray written = writeBack(*tree, "");
        QCOMPARE(tree->root()->name(), "");
        QCOMPARE(written.mid(kHeaderSize, field::kNameSize), QByteArray(field::kNameSize, '\0'));
        // Only the root is affected; the children keep their names.
        QCOMPARE(tree->root()->children()[1]->name(), "b.txt");
    }

    // Walks read each record's name, kind and struck/damaged bits from the
    // compact copies kept beside the links; the copies must say exactly what
    // the stored block says.
    void compactCopiesMatchTheBlocks_data()
    {
        QTest::addColumn<QByteArray>("name");      // the stored name field's bytes
        QTest::addColumn<int>("struck");
        QTest::addColumn<int>("attributes");
        QTest::newRow("plain") << QByteArray("a.txt") << 0 << 0;
        // Only a struck value of 1 counts as struck out, and any other value is kept raw in
        // struckOut(). The damaged bit is read from the attributes byte.
        QTest::newRow("bytes after the terminator") << QByteArray("ab\0after", 9) << 1 << 0x80;
        // A name that fills the whole field with no zero byte is taken whole.
        QTest::newRow("no terminator") << QByteArray(field::kNameSize, '\xE9') << 2 << 0x7F;
        // A leading zero byte gives an empty name, whatever follows it.
        QTest::newRow("empty") << QByteArray("\0x", 2) << 255 << 0xFF;
    }

    void compactCopiesMatchTheBlocks()
    {
        QFETCH(QByteArray, name);
        QFETCH(int, struck);
        QFETCH(int, attributes);
        QByteArray stream = catalogueStream("", RecordNode::folder("R", {RecordNode::file("x"), RecordNode::file("y")}));
        // Skipping the header and the root's block lands on the first child, x.
        char *b = stream.data() + kHeaderSize + kRecordSize;  // the first file
        // The field is cleared first, so a short name is not followed by leftover bytes of the old
        // one.
        std::memset(b + field::kName, 0, field::kNameSize);
        std::memcpy(b + field::kName, name.constData(), size_t(name.size()));
        b[field::kStruckOut] = char(struck);
        b[field::kAttributes] = char(attributes);
        auto tree = readBytes(stream);
        const FileRecord *r = tree->root()->children()[0];
        const qsizetype end = name.indexOf('\0');
        // The expected name is the field up to its first zero byte, or the whole field if it has
        // none.
        QCOMPARE(r->name(), end < 0 ? name : name.left(end));
        QCOMPARE(r->isStruckOut(), struck == 1);
        QCOMPARE(r->struckOut(), uint8_t(struck));
        QCOMPARE(r->isDamaged(), bool(attributes & AttrDamaged));
        QCOMPARE(r->attributes(), uint8_t(attributes));
        // Changing the first child's block must neither shift nor change its neighbour.
        QCOMPARE(tree->root()->children()[1]->name(), "y");
        QCOMPARE(writeBack(*tree, ""), stream);  // the blocks stay exact
    }

    void writeFollowsCurrentChildOrder()
    {
        auto tree = readBytes(catalogueStream("", workedExample()));
        // The callback swaps the children in place and returns true to report a change, so Docs
        // and b.txt trade places.
        tree->root()->reorderChildren([](std::span<FileRecord *> kids) {
            std::swap(kids[0], kids[1]);
            return true;
        });
        const QByteArray written = writeBack(*tree, "");
        auto again = readBytes(written);
        QCOMPARE(again->root()->children()[0]->name(), "b.txt");
        // Docs moved to second place and still holds a.txt, so its whole subtree moved with it.
        QCOMPARE(again->root()->children()[1]->children()[0]->name(), "a.txt");
    }

    // A record remembers that its child list, or one below it, was
    // reordered; a reorder that moved nothing leaves no mark, and the
    // records beside and below the reordered one keep theirs clear.
    void reorderMarksTheRecordAndItsAncestors()
    {
        auto tree = readBytes(catalogueStream(
            "", RecordNode::folder("r", {RecordNode::folder("a", {RecordNode::folder("b", {RecordNode::file("x"),
                                                                                              RecordNode::folder("c", {RecordNode::file("y"), RecordNode::file("z")})})}),
                                         RecordNode::folder("d", {RecordNode::file("u"), RecordNode::file("v")})})));
        FileRecord *r = tree->root(), *a = r->children()[0], *d = r->children()[1];
        FileRecord *b = a->children()[0], *c = b->children()[1];
        // Lists, in order, which of the five records still have the stream-order flag set. All of
        // them start with it set after reading.
        auto clear = [&] {
            QStringList out;
            for (FileRecord *x : {r, a, b, c, d})
                if (x->descendantsInStreamOrder())
                    out << QString::fromLatin1(x->name().toByteArray());
            return out.join(' ');
        };
        QCOMPARE(clear(), QString("r a b c d"));
        // A callback that returns false reports no move, and no flag changes.
        QVERIFY(!b->reorderChildren([](std::span<FileRecord *>) { return false; }));
        QCOMPARE(clear(), QString("r a b c d"));
        QVERIFY(b->reorderChildren([](std::span<FileRecord *> kids) {
            std::swap(kids[0], kids[1]);
            return true;
        }));
        QCOMPARE(b->children()[0], c);
        // Reordering b clears b and its ancestors a and r. c below it and d beside it keep their
        // flags.
        QCOMPARE(clear(), QString("c d"));
        QVERIFY(d->reorderChildren([](std::span<FileRecord *> kids) {
            std::swap(kids[0], kids[1]);
            return true;
        }));
        // d's own reorder clears d; r was already clear.
        QCOMPARE(clear(), QString("c"));
        QVERIFY(c->reorderChildren([](std::span<FileRecord *> kids) {
            std::swap(kids[0], kids[1]);
            return true;
        }));
        // After c is reordered, no record keeps the flag.
        QCOMPARE(clear(), QString());
    }

    void cutStreamsFail_data()
    {
        QTest::addColumn<int>("length");
        QTest::newRow("empty") << 0;
        QTest::newRow("inside the header") << 100;
        // The header block alone, with no root record after it.
        QTest::newRow("header only") << kHeaderSize;
        QTest::newRow("inside the root") << kHeaderSize + 300;
        // The stream is one byte short of complete.
        QTest::newRow("inside the last record") << 2656 - 1;
        // The stream ends exactly on a record boundary, one record early, and that must still
        // fail.
        QTest::newRow("last record missing") << 2656 - kRecordSize;
    }

    void cutStreamsFail()
    {
        QFETCH(int, length);
        const QByteArray bytes = catalogueStream("", workedExample()).left(length);
        // Every cut stream must raise StreamError instead of yielding a partial tree.
        QVERIFY_THROWS_EXCEPTION(StreamError, readBytes(bytes));
    }

    void hugeChildCountFailsCleanly()
    {
        RecordNode root = RecordNode::folder("R", {RecordNode::file("a")});
        // Both this child index and the maximum int on the next line are far beyond the two
        // records the stream holds. Both must end in StreamError.
        root.lastChildIndex = 2147483647 - 1;
        QVERIFY_THROWS_EXCEPTION(StreamError, readBytes(catalogueStream("", root)));
        root.lastChildIndex = 2147483647;
        QVERIFY_THROWS_EXCEPTION(StreamError, readBytes(catalogueStream("", root)));
    }

    // A large catalogue's arrays (the records, the name chunks) are filled
    // right after they are made: they ask for huge pages, so that they take
    // one fault per 2 MiB. The mapping holding each shows the advice ("hg")
    // among its flags.
    void largeTreesAskForHugePages()
    {
        // 300000 chained records make the arrays large enough for the huge-page path.
        auto tree = readBytes(chainStream(300000));
        const auto flagsAt = [](const void *p) {
            QFile smaps(QStringLiteral("/proc/self/smaps"));
            if (!smaps.open(QIODevice::ReadOnly))
                return QByteArray();
            bool inside = false;
            for (const QByteArray &line : smaps.readAll().split('\n')) {
                const int dash = line.indexOf('-'), space = line.indexOf(' ');
                // A mapping's first line has a dash inside its address range before the first
                // space, and the character before that space is never ':'. This tells it apart
                // from the "Key: value" field lines.
                if (dash > 0 && space > dash && line[space - 1] != ':') {  // "start-end perms ...", a mapping
                    const auto at = reinterpret_cast<uintptr_t>(p);
                    // inside records whether p falls in [start, end) of the latest mapping. The
                    // next VmFlags line belongs to that same mapping.
                    inside = line.left(dash).toULongLong(nullptr, 16) <= at
                             && at < line.mid(dash + 1, space - dash - 1).toULongLong(nullptr, 16);
                } else if (inside && line.startsWith("VmFlags:")) {
                    return line;
                }
            }
            return QByteArray();
        };
        // Takes a record from the middle of the array, away from its edges.
        const FileRecord *middle = &tree->records()[tree->recordCount() / 2];
        QVERIFY2(flagsAt(middle).contains(" hg"), flagsAt(middle).constData());
        // Takes a byte inside the first name chunk.
        const char *name = tree->nameRuns()[0].data + 1;
        QVERIFY2(flagsAt(name).contains(" hg"), flagsAt(name).constData());
    }

    void millionNestedFoldersReadAndWriteBack()
    {
        // A million nested levels, which both the read and the write must handle.
        const int depth = 1000000;
        const QByteArray bytes = chainStream(depth);
        QByteArray header;
        auto tree = readBytes(bytes, &header);
        QCOMPARE(tree->recordCount(), size_t(depth));
        // records() holds the records in stream order, so the deepest one comes last.
        const FileRecord *last = &tree->records()[depth - 1];
        QCOMPARE(last->name(), "d999999");
        // Every record except the root itself is counted as a folder below the root.
        QCOMPARE(countBelow(*tree->root()).folders, uint64_t(depth - 1));
        CompareSink out(bytes);
        const QByteArray head = headerBlockBytes(header);
        out.write(head.constData(), size_t(head.size()));
        // writeRecordTree returns true when it finishes without being cancelled.
        QVERIFY(writeRecordTree(tree->root(), out));
        QVERIFY(out.same);
        // Equal positions mean the output had exactly the stream's length.
        QCOMPARE(out.pos, bytes.size());
        // freeRecordTree takes the unique_ptr and leaves it null.
        freeRecordTree(tree);
        QVERIFY(!tree);
    }

    void progressAndCancelHooks()
    {
        auto tree = readBytes(catalogueStream("", workedExample()));
        struct Ctx {
            int steps = 0;
            std::atomic<bool> cancel{false};
        } ctx;
        WriteHooks hooks;
        hooks.context = &ctx;
        hooks.cancelFlag = &ctx.cancel;
        hooks.progressStep = [](void *c) {
            auto *x = static_cast<Ctx *>(c);
            // Cancel is raised during the second progress step, after two records have gone out.
            if (++x->steps == 2)
                x->cancel = true;
        };
        ByteArraySink out;
        // false reports a cancelled write. The sink holds exactly the first two record blocks,
        // with no header, because only the records were written here.
        QVERIFY(!writeRecordTree(tree->root(), out, hooks));
        QCOMPARE(ctx.steps, 2);
        QCOMPARE(out.bytes.size(), 2 * kRecordSize);

        ctx.steps = 0;
        ctx.cancel = false;
        // Without a cancel flag the write runs to the end, with one progress step per record: four
        // for the example.
        hooks.cancelFlag = nullptr;
        ByteArraySink all;
        QVERIFY(writeRecordTree(tree->root(), all, hooks));
        QCOMPARE(ctx.steps, 4);
    }

    void extendedRealSizes_data()
    {
        QTest::addColumn<double>("value");
        // 1099511627777 is 2^40 + 1 and 4294967295 is 2^32 - 1, both with many significant bits.
        // 1536, 2560 and 3584 have set bits below their leading one.
        for (double v : {0.0, 1.0, 1536.0, 2560.0, 3584.0, 1048576.0, 1099511627777.0, 4294967295.0})
            QTest::newRow(QByteArray::number(v, 'f', 0)) << v;
    }

    void extendedRealSizes()
    {
        QFETCH(double, value);
        uint8_t bytes[10];
        doubleToExtended(value, bytes);
        // Each value must survive the trip to the 10-byte form and back exactly.
        QCOMPARE(extendedToDouble(bytes), value);
    }

    void extendedRealLayout()
    {
        // 1.0: explicit integer bit set, exponent bias 16383.
        const uint8_t one[10] = {0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x3F};
        QCOMPARE(extendedToDouble(one), 1.0);
        // For -2.0, the top bit of the last byte is the sign, and the exponent 0x4000 is one above
        // the bias.
        const uint8_t minusTwo[10] = {0, 0, 0, 0, 0, 0, 0, 0x80, 0x00, 0xC0};
        QCOMPARE(extendedToDouble(minusTwo), -2.0);
        uint8_t out[10];
        doubleToExtended(1.0, out);
        // Writing 1.0 gives exactly the same ten bytes.
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(out), 10),
                 QByteArray(reinterpret_cast<const char *>(one), 10));
    }

    void recordChangesStayInTheirFields()
    {
        auto tree = readBytes(catalogueStream("", workedExample()));
        FileRecord *a = tree->root()->children()[0]->children()[0];
        // Each setter writes only its own field of the block.
        a->setMark(MarkNotNeeded);
        a->setMarkedBelow(-3);
        // The 300 bytes are cut to 255, which leaves the byte at offset 255 of the field for the
        // terminator.
        a->setComment(QByteArray(300, 'c'));
        QCOMPARE(a->mark(), uint8_t(MarkNotNeeded));
        QCOMPARE(a->markedBelow(), -3);
        QCOMPARE(a->comment().size(), 255);
        QCOMPARE(a->block()[field::kComment + 255], uint8_t(0));
        // The created field stays empty because no setter touched it.
        QCOMPARE(a->created(), "");
        a->setComment("x");
        QCOMPARE(a->comment(), "x");
        // A shorter comment clears the rest of the field, so none of the old c bytes remain after
        // its terminator.
        QCOMPARE(a->block()[field::kComment + 1], uint8_t(0));
        QCOMPARE(a->block()[field::kComment + 200], uint8_t(0));
    }
};

QTEST_GUILESS_MAIN(TestListFile)
#include "tst_listfile.moc"
