// Saving on real file systems: symbolic and hard links, a second user
// swapping names in a shared folder, racing writers, long names, stray and
// stale files, read-only list files, a full disk under the export, and the
// window's question before it overwrites a list changed on disk.
#include "Container.h"
#include "Marks.h"
#include "OpenListFile.h"
#include "RecordBuilder.h"
#include "Saving.h"
#include "CatalogueSupport.h"
#include "TestSupport.h"
#include "WindowSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <sys/file.h>
#include <sys/stat.h>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>

using namespace quarvin;
using namespace testsupport;

namespace {

constexpr uid_t kNobody = 65534;
constexpr gid_t kNogroup = 65534;

// A program run to its end with extra environment, optionally as `nobody`.
RunResult runWith(const QStringList &command, const QStringList &environment = {}, bool asNobody = false)
{
    QStringList args = command;
    QString program = args.takeFirst();
    if (asNobody) {
        args = QStringList{"--reuid=65534", "--regid=65534", "--clear-groups", program} + args;
        program = "setpriv";
    }
    return run(program, args, QString(), environment);
}

RecordNode filesFolder(int count, const QByteArray &prefix = "f")
{
    std::vector<RecordNode> files;
    files.reserve(size_t(count));
    for (int i = 0; i < count; ++i)
        files.push_back(RecordNode::file(prefix + QByteArray::number(i), i));
    return RecordNode::folder("r", std::move(files));
}

// The mark of the root's child named `name`; -1 when the list does not open
// or has no such child.
int markOf(const QString &list, const QByteArray &name)
{
    const OpenedCatalogue cat = openListFile(list);
    if (cat.status != OpenStatus::Ok)
        return -1;
    for (const FileRecord *child : cat.tree->root()->children())
        if (child->name() == name)
            return child->mark();
    return -1;
}

FileRecord *childNamed(FileRecord *folder, const QByteArray &name)
{
    for (FileRecord *child : folder->children())
        if (child->name() == name)
            return child;
    return nullptr;
}

struct stat statOf(const QString &path, bool follow = true)
{
    struct stat st {};
    const QByteArray name = QFile::encodeName(path);
    if ((follow ? ::stat(name.constData(), &st) : ::lstat(name.constData(), &st)) != 0)
        st.st_ino = 0;
    return st;
}

QStringList entriesOf(const QString &dir)
{
    QStringList names = QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    names.sort();
    return names;
}

// A tmpfs of `size` mounted on `dir` for as long as this object lives.
struct SmallDisk {
    QString dir;
    bool mounted = false;
    SmallDisk(const QString &where, const QString &size) : dir(where)
    {
        QDir().mkpath(dir);
        mounted = run("mount", {"-t", "tmpfs", "-o", "size=" + size + ",mode=0755", "tmpfs", dir}).exitCode == 0;
    }
    ~SmallDisk()
    {
        if (mounted)
            run("umount", {dir});
    }
};

}  // namespace

class TestSaveSafety : public QObject {
    Q_OBJECT

    QTemporaryDir tmp;
    QString root;

private slots:
    void initTestCase()
    {
        QVERIFY(tmp.isValid());
        if (::geteuid() != 0)
            QSKIP("these cases need root: a second user, chown, mount");
        root = tmp.path();
        // The second user must be able to reach the shared folders below.
        ::chmod(QFile::encodeName(root).constData(), 0755);
    }

    // A list opened through a symbolic link (or a chain of them) is saved
    // into the file the link leads to; the link stays, and the list file
    // keeps its owner, group and mode.
    void symlinkedListSavesIntoItsTarget_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("kvtool, relative link") << "kvtool";
        QTest::newRow("library, chain of two links") << "library";
    }

    void symlinkedListSavesIntoItsTarget()
    {
        QFETCH(QString, how);
        const QString dir = root + "/link-" + how;
        QDir().mkpath(dir + "/real");
        const QString real = dir + "/real/list.kv";
        writeListFile(real, catalogueStream("h", filesFolder(3)));
        QVERIFY(::chown(QFile::encodeName(real).constData(), kNobody, kNogroup) == 0);
        QVERIFY(::chmod(QFile::encodeName(real).constData(), 0640) == 0);
        const QString link = dir + "/link.kv";
        if (how == "kvtool") {
            QVERIFY(QFile::link("real/list.kv", link));
        } else {
            QVERIFY(QFile::link("real/list.kv", dir + "/middle.kv"));
            QVERIFY(QFile::link(dir + "/middle.kv", link));
        }

        if (how == "kvtool") {
            const RunResult r = kvtool({"mark", link, "needed", "f1"});
            QCOMPARE(r.exitCode, 0);
        } else {
            OpenedCatalogue cat = openListFile(link);
            QCOMPARE(cat.status, OpenStatus::Ok);
            applyMarkAction(cat.tree->root()->children()[1], MarkAction::Needed);
            QCOMPARE(saveListFile(link, cat.headerText, cat.tree->root()).status, SaveOutcome::Saved);
        }
        QVERIFY(QFileInfo(link).isSymLink());
        QCOMPARE(QFileInfo(link).canonicalFilePath(), QFileInfo(real).canonicalFilePath());
        QCOMPARE(markOf(real, "f1"), 1);
        const struct stat st = statOf(real);
        QCOMPARE(st.st_uid, kNobody);
        QCOMPARE(st.st_gid, kNogroup);
        QCOMPARE(int(st.st_mode & 07777), 0640);
        QCOMPARE(entriesOf(dir + "/real"), QStringList("list.kv"));
    }

    // A list file with a second name is never split: the save is refused,
    // says why, and both names keep the one unchanged file.
    void hardLinkedListIsRefused()
    {
        const QString dir = root + "/hardlink";
        QDir().mkpath(dir);
        const QString list = dir + "/list.kv";
        writeListFile(list, catalogueStream("h", filesFolder(3)));
        QVERIFY(::link(QFile::encodeName(list).constData(), QFile::encodeName(dir + "/other.kv").constData()) == 0);
        const QByteArray before = readAll(list);

        const RunResult r = kvtool({"mark", list, "needed", "f0"});
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.err.contains("hard links"), r.err.constData());
        QCOMPARE(readAll(list), before);
        QCOMPARE(statOf(list).st_ino, statOf(dir + "/other.kv").st_ino);
        QCOMPARE(int(statOf(list).st_nlink), 2);
        QCOMPARE(entriesOf(dir), QStringList({"list.kv", "other.kv"}));
    }

    // In a shared folder that belongs to another user, that user swaps the
    // save's working file for a symbolic link to a file only the saver may
    // read and write, again and again while saves run. The saver's file is
    // never written and never packed into the list file; every save lands.
    void workingFileSwappedBySecondUser()
    {
        const QString shared = root + "/shared";
        QDir().mkpath(shared);
        QVERIFY(::chown(QFile::encodeName(shared).constData(), kNobody, kNogroup) == 0);
        QVERIFY(::chmod(QFile::encodeName(shared).constData(), 01777) == 0);
        QDir().mkpath(root + "/private");
        QVERIFY(::chmod(QFile::encodeName(root + "/private").constData(), 0711) == 0);
        const QString secret = root + "/private/secret";
        const QByteArray secretBytes = "only the saver may read this\n";
        QVERIFY(writeAll(secret, secretBytes));
        QVERIFY(::chmod(QFile::encodeName(secret).constData(), 0600) == 0);

        const QString list = shared + "/list.kv";
        writeListFile(list, catalogueStream("h", filesFolder(20000)));
        const QString working = shared + "/~tmp~list";
        const QString stop = root + "/stop-swapping";
        QFile::remove(stop);

        // The second user: whenever a regular working file appears, replace
        // it with a link to the secret.
        QProcess swapper;
        swapper.start("setpriv", {"--reuid=65534", "--regid=65534", "--clear-groups", "perl", "-e",
                                  "my ($w, $s, $stop) = @ARGV; my $n = 0;"
                                  "until (-e $stop) { if (-f $w && !-l $w && unlink $w) { symlink $s, $w; $n++ } }"
                                  "print $n;",
                                  working, secret, stop});
        QVERIFY(swapper.waitForStarted());
        int saves = 0;
        QElapsedTimer clock;
        clock.start();
        for (int i = 0; i < 200 && (saves < 12 || clock.elapsed() < 1500) && clock.elapsed() < 8000; ++i) {
            const QByteArray name = "f" + QByteArray::number(i);
            const RunResult r = kvtool({"mark", list, "needed", name});
            QCOMPARE(r.exitCode, 0);
            QCOMPARE(readAll(secret), secretBytes);
            QCOMPARE(markOf(list, name), 1);
            QFile::remove(working);  // the swapper's link, left for the next round
            ++saves;
        }
        writeAll(stop, "");
        QVERIFY(swapper.waitForFinished(10000));
        const int swaps = swapper.readAllStandardOutput().toInt();
        qInfo("%d saves, %d working files swapped", saves, swaps);
        QVERIFY(swaps > 0);
        QCOMPARE(readAll(secret), secretBytes);
        QVERIFY(!readAll(list).contains("only the saver"));
    }

    // Two kvtool runs marking different entries of one list at the same
    // time: both marks are kept, in every one of many pairs.
    void racingMarksLoseNothing()
    {
        const QString dir = root + "/race";
        QDir().mkpath(dir);
        const QString list = dir + "/list.kv";
        constexpr int kPairs = 100;
        writeListFile(list, catalogueStream("h", filesFolder(2 * kPairs)));
        for (int pair = 0; pair < kPairs; ++pair) {
            QProcess a, b;
            a.start(KVTOOL_PATH, {"mark", list, "needed", "f" + QString::number(2 * pair)});
            b.start(KVTOOL_PATH, {"mark", list, "needed", "f" + QString::number(2 * pair + 1)});
            QVERIFY(a.waitForFinished(30000) && b.waitForFinished(30000));
            QCOMPARE(a.exitCode(), 0);
            QCOMPARE(b.exitCode(), 0);
        }
        const OpenedCatalogue cat = openListFile(list);
        QCOMPARE(cat.status, OpenStatus::Ok);
        int marked = 0;
        for (const FileRecord *child : cat.tree->root()->children())
            marked += child->mark() == 1;
        QCOMPARE(marked, 2 * kPairs);
        QCOMPARE(entriesOf(dir), QStringList("list.kv"));
    }

    // A program that does not take the lock replaces the list file while
    // kvtool works on it: kvtool refuses, says why, and the other program's
    // file stays.
    void kvtoolRefusesListReplacedMeanwhile()
    {
        const QString dir = root + "/replaced";
        QDir().mkpath(dir);
        const QString list = dir + "/big.kv";
        writeListFile(list, catalogueStream("h", filesFolder(60000)));
        // Larger than the list, so that kvtool's reading of the list it
        // opened is not disturbed by the size the name shows meanwhile.
        writeListFile(dir + "/other.kv", catalogueStream("other", filesFolder(80000, "g")));
        const QByteArray other = readAll(dir + "/other.kv");

        // kvtool is held still while it reads (its unpacked file is there)
        // and the list file is replaced meanwhile.
        QProcess p;
        bool replaced = false;
        for (int attempt = 0; attempt < 5 && !replaced; ++attempt) {
            p.start(KVTOOL_PATH, {"mark", list, "needed", "f1"});
            QVERIFY(p.waitForStarted());
            QElapsedTimer clock;
            clock.start();
            while (!QFile::exists(dir + "/big") && clock.elapsed() < 20000 && p.state() == QProcess::Running)
                QThread::usleep(100);
            const pid_t pid = pid_t(p.processId());
            if (pid > 0) {
                ::kill(pid, SIGSTOP);
                replaced = QFile::exists(dir + "/big");
                if (replaced)
                    QVERIFY(::rename(QFile::encodeName(dir + "/other.kv").constData(),
                                     QFile::encodeName(list).constData())
                            == 0);
                ::kill(pid, SIGCONT);
            }
            QVERIFY(p.waitForFinished(30000));
            if (!replaced)  // kvtool was past its reading: again, on the original
                writeListFile(list, catalogueStream("h", filesFolder(60000)));
        }
        QVERIFY(replaced);
        QCOMPARE(p.exitCode(), 1);
        const QByteArray err = p.readAllStandardError();
        QVERIFY2(err.contains("changed the list file"), err.constData());
        QCOMPARE(readAll(list), other);
        QCOMPARE(entriesOf(dir), QStringList("big.kv"));
    }

    // Every name the file system takes can be saved, its working file and
    // the new container included.
    void longNamesSave_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::newRow("241 bytes") << QByteArray(238, 'a') + ".kv";
        QTest::newRow("250 bytes") << QByteArray(247, 'b') + ".kv";
        QTest::newRow("255 bytes") << QByteArray(252, 'c') + ".kv";
        QTest::newRow("248 bytes, no extension") << QByteArray(248, 'd');
        QTest::newRow("254 bytes in two-byte letters") << QString(126, QChar(0x0436)).toUtf8() + ".kv";
    }

    void longNamesSave()
    {
        QFETCH(QByteArray, name);
        const QString dir = root + "/long-" + QString::number(name.size()) + QString::number(uchar(name[0]));
        QDir().mkpath(dir);
        const QString list = dir + "/" + QString::fromUtf8(name);
        writeListFile(dir + "/short.kv", catalogueStream("h", filesFolder(3)));
        QVERIFY(QFile::rename(dir + "/short.kv", list));
        const RunResult r = kvtool({"mark", list, "needed", "f2"});
        QVERIFY2(r.exitCode == 0, r.err.constData());
        QCOMPARE(markOf(list, "f2"), 1);
        QCOMPARE(entriesOf(dir), QStringList(QString::fromUtf8(name)));
    }

    // Opening a list whose member is empty, again and again, leaves the one
    // empty unpacked file beside the list and nothing in the temporary
    // folder.
    void emptyMemberLeavesNoStrays()
    {
        const QString dir = root + "/empty";
        const QString temp = root + "/empty-temp";
        QDir().mkpath(dir);
        QDir().mkpath(temp);
        const QString list = dir + "/e.kv";
        writeListFile(list, QByteArray());
        for (int i = 0; i < 9; ++i) {
            const RunResult r = runWith({KVTOOL_PATH, "info", list}, {"TMPDIR=" + temp});
            QCOMPARE(r.exitCode, 1);
            QVERIFY(r.err.contains("File is empty"));
        }
        QCOMPARE(entriesOf(temp), QStringList());
        QCOMPARE(entriesOf(dir), QStringList({"e", "e.kv"}));
    }

    // A save killed with kill -9 leaves its working file; the next save
    // recognises it as left over, removes it and saves.
    void killedSaveLeftoverIsRemoved()
    {
        const QString dir = root + "/killed";
        const QString temp = root + "/killed-temp";
        QDir().mkpath(dir);
        QDir().mkpath(temp);
        const QString list = dir + "/big.kv";
        writeListFile(list, catalogueStream("h", filesFolder(60000)));
        const QString working = dir + "/~tmp~big";

        QProcess p;
        p.start(KVTOOL_PATH, {"mark", list, "needed", "f1"});
        QElapsedTimer clock;
        clock.start();
        while (QFileInfo(working).size() < (1 << 20) && clock.elapsed() < 20000)
            QThread::usleep(200);
        p.kill();
        QVERIFY(p.waitForFinished(10000));
        QVERIFY(QFileInfo(working).size() >= (1 << 20));

        const RunResult r = runWith({KVTOOL_PATH, "mark", list, "needed", "f2"}, {"TMPDIR=" + temp, "TMP=" + temp});
        QVERIFY2(r.exitCode == 0, r.err.constData());
        QCOMPARE(markOf(list, "f2"), 1);
        QCOMPARE(entriesOf(dir), QStringList("big.kv"));
        QCOMPARE(entriesOf(temp), QStringList());
    }

    // A working file that a running save holds, at the name another list's
    // save would use ("a.kv" and "a.bak" share "~tmp~a"), is left alone:
    // the second save works elsewhere, and both lists are saved.
    void workingFileInUseIsLeftAlone()
    {
        const QString dir = root + "/inuse";
        const QString temp = root + "/inuse-temp";
        QDir().mkpath(dir);
        QDir().mkpath(temp);
        writeListFile(dir + "/a.bak", catalogueStream("h", filesFolder(3)));
        // What a running save holds: a catalogue stream, locked.
        const QString working = dir + "/~tmp~a";
        const QByteArray stream = catalogueStream("h", filesFolder(10));
        QVERIFY(writeAll(working, stream));
        const int fd = ::open(QFile::encodeName(working).constData(), O_RDONLY | O_CLOEXEC);
        QVERIFY(fd >= 0);
        QVERIFY(::flock(fd, LOCK_EX) == 0);

        const RunResult r = runWith({KVTOOL_PATH, "mark", dir + "/a.bak", "needed", "f1"}, {"TMP=" + temp});
        ::close(fd);
        QVERIFY2(r.exitCode == 0, r.err.constData());
        QCOMPARE(readAll(working), stream);
        QCOMPARE(markOf(dir + "/a.bak", "f1"), 1);
        QCOMPARE(entriesOf(temp), QStringList());
        QCOMPARE(entriesOf(dir), QStringList({"a.bak", "~tmp~a"}));
    }

    // A read-only list file is not replaced, by its owner nor by root, and
    // the refusal says that the list file is read-only, naming no file of
    // the save's own.
    void readOnlyListIsRefused_data()
    {
        QTest::addColumn<bool>("asNobody");
        QTest::newRow("its owner") << true;
        QTest::newRow("root") << false;
    }

    void readOnlyListIsRefused()
    {
        QFETCH(bool, asNobody);
        const QString dir = root + (asNobody ? "/readonly-user" : "/readonly-root");
        QDir().mkpath(dir);
        const QString list = dir + "/l.kv";
        writeListFile(list, catalogueStream("h", filesFolder(3)));
        if (asNobody) {
            QVERIFY(::chown(QFile::encodeName(dir).constData(), kNobody, kNogroup) == 0);
            QVERIFY(::chown(QFile::encodeName(list).constData(), kNobody, kNogroup) == 0);
        }
        QVERIFY(::chmod(QFile::encodeName(list).constData(), 0444) == 0);
        const QByteArray before = readAll(list);

        const RunResult r = runWith({KVTOOL_PATH, "mark", list, "needed", "f0"}, {}, asNobody);
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.err.contains("The list file is read-only"), r.err.constData());
        QVERIFY2(!r.err.contains("~tmp~") && !r.err.contains("/.") && !r.err.contains("reopen"), r.err.constData());
        QCOMPARE(readAll(list), before);
        QCOMPARE(int(statOf(list).st_mode & 07777), 0444);
        QCOMPARE(entriesOf(dir), QStringList("l.kv"));
    }

    // An export that fails on a full disk leaves the file it was to replace
    // as it was, and no partial file beside it.
    void failedExportKeepsOldFile()
    {
        const QString list = root + "/export.kv";
        writeListFile(list, catalogueStream("h", filesFolder(60000, "a-rather-long-file-name-")));
        SmallDisk disk(root + "/small-export", "256k");
        if (!disk.mounted)
            QSKIP("cannot mount a tmpfs here");
        const QString out = disk.dir + "/out.txt";
        const QByteArray old = "the previous export\r\n";
        QVERIFY(writeAll(out, old));

        const RunResult r = kvtool({"export", list, out});
        QCOMPARE(r.exitCode, 1);
        QCOMPARE(readAll(out), old);
        QCOMPARE(entriesOf(disk.dir), QStringList("out.txt"));
        // With room, the export replaces it.
        QVERIFY(QFile::remove(list));
        writeListFile(list, catalogueStream("h", filesFolder(3)));
        QCOMPARE(kvtool({"export", list, out}).exitCode, 0);
        QCOMPARE(readAll(out), QByteArray("f0\r\nf1\r\nf2\r\n"));
    }

    // The window: a list changed on disk by another program since it was
    // opened is replaced only when the user says so; a read-only list is
    // refused with its own message; a list opened through a link is saved
    // into its target.
    void windowSavesSafely()
    {
        const QString dir = root + "/window";
        QDir().mkpath(dir + "/real");
        const QString real = dir + "/real/w.kv";
        const QString link = dir + "/w.kv";
        writeListFile(real, catalogueStream("h", filesFolder(4)));
        QVERIFY(QFile::link("real/w.kv", link));
        OpenedWindow win(link);

        // Another program marks f0; the window marks f1 and saves.
        QCOMPARE(kvtool({"mark", link, "needed", "f0"}).exitCode, 0);
        const QByteArray theirs = readAll(real);
        applyMarkAction(childNamed(win.w->rootRecord, "f1"), MarkAction::Needed);
        win.w->catalogueChanged = true;
        win.dialogs.answer = QMessageBox::No;
        QVERIFY(!win.w->spbtSaveClick(OperationSource::Save));
        QCOMPARE(win.dialogs.questions.size(), 1);
        QVERIFY2(win.dialogs.questions.first().contains("Файл списка изменён на диске"),
                 qPrintable(win.dialogs.questions.first()));
        QCOMPARE(readAll(real), theirs);
        QVERIFY(win.w->catalogueChanged);
        QCOMPARE(entriesOf(dir + "/real"), QStringList("w.kv"));

        win.dialogs.answer = QMessageBox::Yes;
        QVERIFY(win.w->spbtSaveClick(OperationSource::Save));
        QCOMPARE(win.dialogs.questions.size(), 2);
        QCOMPARE(markOf(real, "f1"), 1);
        QCOMPARE(markOf(real, "f0"), 0);
        QVERIFY(QFileInfo(link).isSymLink());
        // Its own save is no change from outside: the next save asks nothing.
        win.w->catalogueChanged = true;
        QVERIFY(win.w->spbtSaveClick(OperationSource::Save));
        QCOMPARE(win.dialogs.questions.size(), 2);

        // Read-only: refused, with the reason, and the changes stay unsaved.
        QVERIFY(::chmod(QFile::encodeName(real).constData(), 0444) == 0);
        const QByteArray before = readAll(real);
        applyMarkAction(childNamed(win.w->rootRecord, "f2"), MarkAction::Needed);
        win.w->catalogueChanged = true;
        const qsizetype messages = win.dialogs.messages.size();
        QVERIFY(!win.w->spbtSaveClick(OperationSource::Save));
        QCOMPARE(win.dialogs.messages.size(), messages + 1);
        QVERIFY2(win.dialogs.messages.last().contains("Файл списка доступен только для чтения"),
                 qPrintable(win.dialogs.messages.last()));
        QCOMPARE(readAll(real), before);
        QVERIFY(win.w->catalogueChanged);
        ::chmod(QFile::encodeName(real).constData(), 0644);
    }

    // A disk without room for the working file refuses the save at once,
    // saying so, before anything is written; the list file stays.
    void noRoomIsRefusedAtOnce()
    {
        SmallDisk disk(root + "/small-save", "5M");
        if (!disk.mounted)
            QSKIP("cannot mount a tmpfs here");
        const QString list = disk.dir + "/l.kv";
        writeListFile(list, catalogueStream("h", filesFolder(5000)));  // a 3 MB stream
        const QByteArray before = readAll(list);
        const RunResult r = kvtool({"mark", list, "needed", "f1"});
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.err.contains("Not enough free disk space: the save needs 3 MB"), r.err.constData());
        QCOMPARE(readAll(list), before);
        QCOMPARE(entriesOf(disk.dir), QStringList("l.kv"));
    }

    // Below 4 GiB the container is exactly what it always was (no ZIP64
    // extensions; these bytes were made by the packing before the ZIP64
    // case existed); ZIP64 is chosen only where the classic fields end.
    void containerBelowFourGiBUnchanged_data()
    {
        QTest::addColumn<quint64>("streamSize");
        QTest::addColumn<bool>("zip64");
        QTest::newRow("empty") << quint64(0) << false;
        QTest::newRow("7 158 278 records") << quint64(catalogueStreamSize(7158278)) << false;
        QTest::newRow("4 GiB - 2") << quint64(0xFFFFFFFEull) << false;
        QTest::newRow("4 GiB - 1") << quint64(0xFFFFFFFFull) << true;
        QTest::newRow("10 000 000 records") << quint64(catalogueStreamSize(10000000)) << true;
    }

    void containerBelowFourGiBUnchanged()
    {
        QFETCH(quint64, streamSize);
        QFETCH(bool, zip64);
        QCOMPARE(packsWithZip64(streamSize), zip64);

        const QString dir = root + "/golden";
        QDir().mkpath(dir);
        QByteArray stream(256, '\0');
        stream.replace(0, 3, "ABC");
        for (int i = 0; i < 50; ++i) {
            QByteArray block(600, '\0');
            const QByteArray name = "file" + QByteArray::number(i);
            block.replace(0, name.size(), name);
            block[568] = i == 0 ? 'D' : 'F';
            stream += block;
        }
        const QString working = dir + "/~tmp~golden";
        QVERIFY(writeAll(working, stream));
        const struct timespec when[2] = {{1700000000, 0}, {1700000000, 0}};
        QVERIFY(::utimensat(AT_FDCWD, QFile::encodeName(working).constData(), when, 0) == 0);
        const QByteArray zone = qgetenv("TZ");
        qputenv("TZ", "UTC");
        ::tzset();
        repackListFile(working, dir + "/golden.kv");
        if (zone.isNull())
            qunsetenv("TZ");
        else
            qputenv("TZ", zone);
        ::tzset();
        QCOMPARE(readAll(dir + "/golden.kv"), QByteArray::fromBase64("UEsDBBQAAAAIAKqxble8BMb9AgEAADB2AAALAAAAfnRtcH5nb2xkZW7t2LkNwgAABEGXhB++kEd0AhIS/ce0YEtsxEwJp43ucr0N/+z1/jx3A2xzX9HVaCY2eqzoajITQVezmQi6WsxE0NXeTARdHcxE0NXRTARdncxE0NXZTARdjQ53iq4c7hRdOdwpunK4U3TlcKfoyuFO0ZXDnaIrhztFVw53iq4c7gRdTf52iq787RRd+dspuvK3U3Tlb6foyt9O0ZW/naIrfztFV/52iq787QRdzf52iq787RRd+dspuvK3U3Tlb6foyt9O0ZW/naIrfztFV/52iq787QRdLf52iq787RRd+dspuvK3U3Tlb6foyt9O0ZW/naIrfztFV/52iq787fy4qy9QSwECPwMUAAAACACqsW5XvATG/QIBAAAwdgAACwAAAAAAAAAAAAAAtoEAAAAAfnRtcH5nb2xkZW5QSwUGAAAAAAEAAQA5AAAAKwEAAAAA"));
        QCOMPARE(run("unzip", {"-tq", dir + "/golden.kv"}).exitCode, 0);
    }

    // The new texts exist in both languages.
    void textsInBothLanguages()
    {
        for (SaveRefusal why : {SaveRefusal::ReadOnly, SaveRefusal::HardLinks, SaveRefusal::ChangedOnDisk,
                                SaveRefusal::Missing}) {
            const QString russian = saveRefusalText(why, "rus");
            const QString english = saveRefusalText(why, "ENG");
            QVERIFY(!russian.isEmpty() && !english.isEmpty() && russian != english);
        }
        QVERIFY(saveRefusalText(SaveRefusal::ReadOnly, "deu").isEmpty());
    }
};

QTEST_MAIN(TestSaveSafety)
#include "tst_savesafety.moc"
