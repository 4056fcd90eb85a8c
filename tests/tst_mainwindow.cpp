// The main window against real list files on disk, with scripted dialogs and
// shell services.
#include "AboutUnit.h"
#include "FolderTreeModel.h"
#include "MainUnit.h"
#include "Navigator.h"
#include "ReportModel.h"
#include "RecordBuilder.h"
#include "Seams.h"
#include "ScriptedSeams.h"
#include "TestSupport.h"

#include <QApplication>
#include <QAction>
#include <QHeaderView>
#include <QProcess>
#include <QStyle>
#include <QStandardItemModel>
#include <QToolButton>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

using namespace quarvin;
using namespace testsupport;

namespace {

RecordNode sampleTree()
{
    return RecordNode::folder("C:\\", {RecordNode::file("x.txt"), RecordNode::folder("Docs", {RecordNode::file("a")}),
                                       RecordNode::folder("Music")});
}

// Reads the display texts of the children of the tree's single top node (row 0). That node is
// named after the opened list file.
QStringList topLevelFolders(TInfoFileForm &w)
{
    QStringList names;
    const QModelIndex root = w.treeModel->index(0, 0);
    for (int r = 0; r < w.treeModel->rowCount(root); ++r)
        names << w.treeModel->index(r, 0, root).data().toString();
    return names;
}

}  // namespace

// All tests share one temporary directory, and its list files are written once in initTestCase.
class TestMainWindow : public QObject {
    Q_OBJECT
    QTemporaryDir tmp;
    QString dir;

private slots:
    // good.kv and other.kv are complete catalogues, and cut.kv keeps only the first 1000 bytes of
    // a valid one. notzip.kv is plain text. two.kv is an archive with two members, and empty.kv
    // has one empty member. The archives are made with an external zip command run in the
    // temporary directory.
    void initTestCase()
    {
        dir = tmp.path() + "/";
        writeListFile(dir + "good.kv", catalogueStream("h", sampleTree()));
        writeListFile(dir + "other.kv", catalogueStream("h", RecordNode::folder("D:", {RecordNode::folder("Z")})));
        writeListFile(dir + "cut.kv", catalogueStream("h", sampleTree()).left(1000));
        writeAll(dir + "notzip.kv", "plain text");
        for (const char *m : {"a", "b"})
            writeAll(dir + m, "x");
        run("zip", {"-q", "two.kv", "a", "b"}, dir);
        writeAll(dir + "empty", "");
        run("zip", {"-q", "empty.kv", "empty"}, dir);
        // The empty source file is removed, so any "empty" file found later was left by unpacking
        // empty.kv.
        QFile::remove(dir + "empty");
    }

    // Each row first opens good.kv, then opens the second file. A file rejected before loading
    // keeps good.kv shown. A damaged stream leaves no catalogue at all. Plain text is rejected
    // without any message. "DIR/" is replaced with the temporary path at run time.
    void openFlow_data()
    {
        QTest::addColumn<QString>("second");     // list file opened after good.kv
        QTest::addColumn<QString>("message");    // what the user is told ("" = nothing)
        QTest::addColumn<QString>("rootText");   // the tree's root node afterwards ("" = no catalogue)
        QTest::newRow("another good list") << "other.kv" << "" << "other.kv";
        QTest::newRow("not a zip") << "notzip.kv" << "" << "good.kv";
        QTest::newRow("two members") << "two.kv" << "Неудачная попытка разархивировать файл - DIR/two.kv"
                                     << "good.kv";
        QTest::newRow("empty member") << "empty.kv" << "Файл пуст!" << "good.kv";
        QTest::newRow("stream cut short") << "cut.kv" << "Ошибка при загрузке файла! Возможно он повреждён" << "";
    }

    void openFlow()
    {
        QFETCH(QString, second);
        QFETCH(QString, message);
        QFETCH(QString, rootText);
        ScriptedDialogs dialogs;
        ScriptedShell shell;
        // The path is passed with surrounding blanks, which the window must trim. Opening waits
        // for the first show, so the test polls with QTRY_VERIFY until rootRecord is set.
        TInfoFileForm w(dialogs, shell, "   " + dir + "good.kv  ");
        QVERIFY(w.openAtFirstShow);
        w.show();
        QTRY_VERIFY(w.rootRecord);
        QCOMPARE(w.treeModel->index(0, 0).data().toString(), QString("good.kv"));
        QCOMPARE(topLevelFolders(w), QStringList({"Docs", "Music"}));
        QCOMPARE(w.displayPath, QByteArray("C:\\"));
        QCOMPARE(w.maskPath, QByteArray("C:\\*"));
        // The unpacked copy of good.kv is gone once loading finishes.
        QVERIFY(!QFile::exists(dir + "good"));

        dialogs.openAnswers << dir + second;
        w.spbtOpenClick(OperationSource::Open);
        message.replace("DIR/", dir);
        // Messages are recorded as "title|text", and every expected message here carries the title
        // Quarvin.light.
        QCOMPARE(dialogs.messages.join('\n'), message.isEmpty() ? QString() : "Quarvin.light|" + message);
        QCOMPARE(w.treeModel->index(0, 0).data().toString(), rootText);
        QCOMPARE(bool(w.rootRecord), !rootText.isEmpty());
        QVERIFY(w.isEnabled());
        // Whatever the outcome, the window is enabled again and no wait panel is left.
        QVERIFY(!w.waitPanel());
        // A damaged stream's unpacked file is deleted; an empty one stays.
        QVERIFY(!QFile::exists(dir + "cut"));
        // Unpacking empty.kv leaves its member on disk; it is removed so the next data row starts
        // clean.
        QFile::remove(dir + "empty");
    }

    void cancelledOpenKeepsTheCatalogue()
    {
        ScriptedDialogs dialogs;
        ScriptedShell shell;
        TInfoFileForm w(dialogs, shell, dir + "good.kv");
        w.show();
        QTRY_VERIFY(w.rootRecord);
        // No answer is queued, so the open dialog returns nothing and the open click must change
        // nothing.
        w.spbtOpenClick(OperationSource::Open);  // the dialog answers nothing
        QCOMPARE(w.treeModel->index(0, 0).data().toString(), QString("good.kv"));
        QVERIFY(dialogs.messages.isEmpty());
    }

    void missingCommandLineFile()
    {
        ScriptedDialogs dialogs;
        ScriptedShell shell;
        TInfoFileForm w(dialogs, shell, " " + dir + "missing.kv ");
        // The missing file is reported from the constructor as a topmost error, and no opening is
        // scheduled for the first show.
        QCOMPARE(dialogs.messages, QStringList("topmost Ошибка|Не найден файл: " + dir + "missing.kv"));
        QVERIFY(!w.openAtFirstShow);
        ScriptedDialogs folderDialogs;
        TInfoFileForm w2(folderDialogs, shell, dir);
        // A folder given on the command line also produces exactly one message.
        QCOMPARE(folderDialogs.messages.size(), 1);
    }

    void drops()
    {
        ScriptedDialogs dialogs;
        ScriptedShell shell;
        TInfoFileForm w(dialogs, shell, QString());
        // Nothing in this drop gets loaded.
        w.dropFiles({dir + "C.KV", dir + "a.txt"});
        QVERIFY(!w.rootRecord);
        w.dropFiles({dir + "a.txt", dir + "good.kv", dir + "other.kv"});
        QVERIFY(w.rootRecord);
        // Both list files were dropped together, and the root shows good.kv, the earlier of the
        // two; dropPending must be cleared afterwards.
        QCOMPARE(w.treeModel->index(0, 0).data().toString(), QString("good.kv"));
        QVERIFY(!w.dropPending);
    }

    void waitPanelTexts()
    {
        LocaleTexts texts;
        texts.build();
        QCOMPARE(TOpenSaveForm::waitText(texts, OperationSource::Open), QString("Загрузка данных..."));
        QCOMPARE(TOpenSaveForm::waitText(texts, OperationSource::Search), QString("Поиск данных..."));
        QCOMPARE(TOpenSaveForm::waitText(texts, OperationSource::None), QString());
    }

    // With a total of 4, each step moves the bar by 25, and the save row's fifth step reaches 125.
    // With 1000 entries below, only one event round happens in six steps. With nothing below, a
    // single step shows 100.
    void progressSteps_data()
    {
        QTest::addColumn<int>("total");
        QTest::addColumn<int>("steps");
        QTest::addColumn<QList<int>>("positions");  // bar position after each step
        QTest::addColumn<int>("eventRounds");       // times events were let through by the steps
        QTest::newRow("export, 4 below") << 4 << 4 << QList<int>{25, 50, 75, 100} << 4;
        QTest::newRow("save, 4 below") << 4 << 5 << QList<int>{25, 50, 75, 100, 125} << 5;
        QTest::newRow("1000 below") << 1000 << 6 << QList<int>{0, 0, 0, 0, 0, 1} << 1;
        QTest::newRow("nothing below") << 0 << 1 << QList<int>{100} << 1;
    }

    void progressSteps()
    {
        QFETCH(int, total);
        QFETCH(int, steps);
        QFETCH(QList<int>, positions);
        QFETCH(int, eventRounds);
        LocaleTexts texts;
        texts.build();
        QWidget owner;
        ProgressHost host(&owner, texts);
        int rounds = 0;
        // The injected hook counts event rounds instead of processing events.
        host.letEventsThrough = [&] { ++rounds; };
        host.progressTotal = total;
        host.showProgress("title");
        QCOMPARE(host.window()->windowTitle(), QString("title"));
        QCOMPARE(host.window()->btnCancel->text(), QString("Отменить"));
        // Resetting here means only the rounds caused by stepProgress are counted.
        rounds = 0;
        QList<int> seen;
        for (int i = 0; i < steps; ++i) {
            host.stepProgress();
            seen << host.barPosition;
        }
        QCOMPARE(seen, positions);
        QCOMPARE(rounds, eventRounds);
        host.closeProgress();
        QVERIFY(host.cancelRequested);  // closing always sets it; the caller clears it
        // The progress window goes away asynchronously, so the test polls until window() returns
        // null.
        QTRY_VERIFY(!host.window());
    }

    void closingTheProgressWindowCancels()
    {
        LocaleTexts texts;
        texts.build();
        QWidget owner;
        ProgressHost host(&owner, texts);
        host.progressTotal = 10;
        host.showProgress("t");
        host.stepProgress();
        host.window()->close();  // the close box
        QVERIFY(host.cancelRequested);
        const int done = host.progressDone;
        // After the close box sets cancelRequested, a further step must not advance progressDone.
        host.stepProgress();
        QCOMPARE(host.progressDone, done);
    }

    void aboutWindowLayout()
    {
        ScriptedDialogs dialogs;
        ScriptedShell shell;
        TInfoFileForm w(dialogs, shell, QString());
        w.setupLocaleTexts();
        TAboutForm *a = w.AboutForm;
        a->fitLayout();
        // The window width is 64 + the wider label + 80; with labels of 200 and 180 this gives W =
        // 344. The version label is then centred on (344 - 10) / 2 = 167, and the button on (W -
        // 5) / 2.
        const int W = 64 + std::max(a->Label1->width(), a->Label2->width()) + 80;
        QCOMPARE(a->width(), W);
        QCOMPARE(a->VersionLabel->text(), QString("Quarvin.light 1.0"));
        QCOMPARE(a->VersionLabel->x(), (W - 10) / 2 - a->VersionLabel->width() / 2);
        QCOMPARE(a->Link1Label->x(), (W - 10) / 2 - a->Link1Label->width() / 2);
        QCOMPARE(a->BitBtn->geometry(), QRect((W - 5) / 2 - 50, 143, 100, 31));
        QCOMPARE(a->Bevel->width(), W - 25);

        shell.openSucceeds = false;
        // The shell is scripted to fail, so openWebLink must report the failure together with the
        // address, which is taken from the link's tooltip.
        openWebLink(&w, shell, dialogs, w.localeTexts, a->Link1Label->toolTip());
        QCOMPARE(dialogs.messages.last(),
                 "Quarvin.light|Не удалось открыть страницу - " + a->Link1Label->toolTip());
        QVERIFY(a->Link1Label->toolTip().endsWith("/tools/quarvin.html?from=quarvin"));
    }

    void layoutAndTexts()
    {
        ScriptedDialogs dialogs;
        ScriptedShell shell;
        TInfoFileForm w(dialogs, shell, QString());
        w.show();
        // These design sizes and the Russian captions below belong to the default language; the
        // English case is checked in englishWindow.
        QCOMPARE(w.size(), QSize(922, 499));
        QCOMPARE(w.Panel->height(), 53);
        QCOMPARE(w.spbtAbout->geometry(), QRect(639, 2, 75, 48));
        QCOMPARE(w.spbtSearch->geometry(), QRect(210, 2, 57, 48));
        QCOMPARE(w.spbtOpen->text(), QString("Открыть"));
        QCOMPARE(w.spbtAbout->toolTip(), QString("О программе (Ctrl+F1)"));
        QCOMPARE(w.spbtNeed->text(), QString("Нужно"));
        QCOMPARE(w.reportModel->headerData(1, Qt::Horizontal).toString(), QString("Размер, Кбайт"));
        QCOMPARE(w.lvInfo->header()->sectionSize(5), 139);
        QCOMPARE(w.tvTreeOfFile->width(), 201);
        QCOMPARE(w.helpAction->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_F1));
        // Panel1 must end exactly at the main panel's right edge.
        QCOMPARE(w.Panel1->geometry().right(), w.Panel->width() - 1);
        QCOMPARE(w.minimumSize(), QSize(791, 201));
        checkNothingClipped(w);
    }

    // The same window in English, in a process of its own: the language is
    // read once per process.
    void englishWindow()
    {
        // The child runs only this test function, by name, with QUARVIN_LANG set to eng. Its
        // output becomes the failure text, and the parent returns without checking anything
        // itself.
        if (uiLanguage() != "eng") {
            QProcess child;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert("QUARVIN_LANG", "eng");
            child.setProcessEnvironment(env);
            child.start(QCoreApplication::applicationFilePath(), {"englishWindow"});
            QVERIFY(child.waitForFinished(60000));
            QVERIFY2(child.exitCode() == 0, child.readAllStandardOutput().constData());
            return;
        }
        ScriptedDialogs dialogs;
        ScriptedShell shell;
        TInfoFileForm missing(dialogs, shell, " " + dir + "missing.kv ");
        QCOMPARE(dialogs.messages, QStringList("topmost Error|File not found " + dir + "missing.kv"));
        TInfoFileForm w(dialogs, shell, dir + "good.kv");
        w.show();
        QTRY_VERIFY(w.rootRecord);
        // In English the About button is 61 wide instead of 75, and the minimum width drops by the
        // same 14, from 791 to 777.
        QCOMPARE(w.spbtAbout->width(), 61);
        QCOMPARE(w.minimumSize(), QSize(777, 201));
        QCOMPARE(w.spbtOpen->text(), QString("Open"));
        QCOMPARE(w.spbtBack->toolTip(), QString("Back"));
        QCOMPARE(w.reportModel->headerData(0, Qt::Horizontal).toString(), QString("File Name"));
        QCOMPARE(w.reportModel->headerData(1, Qt::Horizontal).toString(), QString("Size, kB"));
        checkNothingClipped(w);
    }

private:
    // Every toolbar caption fits its button and every column title its
    // column at the design size.
    void checkNothingClipped(TInfoFileForm &w)
    {
        // A button caption needs its text advance to fit within the button width minus 2.
        for (QToolButton *b : w.Panel->findChildren<QToolButton *>()) {
            const int need = b->fontMetrics().horizontalAdvance(b->text());
            QVERIFY2(need <= b->width() - 2, qPrintable(b->text() + ": " + QString::number(need)));
        }
        QHeaderView *header = w.lvInfo->header();
        // A column title needs its text advance plus the style's header margin on both sides; the
        // check covers the first six columns.
        const int margin = 2 * header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
        for (int c = 0; c < 6; ++c) {
            const QString title = w.reportModel->headerData(c, Qt::Horizontal).toString();
            const int need = header->fontMetrics().horizontalAdvance(title) + margin;
            QVERIFY2(need <= header->sectionSize(c), qPrintable(title + ": " + QString::number(need)));
        }
    }
};

// QTEST_MAIN creates the QApplication that the widget tests need.
QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
