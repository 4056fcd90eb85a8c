// Text export and printing from the main window: the export command's
// dialog, question and progress, and print jobs on a recording canvas, into
// a PDF, and on a real default printer (a CUPS queue this test starts).
#include "FolderTreeModel.h"
#include "MainUnit.h"
#include "Navigator.h"
#include "RecordBuilder.h"
#include "ReportModel.h"
#include "ScriptedSeams.h"
#include "WindowSupport.h"
#include "TestSupport.h"

#include <QElapsedTimer>
#include <QToolButton>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

using namespace quarvin;
using namespace testsupport;

namespace {

using Window = OpenedWindow;

// A job that records what is drawn.
struct RecordingJob : PrintJob, PrintCanvas {
    // Not owned: the test's list, to which drawText appends each text in the order the window
    // draws it.
    QStringList *drawn;
    // Returned by finish(); false makes the job fail after everything has been drawn.
    bool ok;
    RecordingJob(QStringList *d, bool succeeds) : drawn(d), ok(succeeds) {}
    // The job is its own canvas, so the window's drawing lands directly in this recorder.
    PrintCanvas &canvas() override { return *this; }
    bool finish() override { return ok; }
    void setFontName(const QString &) override {}
    // Widths are character counts, every line is 10 high and the page is 10000 square, so layout
    // does not depend on any real font.
    int textWidth(const QString &text) override { return int(text.size()); }
    int textHeight(const QString &) override { return 10; }
    void drawText(int, int, const QString &text) override { *drawn << text; }
    int pageWidth() override { return 10000; }
    int pageHeight() override { return 10000; }
    void newPage() override {}
};

// With "-" as its output, pdftotext writes the extracted text to standard output, which is decoded
// as UTF-8.
QString pdfText(const QString &pdf)
{
    return QString::fromUtf8(run("pdftotext", {pdf, "-"}).out);
}

}  // namespace

class TestPrinting : public QObject {
    Q_OBJECT
    QTemporaryDir tmp;
    // Path of the list every test opens; initTestCase writes it once.
    QString list;

private slots:
    void initTestCase()
    {
        list = tmp.path() + "/a.b.kv";
        RecordNode damaged = RecordNode::file("broken.iso");
        // Setting this attribute value is what makes the entry show as "*broken.iso" in the export
        // and print checks below.
        damaged.fields.attributes = 0x80;
        std::vector<RecordNode> many;
        // These 300 files, plus "a", "broken.iso" and "c" in "S", give the 303 lines that
        // printCommand counts.
        for (int i = 0; i < 300; ++i)
            many.push_back(RecordNode::file("file" + QByteArray::number(i)));
        writeListFile(list, catalogueStream("h", RecordNode::folder("C:\\", {RecordNode::file("a"), damaged,
                                                                             RecordNode::folder("S", {RecordNode::file("c")}),
                                                                             RecordNode::folder("Many", many)})));
    }

    void exportCommand()
    {
        Window win(list);
        const QString out = tmp.path() + "/out";
        // Cancelled dialog: nothing written. The proposed name and filter.
        win.w->spbtSaveText->click();
        // The recorded question is caption, filters and proposed name, joined by "|"; the proposed
        // name comes from the list name "a.b.kv".
        QCOMPARE(win.dialogs.saveAsked, QStringList("Экспортировать в текстовый формат|*.TXT|*.txt|a.b.txt"));
        QVERIFY(!QFile::exists(out + ".txt"));
        // 'out' becomes 'out.txt'.
        win.dialogs.saveAnswers << out;
        win.w->spbtSaveText->click();
        const QByteArray first = readAll(out + ".txt");
        // Folder contents come first, as "S\c" and then "Many\file0", and the root's own files
        // come last.
        QVERIFY(first.startsWith("\r\nS\\c\r\n\r\nMany\\file0\r\n"));
        QVERIFY(first.endsWith("\r\na\r\n*broken.iso\r\n"));
        QVERIFY(win.w->isEnabled());
        // Existing file: No keeps it, Yes replaces it with identical bytes.
        writeAll(out + ".txt", "keep");
        // The scripted answer is not yet Yes, so the replace question is declined and "keep"
        // survives.
        win.dialogs.saveAnswers << out + ".txt";
        win.w->spbtSaveText->click();
        QCOMPARE(win.dialogs.questions, QStringList("Запрос|Заменить файл ?"));
        QCOMPARE(readAll(out + ".txt"), QByteArray("keep"));
        win.dialogs.answer = QMessageBox::Yes;
        win.dialogs.saveAnswers << out + ".txt";
        win.w->spbtSaveText->click();
        QCOMPARE(readAll(out + ".txt"), first);
        // Closing the progress window cancels: a shortened file remains.
        closeProgressWhenItMoves(win.w->progress);
        win.dialogs.saveAnswers << out + ".txt";
        win.w->spbtSaveText->click();
        const QByteArray cut = readAll(out + ".txt");
        QVERIFY(cut.size() < first.size());
        // The cut file is a prefix of the full export, so the lines written before the cancel are
        // unchanged.
        QVERIFY(first.startsWith(cut));
        // The cancel request must be cleared once the export ends, or the next operation would
        // stop at once.
        QVERIFY(!win.w->progress.cancelRequested);
        // A file that cannot be created: row 11.
        win.dialogs.saveAnswers << tmp.path() + "/no/such/x.txt";
        win.w->spbtSaveText->click();
        QCOMPARE(win.dialogs.messages.last(), QString("Quarvin.light|Ошибка при создании файла!"));
        // Search results shown: nothing happens.
        win.w->navigator->searchMask = "a";
        // While search results are shown, the export command must not open its save dialog.
        win.w->performSearch();
        const int asked = win.dialogs.saveAsked.size();
        win.w->spbtSaveText->click();
        QCOMPARE(win.dialogs.saveAsked.size(), asked);
    }

    void exportAndPrintWithNothingLoaded()
    {
        ScriptedDialogs dialogs;
        ScriptedShell shell;
        // An empty path means the window opens with no list loaded.
        TInfoFileForm w(dialogs, shell, QString());
        w.show();
        w.spbtSaveText->click();
        w.spbtPrint->click();
        // Each command gives its own missing-data message, and neither leaves the window disabled.
        QCOMPARE(dialogs.messages, QStringList({"Quarvin.light|Отсутствуют данные для сохранения",
                                                "Quarvin.light|Отсутствуют данные для печати"}));
        QVERIFY(w.isEnabled());
    }

    void printCommand()
    {
        Window win(list);
        QStringList drawn;
        // The lambda captures drawn by reference, and every print creates a fresh recording job.
        win.w->startPrintJob = [&] { return std::make_unique<RecordingJob>(&drawn, true); };
        win.w->spbtPrint->click();
        // The root listing (folders first), then each folder's stored order.
        QCOMPARE(drawn.mid(0, 3), QStringList({"S\\c", "Many\\file0", "Many\\file1"}));
        QCOMPARE(drawn.mid(drawn.size() - 2), QStringList({"a", "*broken.iso"}));
        // 303 lines: the 300 files in "Many" plus "S\c", "a" and "*broken.iso".
        QCOMPARE(win.w->printLines.size(), 303);
        // No printer, or a printer that fails the job: the user is told.
        win.w->startPrintJob = [] { return std::unique_ptr<PrintJob>(); };
        QVERIFY(!win.w->mmPrintClick());
        QVERIFY(win.dialogs.messages.last().contains("Не удалось напечатать"));
        win.w->startPrintJob = [&] { return std::make_unique<RecordingJob>(&drawn, false); };
        QVERIFY(!win.w->mmPrintClick());
        // A job whose finish() fails adds the second message.
        QCOMPARE(win.dialogs.messages.size(), 2);
        // Search results shown: nothing happens.
        win.w->navigator->searchMask = "a";
        win.w->performSearch();
        drawn.clear();
        QVERIFY(!win.w->mmPrintClick());
        QVERIFY(drawn.isEmpty());
        // The message count is unchanged, so nothing at all is reported while search results are
        // shown.
        QCOMPARE(win.dialogs.messages.size(), 2);
    }

    void printIntoAPdf()
    {
        Window win(list);
        const QString pdf = tmp.path() + "/job.pdf";
        // startPdfJob writes the print job into this file.
        win.w->startPrintJob = [&] { return startPdfJob(pdf); };
        QVERIFY(win.w->mmPrintClick());
        const QString text = pdfText(pdf);
        // If the check fails, the first 300 characters of the extracted text are printed.
        QVERIFY2(text.contains("S\\c") && text.contains("Many\\file299") && text.contains("*broken.iso"),
                 qPrintable(text.left(300)));
        // 303 lines do not fit one page.
        const QByteArray info = run("pdfinfo", {pdf}).out;
        // For output containing "Pages:          2\n", the code skips the 6-character label, trims
        // the next 20 bytes, keeps the first line and reads 2.
        const qsizetype at = info.indexOf("Pages:");
        QVERIFY(at >= 0);
        QVERIFY(info.mid(at + 6, 20).trimmed().split('\n').first().toInt() > 1);
    }

    // A real default printer: cupsd with a raw queue whose backend copies
    // each job to a file.
    void printOnTheDefaultPrinter()
    {
        // Tests without root privileges skip this case rather than fail it.
        if (geteuid() != 0)
            QSKIP("starting cupsd and adding a queue needs root");
        QVERIFY2(QFile::exists("/usr/sbin/cupsd"), "cups is not installed (make test installs it)");
        const QString out = tmp.path() + "/captured.pdf";
        const QString backend = "/usr/lib/cups/backend/quarvin-capture";
        // With no arguments the backend answers CUPS device discovery. Otherwise it copies the job
        // file (argument 6), or standard input, to a .part file and renames it, so the test never
        // sees a half-written file.
        writeAll(backend, "#!/bin/sh\n"
                          "if [ $# -eq 0 ]; then echo 'direct quarvin-capture \"Unknown\" \"Quarvin capture\"'; exit 0; fi\n"
                          "out=${DEVICE_URI#quarvin-capture:}\n"
                          "if [ -n \"$6\" ]; then cp \"$6\" \"$out.part\"; else cat > \"$out.part\"; fi\n"
                          "chmod 644 \"$out.part\" && mv \"$out.part\" \"$out\"\n");
        QFile::setPermissions(backend, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // Records whether the scheduler was already running, so that teardown stops only a cupsd
        // this test started.
        const bool wasRunning = run("lpstat", {"-r"}).out.contains("scheduler is running");
        if (!wasRunning)
            run("/usr/sbin/cupsd", {});
        QTRY_VERIFY_WITH_TIMEOUT(run("lpstat", {"-r"}).out.contains("scheduler is running"), 20000);
        // lpstat -d prints "...: NAME"; the text after ": " is used further down to restore the
        // previous default.
        const QString previousDefault = QString::fromUtf8(run("lpstat", {"-d"}).out);
        // A raw queue passes the job bytes unchanged, and the backend strips the
        // "quarvin-capture:" prefix from the device URI to get the output path.
        QCOMPARE(run("lpadmin", {"-p", "QuarvinTest", "-E", "-v", "quarvin-capture:" + out, "-m", "raw"}).exitCode, 0);
        QCOMPARE(run("lpadmin", {"-d", "QuarvinTest"}).exitCode, 0);

        bool printed = false;
        {
            Window win(list);
            printed = win.w->mmPrintClick();  // the window's own default-printer job
        }
        QElapsedTimer waited;
        waited.start();
        // The job arrives asynchronously, so the test polls every 200 ms for up to 30 s while Qt
        // events keep running.
        while (!QFile::exists(out) && waited.elapsed() < 30000)
            QTest::qWait(200);
        const QString text = QFile::exists(out) ? pdfText(out) : QString();

        // Cleanup runs before the checks, because a failing QVERIFY returns at once and would
        // leave the queue, default printer, daemon and backend behind.
        run("lpadmin", {"-x", "QuarvinTest"});
        const qsizetype at = previousDefault.indexOf(": ");
        if (at >= 0)
            run("lpadmin", {"-d", previousDefault.mid(at + 2).trimmed()});
        if (!wasRunning)
            run("sh", {"-c", "kill $(cat /run/cups/cupsd.pid 2>/dev/null || pgrep -x cupsd)"});
        QFile::remove(backend);

        QVERIFY(printed);
        QVERIFY2(text.contains("S\\c") && text.contains("*broken.iso"), qPrintable(text.left(300)));
    }
};

QTEST_MAIN(TestPrinting)
#include "tst_printing.moc"
