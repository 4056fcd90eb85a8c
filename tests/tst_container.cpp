// The ZIP container against real files, real zip/unzip and Python's zipfile,
// and kvtool's basic commands.
#include "CatalogueSupport.h"
#include "Container.h"
#include "OpenListFile.h"
#include "RecordBuilder.h"
#include "TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using namespace quarvin;
using namespace testsupport;

namespace {

// Builds a four-record tree: the root, folder Docs holding the 1536-byte a.txt, and a 20-byte file
// whose name is raw non-ASCII bytes. recordCount() of 4 and the size 20.0 of the root's second
// child are checked against it further down.
RecordNode sampleTree()
{
    return RecordNode::folder("C:\\", {RecordNode::folder("Docs", {RecordNode::file("a.txt", 1536)}),
                                       RecordNode::file("\xCF\xF0\xE8\xE2\xE5\xF2.txt", 20)});
}

// Sets or unsets an environment variable for one scope.
struct EnvGuard {
    // old keeps the value seen before the change; had is needed as well because qgetenv gives an
    // empty array both for an unset variable and for one set to empty.
    QByteArray name, old;
    bool had;
    // The previous state is captured in the initialiser list, before the body changes the
    // variable.
    EnvGuard(const char *n, const QString &value) : name(n), old(qgetenv(n)), had(qEnvironmentVariableIsSet(n))
    {
        // A null QString means "unset". An empty but non-null string is put as an empty value.
        if (value.isNull())
            qunsetenv(n);
        else
            qputenv(n, value.toLocal8Bit());
    }
    // Puts back exactly what the constructor found, so a variable that was unset is unset again
    // rather than left empty.
    ~EnvGuard()
    {
        if (had)
            qputenv(name, old);
        else
            qunsetenv(name);
    }
};

// A zip made by Info-ZIP from files named `members` holding `contents`.
bool infoZip(const QString &dir, const QString &zipName, const QStringList &members, const QByteArray &contents,
             const QStringList &extraArgs = {})
{
    // Each member gets the same bytes. The first failed write returns false and leaves any members
    // already written in dir.
    for (const QString &m : members)
        if (!writeAll(dir + "/" + m, contents))
            return false;
    // zip runs inside dir, so members are stored by bare name. extraArgs come after "-9", so the
    // "-0" passed by unpackReadsTheMemberOnce follows it on the command line.
    const RunResult r = run("zip", QStringList{"-q", "-9"} + extraArgs + QStringList{zipName} + members, dir);
    // The source files are removed whether or not zip succeeded, so only the archive remains for
    // the test.
    for (const QString &m : members)
        QFile::remove(dir + "/" + m);
    return r.exitCode == 0;
}

}  // namespace

// Each test function works in its own subfolder of one temporary folder, which is removed with the
// object.
class TestContainer : public QObject {
    Q_OBJECT
    QTemporaryDir tmp;
    // Ends with "/", so paths are formed by appending bare names.
    QString dir;

private slots:
    // Qt Test calls init before every test function and data row. Rows of one function share the
    // same folder, so tests remove earlier outputs themselves.
    void init()
    {
        dir = tmp.path() + "/" + QTest::currentTestFunction() + "/";
        QDir().mkpath(dir);
    }

    // Only the last extension is stripped unless it repeats: "a.kv.kv" gives "a" but "a.b.kv"
    // gives "a.b". A dot in the folder part is not an extension, and a bare name has an empty
    // folder.
    void baseNames_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("folder");
        QTest::newRow("plain") << "/d/lists/disk1.kv" << "disk1" << "/d/lists/";
        QTest::newRow("double extension") << "/d/a.kv.kv" << "a" << "/d/";
        QTest::newRow("two dots") << "/d/a.b.kv" << "a.b" << "/d/";
        QTest::newRow("no extension") << "/d/noext" << "noext" << "/d/";
        QTest::newRow("no folder") << "list.kv" << "list" << "";
        QTest::newRow("dot in folder") << "/d.x/list" << "list" << "/d.x/";
    }

    void baseNames()
    {
        QFETCH(QString, path);
        QFETCH(QString, base);
        QFETCH(QString, folder);
        QCOMPARE(listBaseName(path), base);
        QCOMPARE(listFolderOf(path), folder);
    }

    // With no obstacle, the list folder is chosen even though both variables are set. With a
    // folder in the way, TMP wins over TEMP. With neither set, unpackFolderFor still answers the
    // list folder.
    void unpackFolderRules_data()
    {
        QTest::addColumn<bool>("folderInTheWay");
        QTest::addColumn<QString>("tmp");
        QTest::addColumn<QString>("temp");
        QTest::addColumn<QString>("expected");  // L = list folder, T = $TMP, E = $TEMP
        QTest::newRow("free") << false << "T" << "E" << "L";
        QTest::newRow("folder, TMP set") << true << "T" << "E" << "T";
        QTest::newRow("folder, only TEMP") << true << QString() << "E" << "E";
        QTest::newRow("folder, neither") << true << QString() << QString() << "L";
    }

    void unpackFolderRules()
    {
        QFETCH(bool, folderInTheWay);
        QFETCH(QString, tmp);
        QFETCH(QString, temp);
        QFETCH(QString, expected);
        // Both candidate folders exist in every row, so only the environment decides which one is
        // picked.
        const QString tmpDir = dir + "tmpdir", tempDir = dir + "tempdir";
        QDir().mkpath(tmpDir);
        QDir().mkpath(tempDir);
        // A folder named disk1 occupies the path the unpacked file "disk1" would take beside the
        // list.
        if (folderInTheWay)
            QDir().mkpath(dir + "disk1");
        // A null row value leaves the variable unset for the whole test; the guards restore it
        // afterwards.
        EnvGuard g1("TMP", tmp.isNull() ? QString() : tmpDir);
        EnvGuard g2("TEMP", temp.isNull() ? QString() : tempDir);
        // The list folder is dir itself, which already ends in "/"; the temporary folders get the
        // slash appended.
        const QString want = expected == "L" ? dir : expected == "T" ? tmpDir + "/" : tempDir + "/";
        QCOMPARE(unpackFolderFor(dir + "disk1.kv"), want);

        // And the real unpack goes there, leaving nothing behind once read.
        writeListFile(dir + "disk1.kv", catalogueStream("h", sampleTree()));
        const QString unpacked = unpackListFile(dir + "disk1.kv");
        // In the "neither" row, the folder chosen is still blocked by disk1, so the actual unpack
        // falls back to a uniquely named file under QDir::tempPath() starting with "disk1.".
        if (folderInTheWay && expected == "L") {
            // The folder stands at the usual path: a fresh name in the system's temporary folder.
            QVERIFY(unpacked.startsWith(QDir::tempPath() + "/disk1."));
        } else {
            QCOMPARE(unpacked, want + "disk1");
        }
        // The unpacked file is left for the caller, so the test removes it after checking its
        // bytes.
        QCOMPARE(readAll(unpacked), catalogueStream("h", sampleTree()));
        QFile::remove(unpacked);
    }

    void unpackNeverOverwrites()
    {
        const QByteArray stream = catalogueStream("h", sampleTree());
        const QString tmpDir = dir + "tmpdir";
        QDir().mkpath(tmpDir);
        EnvGuard g1("TMP", tmpDir);
        // TEMP is unset so that TMP is the only temporary folder offered.
        EnvGuard g2("TEMP", QString());
        writeListFile(dir + "disk1.kv", stream);

        // A file where the unpacked file would go: the temporary folder is used.
        writeAll(dir + "disk1", "precious");
        QString unpacked = unpackListFile(dir + "disk1.kv");
        // The regular file at dir/disk1 pushes the unpack into TMP, and its content stays
        // untouched.
        QCOMPARE(unpacked, tmpDir + "/disk1");
        QCOMPARE(readAll(dir + "disk1"), QByteArray("precious"));

        // That one taken too: a fresh unique name.
        const QString second = unpackListFile(dir + "disk1.kv");
        // tmpDir/disk1 is still there from the first unpack, so the second must pick yet another
        // name.
        QVERIFY(second != unpacked && !second.isEmpty());
        QCOMPARE(readAll(second), stream);
        QCOMPARE(readAll(unpacked), stream);
        QFile::remove(unpacked);
        QFile::remove(second);

        // A list file without an extension is never its own unpacked file.
        writeListFile(dir + "noext", stream);
        const QByteArray container = readAll(dir + "noext");
        unpacked = unpackListFile(dir + "noext");
        QVERIFY(unpacked != dir + "noext");
        QCOMPARE(readAll(dir + "noext"), container);
        QCOMPARE(readAll(unpacked), stream);
        QFile::remove(unpacked);
    }

    void openNeverWritesTheListFile()
    {
        writeListFile(dir + "l.kv", catalogueStream("h", sampleTree()));
        const QByteArray before = readAll(dir + "l.kv");
        // Owner read-only, so any attempt to write the list file would fail and show up in the
        // checks below.
        QFile::setPermissions(dir + "l.kv", QFileDevice::ReadOwner);
        const QDateTime mtime = QFileInfo(dir + "l.kv").lastModified();
        OpenedCatalogue c = openListFile(dir + "l.kv");
        QCOMPARE(c.status, OpenStatus::Ok);
        QCOMPARE(readAll(dir + "l.kv"), before);
        QCOMPARE(QFileInfo(dir + "l.kv").lastModified(), mtime);
        // openListFile unpacks to "l" beside the list and deletes it once the tree is read.
        QVERIFY(!QFile::exists(dir + "l"));  // the unpacked file is gone
        QCOMPARE(c.tree->root()->children()[1]->size(), 20.0);
    }

    void repackedFilesPassRealTools()
    {
        const QByteArray stream = catalogueStream("header", sampleTree());
        writeListFile(dir + "disk1.kv", stream);
        // unzip -t checks every member's CRC and exit status 0 means the archive is sound.
        const RunResult test = run("unzip", {"-t", dir + "disk1.kv"});
        QVERIFY2(test.exitCode == 0, test.out + test.err);
        const RunResult list = run("unzip", {"-Z", "-1", dir + "disk1.kv"});
        // The single member is named "~tmp~" followed by the list's base name.
        QCOMPARE(list.out, QByteArray("~tmp~disk1\n"));
        // Python asserts there is exactly one member, that it is deflated, and writes its raw
        // bytes to stdout for comparison.
        const RunResult py = run("python3", {"-c",
                                             "import sys,zipfile\n"
                                             "z=zipfile.ZipFile(sys.argv[1])\n"
                                             "i=z.infolist()\n"
                                             "assert len(i)==1 and i[0].compress_type==zipfile.ZIP_DEFLATED\n"
                                             "sys.stdout.buffer.write(z.read(i[0]))",
                                             dir + "disk1.kv"});
        QVERIFY2(py.exitCode == 0, py.err);
        QCOMPARE(py.out, stream);
        QCOMPARE(run("unzip", {"-p", dir + "disk1.kv"}).out, stream);
    }

    void infoZipListOpens()
    {
        const QByteArray stream = catalogueStream("made by zip", sampleTree());
        // The member is named catalog.dat, not the list's base name, so opening does not depend on
        // the member's name.
        QVERIFY(infoZip(dir, "z.kv", {"catalog.dat"}, stream));
        OpenedCatalogue c = openListFile(dir + "z.kv");
        QCOMPARE(c.status, OpenStatus::Ok);
        QCOMPARE(c.headerText, QByteArray("made by zip"));
        QCOMPARE(c.tree->recordCount(), size_t(4));
        // Opening leaves the Info-ZIP archive with its original member name.
        QCOMPARE(run("unzip", {"-Z", "-1", dir + "z.kv"}).out, QByteArray("catalog.dat\n"));
    }

    // A deflated member is inflated by the streaming inflater a piece at a
    // time; only other members go through libzip's stream. Either way the
    // records are taken from the pieces as they are unpacked, not by a
    // second pass over the file. The method is checked, not just the
    // bytes: a fallback gives the same bytes, only slower. The catalogue is
    // a few pieces long, so that blocks are split between pieces; its
    // records must equal those a reader of the whole stream finds.
    void unpackReadsTheMemberOnce_data()
    {
        QTest::addColumn<QString>("maker");
        QTest::addColumn<int>("method");
        QTest::newRow("written here") << "ours" << int(UnpackMethod::Inflated);
        QTest::newRow("zip -9") << "zip9" << int(UnpackMethod::Inflated);
        QTest::newRow("zip -0 (stored)") << "zip0" << int(UnpackMethod::Streamed);
    }

    // rows: 60 folders of 98 files, plus an inner folder with one file in the 6 folders where f %
    // 10 == 1. Name padding (f*98+i) % 250 covers every length from 0 to 249; for example f=2,
    // i=54 gives 250 % 250 = 0 x's.
    void unpackReadsTheMemberOnce()
    {
        QFETCH(QString, maker);
        QFETCH(int, method);
        // 6 000 records (3.6 MB): folders of files, some folders nested, a
        // struck-out and a damaged entry, names of every length up to the
        // field's.
        std::vector<RecordNode> folders;
        for (int f = 0; f < 60; ++f) {
            std::vector<RecordNode> files;
            for (int i = 0; i < 98; ++i) {
                RecordNode n = RecordNode::file(QByteArray("f") + QByteArray::number(f) + '_'
                                                    + QByteArray((f * 98 + i) % 250, 'x'),
                                                i);
                // Every folder has file 7 struck out and file 9 damaged, so these flags also land
                // in records that straddle pieces.
                if (i == 7)
                    n.fields.struckOut = 1;
                if (i == 9)
                    n.fields.attributes = AttrDamaged;
                files.push_back(std::move(n));
            }
            if (f % 10 == 1)
                files.push_back(RecordNode::folder("inner" + QByteArray::number(f), {RecordNode::file("deep")}));
            folders.push_back(RecordNode::folder("d" + QByteArray::number(f), std::move(files)));
        }
        const QByteArray stream = catalogueStream("header text", RecordNode::folder("C:\\", std::move(folders)));
        // Over 3 MiB guarantees the member spans several pieces.
        QVERIFY(stream.size() > 3 * (1 << 20));
        // Rows share the folder, and zip would update an archive left by the previous row rather
        // than start a new one.
        QFile::remove(dir + "m.kv");
        if (maker == "ours")
            writeListFile(dir + "m.kv", stream);
        else
            QVERIFY(infoZip(dir, "m.kv", {"m"}, stream, {maker == "zip9" ? "-9" : "-0"}));
        // Starts as None, so a call that never reports its method fails the comparison.
        UnpackMethod how = UnpackMethod::None;
        const QString unpacked = unpackListFile(dir + "m.kv", &how);
        QVERIFY(!unpacked.isEmpty());
        QCOMPARE(int(how), method);
        QCOMPARE(readAll(unpacked), stream);
        QFile::remove(unpacked);

        const OpenedCatalogue c = openListFile(dir + "m.kv");
        QCOMPARE(c.status, OpenStatus::Ok);
        QCOMPARE(int(c.unpackMethod), method);
        // Records must have been taken while unpacking, not by reading the unpacked file again.
        QVERIFY(c.readWhileUnpacking);
        QVERIFY(!QFile::exists(dir + "m"));
        QCOMPARE(c.headerText, QByteArray("header text"));
        // The whole stream read in one go is the reference the piecewise result must match.
        const std::unique_ptr<RecordTree> whole = readTree(stream);
        QCOMPARE(c.tree->recordCount(), whole->recordCount());
        const auto got = c.tree->records(), want = whole->records();
        // The root record starts 256 bytes into the buffer, after the header.
        const uint8_t *base = got[0].block() - 256;
        for (size_t i = 0; i < got.size(); ++i) {
            const FileRecord &g = got[i], &w = want[i];
            // Records lie contiguously in 600-byte blocks. Record 2, for example, starts at base +
            // 256 + 1200, even when its bytes arrived split across two pieces.
            QCOMPARE(g.block(), base + 256 + 600 * i);
            QVERIFY2(std::memcmp(g.block(), w.block(), 600) == 0, qPrintable(QString::number(i)));
            QCOMPARE(g.name(), w.name());
            QCOMPARE(g.kind(), w.kind());
            QCOMPARE(g.isStruckOut(), w.isStruckOut());
            QCOMPARE(g.isDamaged(), w.isDamaged());
            // Parents are compared by index, because the two trees hold different pointers. The
            // root has no parent and maps to size_t(-1).
            QCOMPARE(g.parent() ? c.tree->indexOf(g.parent()) : size_t(-1),
                     w.parent() ? whole->indexOf(w.parent()) : size_t(-1));
            QCOMPARE(g.children().size(), w.children().size());
            QCOMPARE(c.tree->subtreeEnd(i), whole->subtreeEnd(i));
        }
    }

    void badContainers_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("status");
        QTest::newRow("not a zip") << "text" << int(OpenStatus::NotAnArchive);
        QTest::newRow("missing") << "missing" << int(OpenStatus::NotAnArchive);
        QTest::newRow("empty file") << "emptyfile" << int(OpenStatus::NotAnArchive);
        QTest::newRow("no member") << "nomember" << int(OpenStatus::UnpackFailed);
        QTest::newRow("two members") << "two" << int(OpenStatus::UnpackFailed);
        QTest::newRow("folder entry and file") << "folder" << int(OpenStatus::UnpackFailed);
        QTest::newRow("encrypted") << "encrypted" << int(OpenStatus::UnpackFailed);
        QTest::newRow("CRC failure") << "crc" << int(OpenStatus::UnpackFailed);
        QTest::newRow("empty member") << "emptymember" << int(OpenStatus::EmptyFile);
        // With the root record starting 256 bytes in, a cut at 100 falls inside the header. A cut
        // at 500 falls inside the 600-byte root record.
        QTest::newRow("cut inside the header") << "cut100" << int(OpenStatus::Damaged);
        QTest::newRow("cut inside the root") << "cut500" << int(OpenStatus::Damaged);
        QTest::newRow("cut inside the last record") << "cutlast" << int(OpenStatus::Damaged);
        // Bytes after the last record are ignored, and the open succeeds.
        QTest::newRow("extra bytes after the tree") << "extra" << int(OpenStatus::Ok);
        QTest::newRow("directory claims a 2 GB member") << "claim" << int(OpenStatus::UnpackFailed);
    }

    void badContainers()
    {
        QFETCH(QString, kind);
        QFETCH(int, status);
        const QByteArray stream = catalogueStream("h", sampleTree());
        const QString path = dir + "bad.kv";
        // Rows share the folder, so an archive from the previous row is removed first.
        QFile::remove(path);
        if (kind == "text") {
            QVERIFY(writeAll(path, "this is not a zip archive"));
        } else if (kind == "emptyfile") {
            QVERIFY(writeAll(path, ""));
        } else if (kind == "nomember") {
            // Python writes a valid archive with no members at all.
            QCOMPARE(run("python3", {"-c", "import sys,zipfile; zipfile.ZipFile(sys.argv[1],'w').close()", path})
                         .exitCode,
                     0);
        } else if (kind == "two") {
            QVERIFY(infoZip(dir, "bad.kv", {"a", "b"}, stream));
        } else if (kind == "folder") {
            // "zip -r" on sub stores an entry for the folder and one for sub/a, so the archive has
            // two entries.
            QDir().mkpath(dir + "sub");
            QVERIFY(writeAll(dir + "sub/a", stream));
            QCOMPARE(run("zip", {"-q", "-r", "bad.kv", "sub"}, dir).exitCode, 0);
        } else if (kind == "encrypted") {
            QVERIFY(infoZip(dir, "bad.kv", {"bad"}, stream, {"-P", "secret"}));
        } else if (kind == "crc") {
            // Stored with -0, the catalogue bytes appear verbatim in the archive, so "Docs" can be
            // found and altered.
            QVERIFY(infoZip(dir, "bad.kv", {"bad"}, stream, {"-0"}));
            QByteArray zip = readAll(path);
            const qsizetype at = zip.indexOf("Docs");  // stored data: flip a byte of it
            QVERIFY(at > 0);
            // One changed data byte no longer matches the stored CRC.
            zip[at] = 'X';
            QVERIFY(writeAll(path, zip));
        } else if (kind == "emptymember") {
            QVERIFY(infoZip(dir, "bad.kv", {"bad"}, QByteArray()));
        } else if (kind.startsWith("cut")) {
            // "cutlast" drops only the final byte; otherwise the number after "cut" is the length
            // kept, e.g. "cut500" keeps 500 bytes.
            const int n = kind == "cutlast" ? stream.size() - 1 : kind.mid(3).toInt();
            writeListFile(path, stream.left(n));
        } else if (kind == "claim") {
            // A 180-byte archive whose directory says the member takes 2 GB
            // compressed: refused before anything is reserved for it.
            QVERIFY(writeAll(path, QByteArray::fromBase64(
                                       "UEsDBBQAAAAIADMJkV1/B+3dFwAAALwCAAADAAAAY3V0SyutqlIoTk1NYRiZwNkqZqCdMArIBABQSwECFAMUAAAACAAz"
                                       "CZFdfwft3RcAAIC8QgAAAwAAAAAAAAAAAAAAgAEAAAAAY3V0UEsFBgAAAAABAAEAMQAAADgAAAAAAA==")));
        } else if (kind == "extra") {
            writeListFile(path, stream + "trailing bytes");
        }
        const QByteArray before = readAll(path);
        OpenedCatalogue c = openListFile(path);
        QCOMPARE(int(c.status), status);
        QCOMPARE(readAll(path), before);  // the list file is never changed
        QCOMPARE(bool(c.tree), status == int(OpenStatus::Ok));
        // A refused or failed unpack and a damaged stream leave no unpacked
        // file; an empty one stays where it is.
        const bool leftBehind = QFile::exists(dir + "bad");
        QCOMPARE(leftBehind, status == int(OpenStatus::EmptyFile));
        QFile::remove(dir + "bad");
    }

    void fullDiskLeavesNothingBehind()
    {
        // A file-size limit makes the extraction run out of room part way.
        QCOMPARE(kvtool({"gen", dir + "big.kv", "--records", "5000"}).exitCode, 0);
        // ulimit -f caps the size of files the shell may write; exec hands that limit to kvtool.
        // $0 and $1 are taken from the arguments that follow. The 5000-record unpack therefore
        // runs out of room partway.
        const RunResult r = run("sh", {"-c", "ulimit -f 256; exec \"$0\" info \"$1\"", KVTOOL_PATH, dir + "big.kv"});
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.err.contains("Unpack file error"), r.err);
        // The partly written unpacked file is removed on the failure.
        QVERIFY(!QFile::exists(dir + "big"));
        // Without the limit the same list opens, so the failure came from the size cap alone.
        QCOMPARE(kvtool({"info", dir + "big.kv"}).exitCode, 0);
    }

    void repackReplacesOnlyWhenComplete()
    {
        writeListFile(dir + "l.kv", catalogueStream("one", sampleTree()));
        const QByteArray before = readAll(dir + "l.kv");
        // The working file is missing: the list file stays as it was.
        QVERIFY_THROWS_EXCEPTION(ContainerWriteError, repackListFile(dir + "nothing", dir + "l.kv"));
        QCOMPARE(readAll(dir + "l.kv"), before);
        // A folder that cannot be written: the list file stays as it was.
        writeAll(dir + "w", "stream");
        // Read and execute only: nothing new can be created in the folder.
        QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        // root ignores permission bits, so the write would succeed and the check would mean
        // nothing.
        if (::geteuid() != 0) {
            QVERIFY_THROWS_EXCEPTION(ContainerWriteError, repackListFile(dir + "w", dir + "l.kv"));
            QCOMPARE(readAll(dir + "l.kv"), before);
        }
        // Write access is restored so the folder can be listed and later removed.
        QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        // Hidden files are listed too, so a leftover temporary file from either failed repack
        // would show up here.
        const QStringList left = QDir(dir).entryList(QDir::Files | QDir::Hidden);
        QCOMPARE(left, QStringList({"l.kv", "w"}));
    }

    void kvtoolInfoGenMake()
    {
        writeListFile(dir + "w.kv", catalogueStream("hdr text", sampleTree()));
        RunResult r = kvtool({"info", dir + "w.kv"});
        QCOMPARE(r.exitCode, 0);
        // For the sample tree there is one folder (Docs) and two files (a.txt and the byte-named
        // file); the root is not counted.
        QCOMPARE(r.out, QByteArray("header: hdr text\nroot: C:\\\nfolders: 1\nfiles: 2\n"));

        r = kvtool({"gen", dir + "g.kv", "--records", "20000", "--seed", "7", "--flat", "3000", "--ncdu",
                    dir + "g.json", "--names", dir + "g.txt"});
        QVERIFY2(r.exitCode == 0, r.err);
        r = kvtool({"info", dir + "g.kv"});
        QCOMPARE(r.exitCode, 0);
        const QList<QByteArray> lines = r.out.split('\n');
        // Counts are read past the fixed prefixes "folders: " (9 characters) and "files: " (7
        // characters).
        const qulonglong folders = lines[2].mid(9).toULongLong(), files = lines[3].mid(7).toULongLong();
        // 20000 records minus the root, which is counted as neither a folder nor a file.
        QCOMPARE(folders + files, 19999ull);
        QVERIFY(folders > 500 && files > 10000);
        // The names file has one line for each record except the root.
        QCOMPARE(readAll(dir + "g.txt").count('\n'), 19999);
        // The script counts nodes in the ncdu-style JSON: a list counts itself plus its entries
        // from index 1 on, and anything else counts 1. Started at d[3], the root, it must give all
        // 20000 records.
        const RunResult json = run("python3", {"-c",
                                               "import json,sys\n"
                                               "d=json.load(open(sys.argv[1]))\n"
                                               "def n(x): return 1+sum(n(c) for c in x[1:]) if isinstance(x,list) else 1\n"
                                               "print(n(d[3]))",
                                               dir + "g.json"});
        QCOMPARE(json.out.trimmed(), QByteArray("20000"));
        // Deterministic: the same seed gives the same list file content.
        QCOMPARE(kvtool({"gen", dir + "g2.kv", "--records", "20000", "--seed", "7", "--flat", "3000"}).exitCode, 0);
        // Unzipped streams are compared, not container bytes, so only the catalogue content must
        // be deterministic.
        QCOMPARE(run("unzip", {"-p", dir + "g2.kv"}).out, run("unzip", {"-p", dir + "g.kv"}).out);

        // A real folder: counts as find sees them.
        const QString tree = dir + "tree";
        // The tree has 3 folders (a, a/b, .hidden) and 3 files (f1, f2, f3); the root itself is
        // not counted.
        QDir().mkpath(tree + "/a/b");
        QDir().mkpath(tree + "/.hidden");
        writeAll(tree + "/a/b/f1", "12345");
        writeAll(tree + "/a/f2", "");
        writeAll(tree + "/f3", QByteArray(3000, 'x'));
        r = kvtool({"make", tree, dir + "m.kv"});
        QVERIFY2(r.exitCode == 0, r.err);
        r = kvtool({"info", dir + "m.kv"});
        QCOMPARE(r.out.split('\n').mid(1, 3),
                 QList<QByteArray>({"root: " + QFile::encodeName(tree), "folders: 3", "files: 3"}));
        OpenedCatalogue c = openListFile(dir + "m.kv");
        QCOMPARE(c.status, OpenStatus::Ok);
        // The root's children are ordered so that index 0 is .hidden (checked for AttrHidden
        // below) and index 2 is f3.
        const FileRecord *f3 = c.tree->root()->children()[2];
        QCOMPARE(f3->name(), "f3");
        QCOMPARE(f3->size(), 3000.0);
        QVERIFY(c.tree->root()->children()[0]->attributes() & AttrHidden);
        // The modification time is kept as a 19-character text.
        QCOMPARE(f3->modified().size(), 19);

        // A missing argument exits with 2; an unreadable list exits with 1.
        QCOMPARE(kvtool({"info"}).exitCode, 2);
        QCOMPARE(kvtool({"info", dir + "missing.kv"}).exitCode, 1);
    }
};

// No widgets are shown, so the test runs without a GUI application.
QTEST_GUILESS_MAIN(TestContainer)
#include "tst_container.moc"
