// The window on a real X server with a window manager (run by x_session.sh:
// Xvfb and openbox), driven by real input through xdotool where what a
// person sees matters: the wait panel's pixels, clicks in the folder tree,
// restoring from minimised. Also the desktop's conventions: keys, palette,
// Qt's own texts, the icon, drag and drop, links, command-line names.
#include "AboutUnit.h"
#include "Artwork.h"
#include "CatalogueSupport.h"
#include "CodePage.h"
#include "CommentUnit.h"
#include "FolderTreeModel.h"
#include "Listing.h"
#include "LocaleTexts.h"
#include "MainUnit.h"
#include "MaskUnit.h"
#include "Navigator.h"
#include "OpenListFile.h"
#include "OpenSaveUnit.h"
#include "RecordBuilder.h"
#include "ReportModel.h"
#include "ScriptedSeams.h"
#include "Startup.h"
#include "TestSupport.h"
#include "WindowSupport.h"

#include <QApplication>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QScreen>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QUrl>
#include <QWindow>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace quarvin;
using namespace testsupport;

namespace {

// desk.kv:  C:\ { A { b { f }, file.txt }, "x*y" { in.txt, "z*" { deep.txt } }, readme.txt, X { Y } }
RecordNode deskTree()
{
    using R = RecordNode;
    R damaged = R::file("damaged.txt");
    damaged.fields.attributes = 0x80;
    R needed = R::file("needed.txt");
    needed.fields.mark = 1;
    R notNeeded = R::file("notneeded.txt");
    notNeeded.fields.mark = 2;
    return R::folder("C:\\", {R::folder("A", {R::folder("b", {R::file("f")}), R::file("file.txt")}),
                              R::folder("x*y", {R::file("in.txt"), R::folder("z*", {R::file("deep.txt")})}),
                              R::file("readme.txt"), R::folder("X", {R::folder("Y")}), damaged, needed,
                              notNeeded});
}

// Real input through the X server.
void xdotool(const QStringList &args)
{
    const RunResult r = run("xdotool", args);
    QVERIFY2(r.exitCode == 0, r.err.constData());
}

void realClick(QWidget *w, QPoint local, int button = 1)
{
    const QPoint g = w->mapToGlobal(local);
    xdotool({"mousemove", "--sync", QString::number(g.x()), QString::number(g.y())});
    xdotool({"click", QString::number(button)});
}

// Where the X server has a top-level window now (inside its frame), asked
// of the server itself: what the widget holds may still be the position it
// asked for, before the window manager's placement has come back.
QRect serverGeometry(QWidget *w)
{
    const RunResult r = run("xdotool", {"getwindowgeometry", "--shell", QString::number(w->winId())});
    QMap<QString, int> v;
    for (const QString &line : QString::fromUtf8(r.out).split('\n', Qt::SkipEmptyParts))
        v[line.section('=', 0, 0)] = line.section('=', 1).toInt();
    return r.exitCode == 0 ? QRect(v["X"], v["Y"], v["WIDTH"], v["HEIGHT"]) : w->geometry();
}

int luminance(QRgb c)
{
    return (qRed(c) * 299 + qGreen(c) * 587 + qBlue(c) * 114) / 1000;
}

// The darkest pixel of a screen area, as the X server holds it.
int darkestOnScreen(const QRect &globalRect, int *darkPixels = nullptr)
{
    const QImage img = QGuiApplication::primaryScreen()
                           ->grabWindow(0, globalRect.x(), globalRect.y(), globalRect.width(), globalRect.height())
                           .toImage();
    int darkest = 255;
    int dark = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const int l = luminance(img.pixel(x, y));
            darkest = std::min(darkest, l);
            dark += l < 90;
        }
    if (darkPixels)
        *darkPixels = dark;
    return darkest;
}

struct DeskWindow : OpenedWindow {
    explicit DeskWindow(const QString &list) : OpenedWindow(list)
    {
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
    }
    Navigator *nav() const { return w->navigator; }
    QModelIndex node(const QString &path)
    {
        FileRecord *n = w->treeModel->root();
        for (const QString &name : path.split('/', Qt::SkipEmptyParts))
            n = n ? nav()->findNodeByPath(n, {encodeCatalogueText(name)}) : nullptr;
        return w->treeModel->indexOf(n);
    }
    QString rows() const
    {
        QStringList out;
        for (int r = 0; r < w->reportModel->rowCount(); ++r)
            out << w->reportModel->index(r, 0).data().toString();
        return out.join(',');
    }
    int rowOf(const QString &caption) const
    {
        for (int r = 0; r < w->reportModel->rowCount(); ++r)
            if (w->reportModel->index(r, 0).data().toString() == caption)
                return r;
        return -1;
    }
    void selectRow(const QString &caption)
    {
        const int r = rowOf(caption);
        QVERIFY2(r >= 0, qPrintable(caption));
        w->lvInfo->selectionModel()->setCurrentIndex(w->reportModel->index(r, 0),
                                                     QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    QString treeSelection() const
    {
        const QModelIndexList s = w->tvTreeOfFile->selectionModel()->selectedIndexes();
        return s.isEmpty() ? QString() : s.first().data().toString();
    }
    // The start of a node's label (its icon, or its text when the scripted
    // shell gives no icon), in viewport coordinates.
    QRect labelRect(const QModelIndex &i) const
    {
        QRect r = w->tvTreeOfFile->visualRect(i);
        r.setWidth(12);
        return r;
    }
};

}  // namespace

class TestDesktop : public QObject {
    Q_OBJECT
    QTemporaryDir tmp;
    QString desk;
    // A list large enough that reading, searching and marking it take a
    // while: 300 000 records, half of them in one folder.
    QString bigDir, big;

    static void selectLargestFolder(DeskWindow &win)
    {
        int largest = -1;
        size_t most = 0;
        for (int r = 0; r < win.w->reportModel->rowCount(); ++r) {
            const FileRecord *rec = win.w->reportModel->recordAtRow(r);
            if (rec && rec->isFolder() && rec->children().size() >= most) {
                most = rec->children().size();
                largest = r;
            }
        }
        QVERIFY(most > 100000);
        win.w->lvInfo->selectionModel()->setCurrentIndex(
            win.w->reportModel->index(largest, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }

private slots:
    void initTestCase()
    {
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
        desk = tmp.path() + "/desk.kv";
        writeListFile(desk, catalogueStream("h", deskTree()));
        bigDir = tmp.path() + "/big";
        QVERIFY(QDir().mkpath(bigDir));
        big = bigDir + "/big.kv";
        const RunResult gen = run(KVTOOL_PATH, {"gen", big, "--records", "300000", "--flat", "150000", "--seed", "1"});
        QVERIFY2(gen.exitCode == 0, gen.err.constData());
    }

    // The wait panel is on the screen, readable, and the main window looks
    // disabled, before the reading or the search starts.
    void waitPanelPaintedBeforeWork_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::newRow("open") << "open";
        QTest::newRow("search") << "search";
    }
    void waitPanelPaintedBeforeWork()
    {
        QFETCH(QString, operation);
        DeskWindow win(desk);
        int panelDarkest = 255, panelDark = 0, buttonDarkest = 0;
        QString panelText;
        QRect panelOnScreen, panelHeld;
        bool panelEnabled = false;
        win.w->longWorkStarting = [&] {
            TOpenSaveForm *panel = win.w->waitPanel();
            QVERIFY(panel);
            panelText = panel->ProgressPanel->text();
            panelEnabled = panel->isEnabled();
            panelOnScreen = serverGeometry(panel);
            panelHeld = panel->geometry();
            panelDarkest = darkestOnScreen(panelOnScreen, &panelDark);
            QToolButton *b = win.w->spbtOpen;
            buttonDarkest = darkestOnScreen(QRect(b->mapToGlobal(QPoint(0, 30)), QSize(b->width(), 16)));
        };
        if (operation == "open") {
            win.dialogs.openAnswers << desk;
            win.w->spbtOpenClick(OperationSource::Open);
            QCOMPARE(panelText, QString("Загрузка данных..."));
        } else {
            win.nav()->searchMask = "txt";
            win.w->performSearch();
            QCOMPARE(panelText, QString("Поиск данных..."));
        }
        win.w->longWorkStarting = nullptr;
        // Black text on an enabled panel: its letters are on the screen; the
        // toolbar's captions are greyed: the window looks disabled.
        const QString seen = QString("panel enabled %1, darkest %2, dark pixels %3 at %5 (the widget holds %6); "
                                     "toolbar caption darkest %4")
                                 .arg(panelEnabled)
                                 .arg(panelDarkest)
                                 .arg(panelDark)
                                 .arg(buttonDarkest)
                                 .arg(QDebug::toString(panelOnScreen), QDebug::toString(panelHeld));
        QVERIFY2(panelEnabled && panelDarkest < 60 && panelDark > 20 && buttonDarkest > 100, qPrintable(seen));
        QVERIFY(win.w->isEnabled());
    }

    // Reading a list, searching and marking a large folder run while the
    // window goes on handling its events: an event posted as the work
    // starts is handled while the wait panel is still up.
    void longWorkLeavesEventsHandled_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::newRow("open") << "open";
        QTest::newRow("search") << "search";
        QTest::newRow("mark a large folder") << "mark";
    }
    void longWorkLeavesEventsHandled()
    {
        QFETCH(QString, operation);
        DeskWindow win(big);
        QObject alive;
        bool handledDuringWork = false;
        win.w->longWorkStarting = [&] {
            QTimer::singleShot(0, &alive, [&] { handledDuringWork = win.w->waitPanel() != nullptr; });
        };
        if (operation == "open") {
            win.dialogs.openAnswers << big;
            win.w->spbtOpenClick(OperationSource::Open);
        } else if (operation == "search") {
            win.nav()->searchMask = "report";
            win.w->performSearch();
            QVERIFY(win.w->reportModel->rowCount() > 1000);
        } else {
            selectLargestFolder(win);
            win.w->N1Click();
        }
        win.w->longWorkStarting = nullptr;
        QVERIFY(handledDuringWork);
        QVERIFY(win.w->isEnabled());
        if (operation == "mark") {
            QCOMPARE(int(win.w->recordOfRow(win.w->lvInfo->currentIndex().row())->mark()), 1);
            QCOMPARE(win.w->recordOfRow(win.w->lvInfo->currentIndex().row())->children().back()->mark(), 1);
        }
    }

    // Escape on the wait panel, by real input, while a list is read:
    // the open stops, the catalogue shown before stays as it was, and no
    // unpacked file is left. The panel shows how far the reading is.
    void closingThePanelCancelsTheOpen()
    {
        DeskWindow win(desk);
        const QByteArray rowsBefore = win.rows().toUtf8();
        QObject alive;
        int furthest = 0;
        QTimer sampler;
        connect(&sampler, &QTimer::timeout, &alive, [&] {
            if (TOpenSaveForm *panel = win.w->waitPanel())
                if (panel->progressBar->isVisible())
                    furthest = std::max(furthest, panel->progressBar->value());
        });
        sampler.start(5);
        // A first open of the large list runs to its end, showing progress.
        win.dialogs.openAnswers << big;
        win.w->spbtOpenClick(OperationSource::Open);
        QVERIFY(win.w->rootRecord);
        QCOMPARE(win.w->listFilePath, big);
        QVERIFY2(furthest > 0 && furthest <= 1000, qPrintable(QString::number(furthest)));

        // Back to the small list, then the large one again, with Escape
        // pressed on the panel as the reading starts.
        win.dialogs.openAnswers << desk;
        win.w->spbtOpenClick(OperationSource::Open);
        QCOMPARE(win.rows().toUtf8(), rowsBefore);
        win.w->longWorkStarting = [&] {
            TOpenSaveForm *panel = win.w->waitPanel();
            QVERIFY(panel);
            xdotool({"key", "--window", QString::number(panel->winId()), "Escape"});
        };
        win.dialogs.openAnswers << big;
        win.w->spbtOpenClick(OperationSource::Open);
        win.w->longWorkStarting = nullptr;
        QVERIFY(!win.w->waitPanel());
        QVERIFY(win.w->isEnabled());
        QCOMPARE(win.w->listFilePath, desk);
        QCOMPARE(win.rows().toUtf8(), rowsBefore);
        QVERIFY(win.dialogs.messages.isEmpty());
        // The reading given up on ends by itself and removes what it unpacked.
        QTRY_COMPARE_WITH_TIMEOUT(QDir(bigDir).entryList(QDir::Files | QDir::Hidden), QStringList("big.kv"), 60000);
    }

    // Clicks in the folder tree by real input: blank space keeps the node,
    // the right button and the space beside a label neither select nor list.
    void treeClicks()
    {
        DeskWindow win(desk);
        QTreeView *tree = win.w->tvTreeOfFile;
        tree->expandAll();
        QTest::qWait(50);
        realClick(tree->viewport(), win.labelRect(win.node("A")).center());
        QTRY_COMPARE(win.treeSelection(), QString("A"));
        QTRY_COMPARE(win.rows(), QString("..,b,file.txt"));

        // Blank space below the nodes.
        const QModelIndex last = win.node("X/Y");
        const QPoint blank(20, tree->visualRect(last).bottom() + 40);
        QVERIFY(!tree->indexAt(blank).isValid());
        realClick(tree->viewport(), blank);
        QTest::qWait(100);
        QCOMPARE(win.treeSelection(), QString("A"));
        // Enter on a row, Up: both still work.
        win.selectRow("b");
        QTest::keyClick(win.w->lvInfo, Qt::Key_Return);
        QCOMPARE(win.rows(), QString("..,f"));
        QCOMPARE(win.treeSelection(), QString("b"));
        win.w->spbtUp->click();
        QCOMPARE(win.rows(), QString("..,b,file.txt"));

        // The right button on another node.
        realClick(tree->viewport(), win.labelRect(win.node("X")).center(), 3);
        QTest::qWait(150);
        xdotool({"key", "Escape"});
        QCOMPARE(win.treeSelection(), QString("A"));
        QCOMPARE(win.rows(), QString("..,b,file.txt"));

        // The left button beside the label of another node.
        const QRect xRow = tree->visualRect(win.node("X"));
        realClick(tree->viewport(), QPoint(tree->viewport()->width() - 8, xRow.center().y()));
        QTest::qWait(150);
        QCOMPARE(win.treeSelection(), QString("A"));
        QCOMPARE(win.rows(), QString("..,b,file.txt"));

        // Search results stay usable after a blank click.
        win.nav()->searchMask = "b";
        win.w->performSearch();
        QVERIFY(win.nav()->searchResultsShown);
        realClick(tree->viewport(), blank);
        QTest::qWait(100);
        QVERIFY(!win.treeSelection().isEmpty());
        QVERIFY(win.nav()->searchResultsShown);
        win.selectRow("A\\b");
        QTest::keyClick(win.w->lvInfo, Qt::Key_Return);
        QCOMPARE(win.rows(), QString("..,f"));
        QVERIFY(!win.nav()->searchResultsShown);
    }

    // A folder whose name holds '*' lists its own entries, however reached.
    void namesWithStar_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("rows");
        QTest::newRow("tree click") << "click x*y" << "..,z*,in.txt";
        QTest::newRow("tree click below") << "click x*y/z*" << "..,deep.txt";
        QTest::newRow("row opened") << "open x*y" << "..,z*,in.txt";
        QTest::newRow("row opened twice") << "open x*y,z*" << "..,deep.txt";
        QTest::newRow("result opened") << "result z*" << "..,deep.txt";
    }
    void namesWithStar()
    {
        QFETCH(QString, how);
        QFETCH(QString, rows);
        DeskWindow win(desk);
        const QString verb = how.section(' ', 0, 0), arg = how.section(' ', 1);
        if (verb == "click") {
            const QModelIndex i = win.node(arg);
            QVERIFY(i.isValid());
            win.w->tvTreeOfFile->expandAll();
            QTest::mouseClick(win.w->tvTreeOfFile->viewport(), Qt::LeftButton, {},
                              win.labelRect(i).center());
        } else if (verb == "open") {
            for (const QString &name : arg.split(',')) {
                win.selectRow(name);
                QTest::keyClick(win.w->lvInfo, Qt::Key_Return);
            }
        } else {
            win.nav()->searchMask = arg;
            win.w->performSearch();
            win.selectRow("x*y\\" + arg);
            QTest::keyClick(win.w->lvInfo, Qt::Key_Return);
        }
        QCOMPARE(win.rows(), rows);
    }
    void kvtoolLsWithStar()
    {
        const RunResult r = kvtool({"ls", desk, "x*y/z*"});
        QCOMPARE(r.exitCode, 0);
        QVERIFY2(r.out.startsWith("..\ndeep.txt\t"), r.out.constData());
        const RunResult plain = kvtool({"ls", desk, "A"});
        QCOMPARE(plain.exitCode, 0);
        QVERIFY(plain.out.startsWith("..\nb\t"));
    }

    // Paths made from names whole are those made from mask paths, for
    // names without '*'.
    void displayPathsKeepTheirForm_data()
    {
        QTest::addColumn<QByteArray>("root");
        QTest::addColumn<QByteArrayList>("names");
        QTest::newRow("drive root") << QByteArray("C:\\") << QByteArrayList{"Docs", "Old"};
        QTest::newRow("drive without backslash") << QByteArray("D:") << QByteArrayList{"Docs"};
        QTest::newRow("the root itself") << QByteArray("C:\\") << QByteArrayList{};
        QTest::newRow("empty root name") << QByteArray() << QByteArrayList{"a", "b"};
        QTest::newRow("Linux folder") << QByteArray("/home/u") << QByteArrayList{"x"};
    }
    void displayPathsKeepTheirForm()
    {
        QFETCH(QByteArray, root);
        QFETCH(QByteArrayList, names);
        QByteArray mask = root + '*';
        for (const QByteArray &n : names)
            mask += n + '*';
        QCOMPARE(displayPathOfNames(root, names), displayPathOf(mask));
    }

    // 100 000 nested folders: searching and opening the deepest, going up,
    // back and forward never crash; the folder is listed.
    void veryDeepTree()
    {
        const QString deep = tmp.path() + "/deep.kv";
        writeListFile(deep, chainStream(100000));
        DeskWindow win(deep);
        win.nav()->searchMask = "d99998";
        win.w->performSearch();
        QCOMPARE(win.w->reportModel->rowCount(), 1);
        win.selectRow(win.w->reportModel->index(0, 0).data().toString());
        QTest::keyClick(win.w->lvInfo, Qt::Key_Return);
        QCOMPARE(win.rows(), QString("..,d99999"));
        QVERIFY(!win.w->statusBar()->currentMessage().isEmpty());
        // Into the last folder and back out by the ".." row.
        win.selectRow("d99999");
        QTest::keyClick(win.w->lvInfo, Qt::Key_Return);
        QCOMPARE(win.rows(), QString(".."));
        win.selectRow("..");
        QTest::keyClick(win.w->lvInfo, Qt::Key_Return);
        QCOMPARE(win.rows(), QString("..,d99999"));
        win.w->spbtUp->click();
        win.w->spbtBack->click();
        win.w->spbtForward->click();
        // The tree itself stays drawable, expanded as deep as it goes.
        QTreeView *tree = win.w->tvTreeOfFile;
        tree->expandAll();
        tree->scrollToBottom();
        QTest::qWait(100);
        QVERIFY(win.w->isVisible());
    }

    // Rows below a ".." row are as high as their icons.
    void rowsHoldTheirIcons()
    {
        DeskWindow win(desk);
        win.selectRow("A");
        QTest::keyClick(win.w->lvInfo, Qt::Key_Return);
        QCOMPARE(win.rows(), QString("..,b,file.txt"));
        for (int r = 0; r < 3; ++r)
            QVERIFY2(win.w->lvInfo->visualRect(win.w->reportModel->index(r, 0)).height() >= 18,
                     qPrintable(QString::number(win.w->lvInfo->visualRect(win.w->reportModel->index(r, 0)).height())));
    }

    // At 254 characters a keystroke is refused; the text is never cut.
    void commentBoxAtItsLimit()
    {
        CommentExchange exchange;
        exchange.commentBuffer = QString(254, 'a');
        TCommentForm form(nullptr, exchange);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        form.redComment->moveCursor(QTextCursor::Start);
        QTest::keyClicks(form.redComment, "bc");
        QCOMPARE(form.redComment->toPlainText(), QString(254, 'a'));
        // Room for two: a longer paste keeps its first two characters.
        form.redComment->setPlainText(QString(252, 'a'));
        form.redComment->moveCursor(QTextCursor::Start);
        form.redComment->insertPlainText("xyz");
        QCOMPARE(form.redComment->toPlainText(), "xy" + QString(252, 'a'));
        QCOMPARE(form.redComment->textCursor().position(), 2);
    }

    // A comment the code page cannot hold keeps the dialog open with what
    // was typed, and says why.
    void commentWithForeignCharacters()
    {
        DeskWindow win(desk);
        win.selectRow("readme.txt");
        TCommentForm *form = win.w->CommentForm;
        bool stillOpen = false;
        QString kept;
        QTimer::singleShot(0, form, [&] {
            form->redComment->setPlainText(QString::fromUtf8("日本 ok"));
            form->btOk->click();
            QTimer::singleShot(50, form, [&] {
                stillOpen = form->isVisible();
                kept = form->redComment->toPlainText();
                form->btCancel->click();
            });
        });
        win.w->spbtCommentClick();
        QVERIFY(stillOpen);
        QCOMPARE(kept, QString::fromUtf8("日本 ok"));
        QCOMPARE(win.dialogs.messages.size(), 1);
        QVERIFY(!win.w->catalogueChanged);
    }

    // xdg-open that exits with a failure is reported; only the left button
    // on the logo opens the site; the message is one line.
    void linkFailureReported()
    {
        QTemporaryDir bin;
        writeAll(bin.path() + "/xdg-open", "#!/bin/sh\necho no browser >&2\nexit 3\n");
        QFile::setPermissions(bin.path() + "/xdg-open", QFile::ReadOwner | QFile::ExeOwner | QFile::WriteOwner);
        const QByteArray oldPath = qgetenv("PATH");
        qputenv("PATH", QFile::encodeName(bin.path()) + ":" + oldPath);
        ScriptedDialogs dialogs;
        QtShellServices shell;
        LocaleTexts texts;
        texts.build();
        QWidget parent;
        openWebLink(&parent, shell, dialogs, texts, "https://example.org/page");
        QTRY_COMPARE(dialogs.messages.size(), 1);
        qputenv("PATH", oldPath);
        QCOMPARE(dialogs.messages.first(), QString("Quarvin.light|Не удалось открыть страницу - https://example.org/page"));
    }
    void logoOpensOnLeftButtonOnly()
    {
        DeskWindow win(desk);
        for (const Qt::MouseButton b : {Qt::RightButton, Qt::MiddleButton})
            QTest::mouseClick(win.w->LogoImage, b);
        QCOMPARE(win.shell.opened.size(), 0);
        QTest::mouseClick(win.w->LogoImage, Qt::LeftButton);
        QCOMPARE(win.shell.opened.size(), 1);
    }
    void messageOnOneLine()
    {
        QtDialogs dialogs;
        QWidget parent;
        const QString text = "Не удалось открыть страницу - https://example.ru/tools/quarvin.html?from=quarvin";
        int labelHeight = 0, lineHeight = 0;
        QTimer::singleShot(200, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            QVERIFY(box);
            auto *label = box->findChild<QLabel *>("qt_msgbox_label");
            QVERIFY(label);
            labelHeight = label->height();
            lineHeight = label->fontMetrics().lineSpacing();
            box->accept();
        });
        dialogs.message(&parent, "Quarvin.light", text);
        QVERIFY2(labelHeight > 0 && labelHeight < 2 * lineHeight,
                 qPrintable(QString("label %1, line %2").arg(labelHeight).arg(lineHeight)));
    }

    // A list file named by bytes that are not UTF-8 opens from the command
    // line, and saving writes that very file.
    void argumentNotUtf8()
    {
        QTemporaryDir dir;
        const QByteArray name = QFile::encodeName(dir.path()) + "/\xf1\xef\xe8\xf1\xee\xea.kv";
        writeListFile(dir.path() + "/plain.kv", catalogueStream("h", deskTree()));
        QVERIFY(::rename(QFile::encodeName(dir.path() + "/plain.kv").constData(), name.constData()) == 0);
        struct stat before {};
        QVERIFY(::stat(name.constData(), &before) == 0);
        {
            ScriptedDialogs dialogs;
            ScriptedShell shell;
            TInfoFileForm w(dialogs, shell, argumentPath(name));
            w.show();
            QTRY_VERIFY(w.rootRecord);
            QCOMPARE(dialogs.messages, QStringList());
            QVERIFY(w.treeModel->nodeText(w.rootRecord).endsWith(".kv"));
            w.lvInfo->selectionModel()->select(w.reportModel->index(0, 0),
                                                QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
            w.N1Click();
            QVERIFY(w.spbtSaveClick(OperationSource::Save));
            QCOMPARE(dialogs.messages, QStringList());
        }
        // The byte-named file holds the mark; nothing else is left beside it.
        struct stat after {};
        QVERIFY(::stat(name.constData(), &after) == 0);
        QVERIFY(S_ISREG(after.st_mode));
        QByteArrayList entries;
        if (DIR *d = ::opendir(QFile::encodeName(dir.path()).constData())) {
            while (const dirent *e = ::readdir(d))
                if (qstrcmp(e->d_name, ".") != 0 && qstrcmp(e->d_name, "..") != 0)
                    entries << e->d_name;
            ::closedir(d);
        }
        QCOMPARE(entries, QByteArrayList{name.mid(name.lastIndexOf('/') + 1)});
        const int fd = ::open(name.constData(), O_RDONLY);
        QVERIFY(fd >= 0);
        QFile saved;
        QVERIFY(saved.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle));
        const QString copy = tmp.path() + "/copy.kv";
        QVERIFY(writeAll(copy, saved.readAll()));
        const OpenedCatalogue opened = openListFile(copy);
        QVERIFY(opened.tree);
        QCOMPARE(int(opened.tree->root()->children()[0]->mark()), 1);
    }

    // Aliases a viewer that was killed left beside a byte-named list are
    // removed when the next viewer makes one there; what is not such a
    // leftover stays: a running viewer's alias, a file that is no link,
    // another user's link.
    void leftAliasesRemoved()
    {
        QTemporaryDir dir;
        const QByteArray folder = QFile::encodeName(dir.path());
        const QByteArray name = "\xf1\xef\xe8\xf1\xee\xea.kv";
        writeListFile(dir.path() + "/plain.kv", catalogueStream("h", deskTree()));
        QVERIFY(::rename(QFile::encodeName(dir.path() + "/plain.kv").constData(), (folder + '/' + name).constData())
                == 0);
        // A process that has ended: its pid names the killed viewer's aliases.
        QProcess ended;
        ended.start("sleep", {"0.1"});
        QVERIFY(ended.waitForStarted());
        const QByteArray gone = QByteArray::number(ended.processId());
        QVERIFY(ended.waitForFinished());
        const QByteArray running = "1";  // init, which runs as long as the machine does
        const QByteArray leftover = ".quarvin-light-" + gone + "-1.kv";
        const QByteArray live = ".quarvin-light-" + running + "-90.kv";
        const QByteArray notLink = ".quarvin-light-" + gone + "-2.kv";
        const QByteArray othersLink = ".quarvin-light-" + gone + "-3.kv";
        for (const QByteArray &link : {leftover, live, othersLink})
            QVERIFY(::symlink(name.constData(), (folder + '/' + link).constData()) == 0);
        QVERIFY(writeAll(QFile::decodeName(folder + '/' + notLink), "x"));
        const bool otherUser = ::geteuid() == 0
                               && ::lchown((folder + '/' + othersLink).constData(), 65534, 65534) == 0;
        {
            ScriptedDialogs dialogs;
            ScriptedShell shell;
            TInfoFileForm w(dialogs, shell, argumentPath(folder + '/' + name));
            w.show();
            QTRY_VERIFY(w.rootRecord);
            QCOMPARE(dialogs.messages, QStringList());
        }
        QByteArrayList entries;
        if (DIR *d = ::opendir(folder.constData())) {
            while (const dirent *e = ::readdir(d))
                if (qstrcmp(e->d_name, ".") != 0 && qstrcmp(e->d_name, "..") != 0)
                    entries << e->d_name;
            ::closedir(d);
        }
        std::sort(entries.begin(), entries.end());
        QByteArrayList expected{name, live, notLink};
        if (otherUser)
            expected << othersLink;
        std::sort(expected.begin(), expected.end());
        QCOMPARE(entries, expected);
    }

    // Restoring from minimised keeps the Back and Forward hints.
    void hintsKeptOnRestore()
    {
        DeskWindow win(desk);
        win.selectRow("A");
        QTest::keyClick(win.w->lvInfo, Qt::Key_Return);
        QCOMPARE(win.w->spbtBack->toolTip(), QString("desk.kv"));
        win.w->spbtBack->click();
        QCOMPARE(win.w->spbtForward->toolTip(), QString("A"));
        win.w->showMinimized();
        QTRY_VERIFY(win.w->isMinimized());
        QTest::qWait(100);
        win.w->showNormal();
        QTRY_VERIFY(!win.w->isMinimized());
        QVERIFY(QTest::qWaitForWindowExposed(win.w.get()));
        QCOMPARE(win.w->spbtForward->toolTip(), QString("A"));
        win.w->spbtForward->click();
        QCOMPARE(win.w->spbtBack->toolTip(), QString("desk.kv"));
        QCOMPARE(win.rows(), QString("..,b,file.txt"));
    }

    // A drag is taken only when a local ".kv" file is among its URLs.
    void dragAcceptsLocalListFilesOnly_data()
    {
        QTest::addColumn<QStringList>("urls");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("a text file") << QStringList{"file:///tmp/a.txt"} << false;
        QTest::newRow("a list file among others") << QStringList{"file:///tmp/a.txt", "file:///tmp/b.kv"} << true;
        QTest::newRow("upper-case extension") << QStringList{"file:///tmp/C.KV"} << false;
        QTest::newRow("a remote list file") << QStringList{"https://example.org/b.kv"} << false;
        QTest::newRow("plain text, no URL") << QStringList{} << false;
    }
    void dragAcceptsLocalListFilesOnly()
    {
        QFETCH(QStringList, urls);
        QFETCH(bool, accepted);
        DeskWindow win(desk);
        QMimeData data;
        QList<QUrl> list;
        for (const QString &u : urls)
            list << QUrl(u);
        if (list.isEmpty())
            data.setText("b.kv");
        else
            data.setUrls(list);
        QDragEnterEvent event(QPoint(400, 300), Qt::CopyAction | Qt::LinkAction, &data, Qt::LeftButton, {});
        event.setAccepted(false);
        QCoreApplication::sendEvent(win.w.get(), &event);
        QCOMPARE(event.isAccepted(), accepted);
    }

    // A dark palette: ordinary cells in the palette's text colour, marked
    // rows readable on their light backgrounds, damaged names red.
    void darkPalette()
    {
        const QPalette old = QApplication::palette();
        QPalette dark = old;
        dark.setColor(QPalette::Base, QColor(0x20, 0x20, 0x20));
        dark.setColor(QPalette::Window, QColor(0x30, 0x30, 0x30));
        dark.setColor(QPalette::Text, QColor(0xee, 0xee, 0xee));
        dark.setColor(QPalette::WindowText, QColor(0xee, 0xee, 0xee));
        QApplication::setPalette(dark);
        {
            DeskWindow win(desk);
            ReportModel *m = win.w->reportModel;
            auto fg = [&](const QString &caption, int column) {
                const QVariant v = m->index(win.rowOf(caption), column).data(Qt::ForegroundRole);
                return v.isValid() ? v.value<QColor>() : win.w->lvInfo->palette().color(QPalette::Text);
            };
            QCOMPARE(fg("readme.txt", ColName), QColor(0xee, 0xee, 0xee));
            QCOMPARE(fg("readme.txt", ColSize), QColor(0xee, 0xee, 0xee));
            QCOMPARE(fg("damaged.txt", ColName), QColor(255, 0, 0));
            QCOMPARE(fg("damaged.txt", ColSize), QColor(0xee, 0xee, 0xee));
            for (const QString &marked : {QString("needed.txt"), QString("notneeded.txt")})
                for (int c = ColName; c < ColumnCount; ++c)
                    QVERIFY(luminance(fg(marked, c).rgb()) < 80);
            QCOMPARE(m->index(win.rowOf("needed.txt"), ColSize).data(Qt::BackgroundRole).value<QColor>(),
                     QColor(201, 249, 204));
        }
        QApplication::setPalette(old);
    }

    // Qt's own buttons and dialogs speak Russian with the Russian interface.
    void qtTextsTranslated()
    {
        setUpApplication(*qobject_cast<QApplication *>(QCoreApplication::instance()));
        QDialogButtonBox box(QDialogButtonBox::Yes | QDialogButtonBox::No | QDialogButtonBox::Cancel);
        QCOMPARE(box.button(QDialogButtonBox::Yes)->text().remove('&'), QString("Да"));
        QCOMPARE(box.button(QDialogButtonBox::No)->text().remove('&'), QString("Нет"));
        QCOMPARE(box.button(QDialogButtonBox::Cancel)->text().remove('&'), QString("Отмена"));
    }

    // The window's icon and the desktop file name.
    void windowIconAndDesktopName()
    {
        setUpApplication(*qobject_cast<QApplication *>(QCoreApplication::instance()));
        QCOMPARE(QGuiApplication::desktopFileName(), QString("quarvin-light"));
        DeskWindow win(desk);
        QVERIFY(!win.w->windowIcon().isNull());
        QVERIFY(!QApplication::windowIcon().isNull());
        QVERIFY(win.w->windowIcon().pixmap(QSize(64, 64)).width() >= 64);
    }

    // Toolbar pictures exist at twice their size for a scale of 2.
    void glyphsSharpAtScaleTwo()
    {
        for (int g = int(Glyph::Open); g <= int(Glyph::Close); ++g) {
            const QPixmap pm = drawGlyph(Glyph(g)).pixmap(QSize(24, 24), 2.0);
            QCOMPARE(pm.size(), QSize(48, 48));
        }
    }

    // The toolbar's commands from the keyboard.
    void keyboard_data()
    {
        QTest::addColumn<QKeySequence>("key");
        QTest::addColumn<QString>("effect");
        QTest::newRow("Open Ctrl+O") << QKeySequence("Ctrl+O") << "open";
        QTest::newRow("Back Alt+Left") << QKeySequence("Alt+Left") << "back";
        QTest::newRow("Forward Alt+Right") << QKeySequence("Alt+Right") << "forward";
        QTest::newRow("Up Alt+Up") << QKeySequence("Alt+Up") << "up";
        QTest::newRow("Up Backspace") << QKeySequence(Qt::Key_Backspace) << "up";
        QTest::newRow("Find Ctrl+F") << QKeySequence("Ctrl+F") << "find";
        QTest::newRow("Save Ctrl+S") << QKeySequence("Ctrl+S") << "save";
        QTest::newRow("Print Ctrl+P") << QKeySequence("Ctrl+P") << "print";
        QTest::newRow("Export Ctrl+E") << QKeySequence("Ctrl+E") << "export";
        QTest::newRow("Needed Ctrl+1") << QKeySequence("Ctrl+1") << "mark 1";
        QTest::newRow("Not needed Ctrl+2") << QKeySequence("Ctrl+2") << "mark 2";
        QTest::newRow("Clear Ctrl+0") << QKeySequence("Ctrl+0") << "mark 0";
        QTest::newRow("Comment F2") << QKeySequence("F2") << "comment";
        QTest::newRow("About Ctrl+F1") << QKeySequence("Ctrl+F1") << "about";
        QTest::newRow("About F1") << QKeySequence("F1") << "about";
        QTest::newRow("pop-up menu Menu key") << QKeySequence(Qt::Key_Menu) << "menu";
        QTest::newRow("pop-up menu Shift+F10") << QKeySequence(Qt::SHIFT | Qt::Key_F10) << "menu";
    }
    void keyboard()
    {
        QFETCH(QKeySequence, key);
        QFETCH(QString, effect);
        DeskWindow win(desk);
        // In folder A, having come from the root, with row b selected.
        win.selectRow("A");
        QTest::keyClick(win.w->lvInfo, Qt::Key_Return);
        win.selectRow("b");
        if (effect == "forward")
            win.w->spbtBack->click();
        if (effect.startsWith("mark")) {
            win.selectRow("file.txt");
            win.w->reportModel->recordAtRow(win.rowOf("file.txt"))->setMark(effect == "mark 0" ? 1 : 0);
        }
        win.w->lvInfo->setFocus();
        QString seen;
        QWidget *modal = nullptr;
        QTimer::singleShot(100, [&] {
            modal = QApplication::activeModalWidget();
            if (modal) {
                seen = modal->metaObject()->className();
                modal->close();
            }
        });
        bool printed = false;
        win.w->startPrintJob = [&]() -> std::unique_ptr<PrintJob> {
            printed = true;
            return nullptr;
        };
        win.dialogs.openAnswers << "";
        if (effect == "menu") {
            // Through the X server: the platform turns the key into a
            // context-menu request.
            // The menu runs its own loop: a timer looks for it and closes it.
            QTimer closer;
            closer.setInterval(20);
            connect(&closer, &QTimer::timeout, [&] {
                if (QWidget *popup = QApplication::activePopupWidget()) {
                    seen = popup->metaObject()->className();
                    popup->close();
                }
            });
            closer.start();
            xdotool({"key", key == QKeySequence(Qt::Key_Menu) ? "Menu" : "shift+F10"});
            QTRY_COMPARE(seen, QString("QMenu"));
            return;
        }
        QTest::keySequence(win.w.get(), key);
        QTest::qWait(150);
        if (effect == "open") {
            QCOMPARE(win.dialogs.openAnswers.size(), 0);
        } else if (effect == "back") {
            QCOMPARE(win.rows(), QString("A,x*y,X,readme.txt,damaged.txt,needed.txt,notneeded.txt"));
        } else if (effect == "forward") {
            QCOMPARE(win.rows(), QString("..,b,file.txt"));
        } else if (effect == "up") {
            QCOMPARE(win.rows(), QString("A,x*y,X,readme.txt,damaged.txt,needed.txt,notneeded.txt"));
        } else if (effect == "find") {
            QCOMPARE(seen, QString("quarvin::TMaskForm"));
        } else if (effect == "save") {
            QVERIFY(!win.w->catalogueChanged);
            QCOMPARE(win.dialogs.messages, QStringList());
            QVERIFY(win.w->progress.progressTotal > 0);
        } else if (effect == "print") {
            QVERIFY(printed);
        } else if (effect == "export") {
            QCOMPARE(win.dialogs.saveAsked.size(), 1);
        } else if (effect.startsWith("mark")) {
            QCOMPARE(int(win.w->reportModel->recordAtRow(win.rowOf("file.txt"))->mark()),
                     effect.section(' ', 1).toInt());
        } else if (effect == "comment") {
            QCOMPARE(seen, QString("quarvin::TCommentForm"));
        } else if (effect == "about") {
            QCOMPARE(seen, QString("quarvin::TAboutForm"));
        }
    }

    // The report list's own keys, pressed through the X server: the list
    // moves by rows, scrolls sideways, lets Tab leave it, and finds a typed
    // caption even after a click on another column's cell.
    void listKeys_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("expected");
        QTest::newRow("End") << "A" << "End" << "row notneeded.txt";
        QTest::newRow("Home") << "notneeded.txt" << "Home" << "row A";
        QTest::newRow("Right") << "X" << "Right" << "scrolled right";
        QTest::newRow("Left") << "X" << "Left" << "scrolled left";
        QTest::newRow("Tab") << "X" << "Tab" << "left the list";
        QTest::newRow("typed after a click on a date") << "A" << "click r" << "row readme.txt";
        QTest::newRow("Down after a click on a date") << "A" << "click Down" << "row x*y, scroll kept";
    }
    void listKeys()
    {
        QFETCH(QString, from);
        QFETCH(QString, keys);
        QFETCH(QString, expected);
        DeskWindow win(desk);
        ReportView *list = win.w->lvInfo;
        // A wide last column, so that the rows can be scrolled sideways.
        list->header()->resizeSection(ColumnCount - 1, 2000);
        QScrollBar *sideways = list->horizontalScrollBar();
        QTRY_VERIFY(sideways->maximum() > 100);
        sideways->setValue(50);
        win.selectRow(from);
        list->setFocus();
        QTRY_VERIFY(list->hasFocus());
        const bool keepsScroll = expected.endsWith(", scroll kept");
        if (keepsScroll) {
            // A wide date column, shown from its start with the captions
            // scrolled out of sight.
            list->header()->resizeSection(ColCreated, 400);
            sideways->setValue(list->header()->sectionPosition(ColCreated));
            expected.chop(QStringLiteral(", scroll kept").size());
        }
        const int scrolled = sideways->value();
        if (keys.startsWith("click ")) {
            const QRect cell = list->visualRect(win.w->reportModel->index(win.rowOf(from), ColCreated));
            realClick(list->viewport(), QPoint(cell.left() + 40, cell.center().y()));
            QTRY_COMPARE(list->currentIndex().row(), win.rowOf(from));
            keys = keys.mid(6);
        }
        xdotool({"key", "--delay", "50", keys});
        if (expected.startsWith("row ")) {
            const QString caption = expected.mid(4);
            QTRY_COMPARE(list->currentIndex().row(), win.rowOf(caption));
            if (keepsScroll)
                QCOMPARE(sideways->value(), scrolled);
            const QModelIndexList selected = list->selectionModel()->selectedRows();
            QCOMPARE(selected.size(), 1);
            QCOMPARE(selected.first().row(), win.rowOf(caption));
        } else if (expected == "scrolled right" || expected == "scrolled left") {
            QTRY_COMPARE(sideways->value() > 50, expected == "scrolled right");
            QTRY_COMPARE(sideways->value() < 50, expected == "scrolled left");
            QCOMPARE(list->currentIndex().row(), win.rowOf(from));
        } else if (expected == "left the list") {
            QTRY_VERIFY(!list->hasFocus());
            QCOMPARE(list->currentIndex().row(), win.rowOf(from));
        }
    }

    // --help and --version answer on the terminal without a window (and
    // without a display).
    void helpAndVersion_data()
    {
        QTest::addColumn<QString>("option");
        QTest::addColumn<QString>("expected");
        QTest::newRow("help") << "--help" << "Usage: quarvin-light [LIST.kv]";
        QTest::newRow("version") << "--version" << "Quarvin.light 1.0";
    }
    void helpAndVersion()
    {
        QFETCH(QString, option);
        QFETCH(QString, expected);
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove("DISPLAY");
        env.remove("WAYLAND_DISPLAY");
        env.insert("QT_QPA_PLATFORM", "xcb");
        p.setProcessEnvironment(env);
        p.start(VIEWER_PATH, {option});
        QVERIFY(p.waitForFinished(20000));
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 0);
        const QString out = QString::fromUtf8(p.readAllStandardOutput());
        QVERIFY2(out.contains(expected), qPrintable(out));
    }

    // Screenshots for the documentation: run with QUARVIN_SCREENSHOTS set to
    // a folder and QUARVIN_SAMPLE to a list file (app/desktop_screenshots.sh);
    // skipped otherwise. Takes the window with its frame, in the light and a
    // dark palette, from the X server's screen.
    void screenshots()
    {
        const QString out = qEnvironmentVariable("QUARVIN_SCREENSHOTS");
        const QString sample = qEnvironmentVariable("QUARVIN_SAMPLE");
        if (out.isEmpty() || sample.isEmpty())
            QSKIP("QUARVIN_SCREENSHOTS and QUARVIN_SAMPLE not set");
        const QString suffix = qEnvironmentVariable("QUARVIN_SCREENSHOT_SUFFIX");
        const QPalette light = QApplication::palette();
        for (const bool darkTheme : {false, true}) {
            if (darkTheme && !suffix.isEmpty())
                break;
            if (darkTheme) {
                QPalette dark;
                dark.setColor(QPalette::Window, QColor(0x35, 0x35, 0x35));
                dark.setColor(QPalette::WindowText, QColor(0xe8, 0xe8, 0xe8));
                dark.setColor(QPalette::Base, QColor(0x23, 0x23, 0x23));
                dark.setColor(QPalette::AlternateBase, QColor(0x30, 0x30, 0x30));
                dark.setColor(QPalette::Text, QColor(0xe8, 0xe8, 0xe8));
                dark.setColor(QPalette::Button, QColor(0x35, 0x35, 0x35));
                dark.setColor(QPalette::ButtonText, QColor(0xe8, 0xe8, 0xe8));
                dark.setColor(QPalette::Highlight, QColor(0x2a, 0x82, 0xda));
                dark.setColor(QPalette::HighlightedText, Qt::white);
                dark.setColor(QPalette::ToolTipBase, QColor(0x23, 0x23, 0x23));
                dark.setColor(QPalette::ToolTipText, QColor(0xe8, 0xe8, 0xe8));
                dark.setColor(QPalette::Disabled, QPalette::Text, QColor(0x80, 0x80, 0x80));
                dark.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0x80, 0x80, 0x80));
                dark.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0x80, 0x80, 0x80));
                QApplication::setPalette(dark);
            }
            {
                ScriptedDialogs dialogs;
                QtShellServices shell;
                TInfoFileForm w(dialogs, shell, sample);
                w.show();
                QTRY_VERIFY(w.rootRecord);
                QVERIFY(QTest::qWaitForWindowExposed(&w));
                // The root listing with marks on three rows and one selected.
                auto select = [&](int row, QItemSelectionModel::SelectionFlags how) {
                    w.lvInfo->selectionModel()->select(w.reportModel->index(row, 0), how | QItemSelectionModel::Rows);
                };
                select(3, QItemSelectionModel::ClearAndSelect);
                w.N1Click();
                select(6, QItemSelectionModel::ClearAndSelect);
                select(7, QItemSelectionModel::Select);
                w.N2Click();
                select(0, QItemSelectionModel::ClearAndSelect);
                w.tvTreeOfFile->expandAll();
                w.catalogueChanged = false;
                QTest::qWait(300);
                const QRect frame = w.frameGeometry();
                const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0, frame.x(), frame.y(),
                                                                                  frame.width(), frame.height());
                const QString name = QString("%1/screenshot-%2%3%4.png")
                                         .arg(out, uiLanguage().toLower(), darkTheme ? "-dark" : "", suffix);
                QVERIFY(shot.save(name));

                // The wait panel over the disabled window while a large list
                // is read, its bar partway.
                QObject alive;
                QTimer sampler;
                QPixmap waitShot;
                connect(&sampler, &QTimer::timeout, &alive, [&] {
                    TOpenSaveForm *panel = w.waitPanel();
                    if (waitShot.isNull() && panel && panel->progressBar->isVisible()
                        && panel->progressBar->value() >= 300) {
                        panel->repaint();
                        QGuiApplication::sync();
                        const QRect f = w.frameGeometry();
                        waitShot = QGuiApplication::primaryScreen()->grabWindow(0, f.x(), f.y(), f.width(), f.height());
                    }
                });
                sampler.start(5);
                dialogs.openAnswers << big;
                w.spbtOpenClick(OperationSource::Open);
                sampler.stop();
                QVERIFY(!waitShot.isNull());
                QVERIFY(waitShot.save(QString("%1/wait-%2%3%4.png")
                                          .arg(out, uiLanguage().toLower(), darkTheme ? "-dark" : "", suffix)));
            }
            QApplication::setPalette(light);
        }
    }
};

QTEST_MAIN(TestDesktop)
#include "tst_desktop.moc"
