// Browsing in the main window: navigation scenarios as steps and the state
// they leave, the report model's cells and colours, row icons, hints, the
// search, and the window's minimum size. Real list files, scripted seams,
// real mouse and key events on the views.
#include "FolderTreeModel.h"
#include "MainUnit.h"
#include "MaskUnit.h"
#include "Navigator.h"
#include "RecordBuilder.h"
#include "ReportModel.h"
#include "RowIcons.h"
#include "ScriptedSeams.h"
#include "TestSupport.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <QTreeView>

using namespace quarvin;
using namespace testsupport;

namespace {

// nav.kv:  C:\ { A { b { f }, file.txt, B { g } }, readme.txt, X { Y } }
RecordNode navTree()
{
    using R = RecordNode;
    return R::folder("C:\\", {R::folder("A", {R::folder("b", {R::file("f")}), R::file("file.txt"),
                                              R::folder("B", {R::file("g")})}),
                              R::file("readme.txt"), R::folder("X", {R::folder("Y")})});
}

// Each test builds one of these. dialogs and shell are declared before w, so they are constructed
// before the form that holds them. Members are destroyed in reverse order, so the form goes before
// its seams.
struct Window {
    ScriptedDialogs dialogs;
    ScriptedShell shell;
    // Held by pointer so the form can be made in the constructor body, once both seams exist.
    std::unique_ptr<TInfoFileForm> w;
    // Copied from the form only after the list has loaded; it stays null until then.
    Navigator *nav = nullptr;

    explicit Window(const QString &list)
    {
        w = std::make_unique<TInfoFileForm>(dialogs, shell, list);
        w->show();
        // Mouse helpers in step() need mapped viewports with real geometry, so the window must be
        // exposed first.
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        // Polls the event loop until the form has read the list and set its root record.
        QTRY_VERIFY(w->rootRecord);
        // The scenarios read histories, the current folder and search state from here.
        nav = w->navigator;
    }

    // Gives the text the tree shows for a record. For the root this is the list file's name, which
    // is why scenarios expect cur=nav.kv there.
    QString nodeText(const FileRecord *r) const { return w->treeModel->nodeText(r); }

    // "A/B" starts at the root, then looks up A under it, then B under A. The empty path skips the
    // loop and gives the root's index.
    QModelIndex nodeAt(const QString &path)
    {
        // "A/B": names below the root node; "" is the root node.
        FileRecord *node = w->treeModel->root();
        for (const QString &name : path.split('/', Qt::SkipEmptyParts))
            node = nav->findNodeByPath(node, {name.toUtf8()});
        return w->treeModel->indexOf(node);
    }

    // Linear scan of column 0 captions. If captions repeat, the first matching row wins; -1 means
    // no row has that caption.
    int rowOf(const QString &caption)
    {
        for (int r = 0; r < w->reportModel->rowCount(); ++r)
            if (w->reportModel->index(r, 0).data().toString() == caption)
                return r;
        return -1;
    }

    QString captions(const QModelIndexList &rows)
    {
        // Rows are sorted so the order in which the selection model reports them does not change
        // the text.
        QList<int> sorted;
        for (const QModelIndex &i : rows)
            sorted << i.row();
        std::sort(sorted.begin(), sorted.end());
        QStringList out;
        for (int r : sorted)
            out << w->reportModel->index(r, 0).data().toString();
        // An empty selection gives "", which is what "sel=" compares against.
        return out.join(',');
    }

    // One user step: "click PATH" (left click on a tree node), "dbl CAPTION"
    // (double-click a row), "enter CAPTION" (select the row, press Enter),
    // "select CAPTION", "up", "back", "forward", "search MASK".
    void step(const QString &s)
    {
        // "dbl struck needed" gives verb "dbl". section(' ', 1) keeps everything after the first
        // space, so captions may themselves contain spaces.
        const QString verb = s.section(' ', 0, 0);
        const QString arg = s.section(' ', 1);
        QTreeView *tree = w->tvTreeOfFile;
        ReportView *list = w->lvInfo;
        if (verb == "click") {
            const QModelIndex i = nodeAt(arg);
            QVERIFY2(i.isValid(), qPrintable(s));
            // Every ancestor is expanded so the node has a visual rect at all; scrollTo then
            // brings it into the viewport.
            for (QModelIndex p = i.parent(); p.isValid(); p = p.parent())
                tree->expand(p);
            tree->scrollTo(i);
            // On the node's label: a press beside it selects nothing.
            QTest::mouseClick(tree->viewport(), Qt::LeftButton, {},
                              tree->visualRect(i).topLeft() + QPoint(6, tree->visualRect(i).height() / 2));
        } else if (verb == "dbl" || verb == "enter" || verb == "select") {
            const int r = rowOf(arg);
            QVERIFY2(r >= 0, qPrintable(s));
            // Selecting through the selection model makes the row current as well. Enter, the
            // Forward hint and "select" all act on that row; "select" stops here.
            list->selectionModel()->setCurrentIndex(w->reportModel->index(r, 0),
                                                    QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
            if (verb == "dbl")
                QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(w->reportModel->index(r, 0)).center());
            else if (verb == "enter")
                QTest::keyClick(list, Qt::Key_Return);
        } else if (verb == "up") {
            // Programmatic clicks go through the buttons' clicked signals, the same path as a user
            // press.
            w->spbtUp->click();
        } else if (verb == "back") {
            w->spbtBack->click();
        } else if (verb == "forward") {
            w->spbtForward->click();
        } else if (verb == "search") {
            // Skips the mask dialog: the mask is set directly and the search runs as if the dialog
            // had returned it.
            nav->searchMask = arg;
            w->performSearch();
        } else {
            // QFAIL returns from step() only; scenarios() checks currentTestFailed after each step
            // so it stops there.
            QFAIL(qPrintable("unknown step " + s));
        }
    }

    // Turns a history stack into node texts in vector order, joined with commas.
    QString history(const std::vector<FileRecord *> &stack)
    {
        QStringList out;
        for (const FileRecord *r : stack)
            out << nodeText(r);
        return out.join(',');
    }

    // The state a scenario checks, as "key=value" fields.
    QMap<QString, QString> state()
    {
        QMap<QString, QString> m;
        // cur is the folder the navigator holds, which can differ from the tree's node: after
        // opening a search result, cur=A while tree=B.
        m["cur"] = nodeText(nav->currentFolderNode);
        QStringList rows;
        for (int r = 0; r < w->reportModel->rowCount(); ++r)
            rows << w->reportModel->index(r, 0).data().toString();
        m["rows"] = rows.join(',');
        m["sel"] = captions(w->lvInfo->selectionModel()->selectedRows());
        const QModelIndex focus = w->lvInfo->currentIndex();
        // focus is the current row. It can be empty while a row is selected, as after Back, which
        // selects the folder left without setting a current index.
        m["focus"] = focus.isValid() ? w->reportModel->index(focus.row(), 0).data().toString() : QString();
        // The button tooltips double as hints. With history they name the target folder; without
        // it they keep the button's default text.
        m["back"] = w->spbtBack->toolTip();
        m["fwd"] = w->spbtForward->toolTip();
        m["hist"] = history(nav->backHistory);
        m["fhist"] = history(nav->forwardHistory);
        m["tree"] = w->tvTreeOfFile->currentIndex().data().toString();
        m["results"] = nav->searchResultsShown ? "1" : "0";
        // listed counts records without the ".." row. An empty folder shows rows=.. with listed=0,
        // and "none" appears only when no record list exists.
        m["listed"] = nav->listedRecords ? QString::number(nav->listedRecords->size()) : "none";
        return m;
    }
};

}  // namespace

// Both list files are written once into a directory that lives for the whole class; every test
// opens a new form on them.
class TestNavigation : public QObject {
    Q_OBJECT
    QTemporaryDir tmp;
    QString nav, other;

private slots:
    void initTestCase()
    {
        nav = tmp.path() + "/nav.kv";
        other = tmp.path() + "/other.kv";
        writeListFile(nav, catalogueStream("h", navTree()));
        // A second, unrelated list, with root "D:" and one folder Z. It is used to check that
        // opening another list resets the histories.
        writeListFile(other, catalogueStream("h", RecordNode::folder("D:", {RecordNode::folder("Z")})));
    }

    void scenarios_data()
    {
        QTest::addColumn<QStringList>("steps");
        // A scenario names only the fields it cares about, so each row stays short and the other
        // fields may be anything.
        QTest::addColumn<QString>("expected");  // "key=value;key=value", only these fields are compared
        auto row = [](const char *name, QStringList steps, const char *expected) {
            QTest::newRow(name) << steps << QString::fromUtf8(expected);
        };
        // Folders come before files, each in stored order: the root's A, readme.txt, X lists as
        // A,X,readme.txt. The root list has no ".." row.
        row("after opening", {},
            "cur=nav.kv;rows=A,X,readme.txt;sel=;back=Назад;fwd=Вперёд;hist=;tree=nav.kv;listed=3");
        row("up at the root does nothing", {"up"}, "cur=nav.kv;hist=;fhist=;rows=A,X,readme.txt");
        row("back with no history does nothing", {"back"}, "cur=nav.kv;back=Назад;hist=");
        // A tree click pushes the folder left onto Back's history, and the Back hint names it.
        row("tree click A", {"click A"}, "cur=A;rows=..,b,B,file.txt;sel=;hist=nav.kv;back=nav.kv;tree=A");
        // Back selects the folder it came from (B) without making it current, and pushes B onto
        // Forward's history.
        row("A, B, Back", {"click A", "click A/B", "back"},
            "cur=A;sel=B;focus=;back=nav.kv;fwd=B;hist=nav.kv;fhist=B;tree=A");
        row("A, B, Back, Back", {"click A", "click A/B", "back", "back"},
            "cur=nav.kv;sel=A;back=Назад;fwd=A;hist=;fhist=B,A;tree=nav.kv");
        row("A, B, Back, Back, Forward", {"click A", "click A/B", "back", "back", "forward"},
            "cur=A;sel=b;back=nav.kv;fwd=B;hist=nav.kv;fhist=B;tree=A");
        // Unlike Back, Up records the folder left (B) in the back history and leaves Forward
        // empty. The row selected is b, which comes before B in the list, not B.
        row("Up selects b before B", {"click A", "click A/B", "up"},
            "cur=A;sel=b;focus=;hist=nav.kv,A,B;back=B;fwd=b;fhist=;tree=A");
        // Revisits are recorded each time; the back history keeps duplicates.
        row("history X, parent, X", {"click X", "up", "click X", "up"},
            "cur=nav.kv;sel=X;hist=nav.kv,X,nav.kv,X");
        // A click on the folder already shown adds no second history entry.
        row("clicking the folder shown records nothing", {"click A", "click A"}, "cur=A;hist=nav.kv");
        row("Up from a root entry in row 0 selects it", {"click A", "up"}, "cur=nav.kv;sel=A;hist=nav.kv,A");
        // A row double-click records the root. The new list selects and focuses the first row
        // after "..", and the Forward hint follows it to b.
        row("opening a root folder row records the root", {"dbl A"},
            "cur=A;rows=..,b,B,file.txt;sel=b;focus=b;hist=nav.kv;back=nav.kv;tree=A;fwd=b");
        // Double-clicking a file neither navigates nor records history; the row just stays
        // selected.
        row("a file row changes nothing", {"dbl readme.txt"},
            "cur=nav.kv;rows=A,X,readme.txt;hist=;tree=nav.kv;sel=readme.txt");
        // Enter on ".." acts like Up. It records A, shows the parent, and both selects and focuses
        // the folder just left.
        row("Enter on .. goes up and focuses the folder left", {"dbl A", "enter .."},
            "cur=nav.kv;sel=A;focus=A;hist=nav.kv,A;back=A;tree=nav.kv;fhist=");
        row("Back after .. returns to the folder", {"dbl A", "enter ..", "back"}, "cur=A;fwd=nav.kv;hist=nav.kv");
        // An empty folder still lists ".." and selects it, while listed counts no records.
        row("an empty folder lists only ..", {"dbl X", "dbl Y"}, "cur=Y;rows=..;sel=..;listed=0");
        // With no forward history, the Forward hint names whatever the selected row would open.
        // For ".." that is the parent; for a file it is the default text.
        row("Forward hint follows the selected row", {"dbl A", "select B"}, "fwd=B");
        row("Forward hint of .. names the parent", {"dbl A", "select .."}, "fwd=nav.kv");
        row("Forward hint of a file row", {"dbl A", "select file.txt"}, "fwd=Вперёд");
        // With no history and no selected row, Forward opens the first child folder and records
        // the root.
        row("Forward with no history and no row opens the first child", {"forward"},
            "cur=A;sel=b;hist=nav.kv;tree=A");
        row("Forward with no history opens the selected folder row", {"select X", "forward"},
            "cur=X;rows=..,Y;hist=nav.kv");
        // Once Forward has history, its hint stays on the history's top whatever row is selected.
        row("selections while Forward has history keep its hint", {"click A", "back", "select readme.txt"},
            "fwd=A;fhist=A");
        // Results show paths relative to the root, with backslashes. Neither the current folder
        // nor the history changes.
        row("search txt", {"search txt"},
            "rows=A\\file.txt,readme.txt;results=1;cur=nav.kv;hist=;listed=2");
        // Back from a result list shows the results again instead of moving, with the first result
        // selected.
        row("search, Back shows the results again", {"search txt", "back"},
            "rows=A\\file.txt,readme.txt;results=1;sel=A\\file.txt");
        // A search from X still finds A's children, as paths from the root. Up re-shows the
        // results and cur stays X.
        row("search, Up shows the results again", {"click X", "search b", "up"},
            "rows=A\\b,A\\B;results=1;cur=X;hist=nav.kv");
        // Opening a result folder lists B and moves the tree to it. cur stays A and no history
        // entry is added, so the next Back goes to the root.
        row("opening a result folder", {"click A", "search b", "dbl A\\B"},
            "rows=..,g;results=0;tree=B;cur=A;sel=g;focus=;hist=nav.kv");
        row("Back after a result folder", {"click A", "search b", "dbl A\\B", "back"},
            "cur=nav.kv;sel=A;fwd=A;back=Назад;hist=");
        // Double-clicking a file among the results keeps the results. Back then shows them again
        // with that file selected.
        row("a result file row is remembered", {"search txt", "dbl readme.txt", "back"},
            "results=1;sel=readme.txt");
        row("a tree click leaves the results", {"search b", "click X"}, "results=0;cur=X;rows=..,Y");
        // Per this row, the mask "*" matches no record, so the result list is empty.
        row("no match empties the list", {"search *"}, "rows=;results=1;listed=0");
    }

    void scenarios()
    {
        QFETCH(QStringList, steps);
        QFETCH(QString, expected);
        // A new window per data row, so no state carries over between scenarios.
        Window win(nav);
        for (const QString &s : steps) {
            win.step(s);
            if (QTest::currentTestFailed())
                return;
        }
        const QMap<QString, QString> got = win.state();
        for (const QString &field : expected.split(';')) {
            const QString key = field.section('=', 0, 0);
            QVERIFY2(got.contains(key), qPrintable(key));
            // Comparing "key=value" strings rather than bare values puts the key into any failure
            // message.
            QCOMPARE(key + "=" + got.value(key), field);
        }
    }

    void resetViewForOpenAndASecondList()
    {
        Window win(nav);
        win.step("click A");
        win.step("click A/B");
        // The Open dialog is cancelled: the selected node is listed, the
        // root node selected, and B recorded once.
        win.w->tvTreeOfFile->setCurrentIndex(win.nodeAt("X"));
        // No answer is queued in the scripted Open dialog, so this open is cancelled.
        win.w->spbtOpenClick(OperationSource::Open);
        auto s = win.state();
        QCOMPARE(s["cur"], QString("X"));
        QCOMPARE(s["rows"], QString("..,Y"));
        QCOMPARE(s["tree"], QString("nav.kv"));
        QCOMPARE(s["hist"], QString("nav.kv,A,B"));
        // Opening another list empties both histories.
        win.dialogs.openAnswers << other;
        win.w->spbtOpenClick(OperationSource::Open);
        s = win.state();
        QCOMPARE(s["cur"], QString("other.kv"));
        QCOMPARE(s["rows"], QString("Z"));
        QCOMPARE(s["hist"], QString());
        QCOMPARE(s["back"], QString("Назад"));
        // With both histories emptied, Back stays on the new root.
        win.step("back");
        QCOMPARE(win.state()["cur"], QString("other.kv"));
    }

    void treeReleaseRules()
    {
        Window win(nav);
        QTreeView *tree = win.w->tvTreeOfFile;
        // A right-button release over the selected node lists it too.
        tree->setCurrentIndex(win.nodeAt("X"));
        QTest::mouseClick(tree->viewport(), Qt::RightButton, {}, tree->visualRect(win.nodeAt("X")).center());
        QCOMPARE(win.state()["cur"], QString("X"));
        // A release over a node the press did not select lists nothing.
        win.nav->tvTreeOfFileMouseUp(tree->visualRect(win.nodeAt("A")).center());
        QCOMPARE(win.state()["cur"], QString("X"));
        // A left click gives the node its opened image.
        QVERIFY(win.w->treeModel->hasOpenedImage(win.w->treeModel->recordAt(win.nodeAt("X"))) == false);
        win.step("click A");
        QVERIFY(win.w->treeModel->hasOpenedImage(win.w->treeModel->recordAt(win.nodeAt("A"))));
    }

    void sameNamedSiblings()
    {
        const QString list = tmp.path() + "/twins.kv";
        writeListFile(list, catalogueStream("h", RecordNode::folder("r", {RecordNode::folder("T", {RecordNode::file("one")}),
                                                                          RecordNode::folder("T", {RecordNode::file("two")})})));
        Window win(list);
        // The root list has no ".." row, so row 1 is the second T.
        win.w->lvInfo->selectionModel()->setCurrentIndex(win.w->reportModel->index(1, 0),
                                                         QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        // Keypad Enter opens like Return. Even so, the list shows "one" and the tree's current row
        // is 0: the first of the same-named siblings is the one opened.
        QTest::keyClick(win.w->lvInfo, Qt::Key_Enter);
        QCOMPARE(win.state()["rows"], QString("..,one"));
        QCOMPARE(win.w->tvTreeOfFile->currentIndex().row(), 0);
    }

    void rowColoursAndFonts()
    {
        // Builds a file with its mark, struck-out flag and attribute byte set directly in the
        // stored fields.
        auto entry = [](const char *name, uint8_t mark, uint8_t struck, uint8_t attributes) {
            RecordNode n = RecordNode::file(name);
            n.fields.mark = mark;
            n.fields.struckOut = struck;
            n.fields.attributes = attributes;
            return n;
        };
        const QString list = tmp.path() + "/colours.kv";
        writeListFile(list, catalogueStream("h", RecordNode::folder("r", {RecordNode::folder(
                                                                            "F", {entry("struck needed", 1, 1, 0),
                                                                                  entry("damaged", 0, 0, 0x80),
                                                                                  entry("not needed", 2, 0, 0),
                                                                                  entry("plain", 7, 0, 0)})})));
        Window win(list);
        // The folder list puts ".." in row 0, so the four entries are rows 1 to 4 in stored order.
        win.step("dbl F");
        ReportModel *m = win.w->reportModel;
        auto cell = [&](int row, int column, int role) { return m->index(row, column).data(role); };
        // Expected colours are compared as exact RGB values.
        const QColor red(255, 0, 0), black(0, 0, 0), green(201, 249, 204), grey(219, 217, 213);
        // Row 0 is "..": default look, no icon.
        QCOMPARE(cell(0, 0, Qt::DisplayRole).toString(), QString(".."));
        QVERIFY(!cell(0, 0, Qt::BackgroundRole).isValid());
        QVERIFY(!cell(0, 0, Qt::DecorationRole).isValid());
        QCOMPARE(cell(0, 1, Qt::DisplayRole).toString(), QString());
        // Struck out and marked needed: red struck caption, black plain cells, green.
        QCOMPARE(cell(1, 0, Qt::ForegroundRole).value<QColor>(), red);
        QVERIFY(cell(1, 0, Qt::FontRole).value<QFont>().strikeOut());
        // Mark 1 gives the green background on every cell of the row, not just the caption.
        QCOMPARE(cell(1, 0, Qt::BackgroundRole).value<QColor>(), green);
        QCOMPARE(cell(1, 3, Qt::ForegroundRole).value<QColor>(), black);
        QVERIFY(!cell(1, 3, Qt::FontRole).isValid());
        QCOMPARE(cell(1, 3, Qt::BackgroundRole).value<QColor>(), green);
        // Damaged (bit 7) alone: red, not struck out.
        QCOMPARE(cell(2, 0, Qt::ForegroundRole).value<QColor>(), red);
        QVERIFY(!cell(2, 0, Qt::FontRole).isValid());
        QCOMPARE(cell(2, 4, Qt::DisplayRole).toString(), QString("E"));
        // Not needed: grey everywhere; an unknown mark keeps the default.
        QCOMPARE(cell(3, 0, Qt::BackgroundRole).value<QColor>(), grey);
        QCOMPARE(cell(3, 5, Qt::BackgroundRole).value<QColor>(), grey);
        QCOMPARE(cell(3, 0, Qt::ForegroundRole).value<QColor>(), black);
        // Mark 7 has no colour of its own, so the background stays unset.
        QVERIFY(!cell(4, 0, Qt::BackgroundRole).isValid());
        // Alignment: caption left, size right, the rest centred.
        QCOMPARE(Qt::Alignment(cell(1, 1, Qt::TextAlignmentRole).toInt()) & Qt::AlignHorizontal_Mask, Qt::AlignRight);
        QCOMPARE(Qt::Alignment(cell(1, 2, Qt::TextAlignmentRole).toInt()) & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
        // The row-to-record rule.
        QCOMPARE(m->recordAtRow(0), nullptr);
        QCOMPARE(m->recordAtRow(1)->name(), QByteArrayView("struck needed"));
    }

    void defaultIconValues_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("icon");
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("index");
        // The value splits at the last comma: the file is the part before it, and the part after
        // is read as a number.
        QTest::newRow("negative index") << "shell.dll,-12" << true << "shell.dll" << -12;
        QTest::newRow("no comma") << "icons.exe" << true << "icons.exe" << 0;
        QTest::newRow("two commas split at the last") << "a,b,3" << true << "a,b" << 3;
        // A fractional index is truncated, so 2.9 is extracted as index 2.
        QTest::newRow("fraction truncated") << "f.ico,2.9" << true << "f.ico" << 2;
        QTest::newRow("quotes kept") << "\"C:\\x.exe\",1" << true << "\"C:\\x.exe\"" << 1;
        // "%1", an empty value and a non-numeric index give no icon, and no extraction is asked
        // for.
        QTest::newRow("%1") << "%1" << false << "" << 0;
        QTest::newRow("empty") << "" << false << "" << 0;
        QTest::newRow("index not a number") << "f.ico,x" << false << "" << 0;
    }

    void defaultIconValues()
    {
        QFETCH(QString, value);
        QFETCH(bool, icon);
        QFETCH(QString, file);
        QFETCH(int, index);
        ScriptedShell shell;
        // The extension key names a class. The DefaultIcon value is then read from that class's
        // key, spelled with a leading backslash.
        shell.registry["Software\\CLASSES\\.abc"] = "abcfile";
        shell.registry["\\Software\\CLASSES\\abcfile\\DefaultIcon"] = value;
        // The icon is served only for the file this row expects, so a wrongly parsed file name
        // yields a null icon.
        shell.iconFiles[file] = colourIcon(Qt::red);
        const QIcon got = fileTypeIcon(shell, ".abc");
        QCOMPARE(!got.isNull(), icon);
        if (icon)
            QCOMPARE(shell.extracted, (QList<QPair<QString, int>>{{file, index}}));
        else
            QVERIFY(shell.extracted.isEmpty());
        // No class key, or no DefaultIcon key: no icon and nothing extracted.
        shell.extracted.clear();
        QVERIFY(fileTypeIcon(shell, ".none").isNull());
        shell.registry.remove("\\Software\\CLASSES\\abcfile\\DefaultIcon");
        QVERIFY(fileTypeIcon(shell, ".abc").isNull());
        QVERIFY(shell.extracted.isEmpty());
    }

    void rowIconRules()
    {
        // The root is a folder of this machine: paths that exist get their
        // own icon first.
        QTemporaryDir disk;
        QFile(disk.path() + "/here.txt").open(QIODevice::WriteOnly);
        const QString list = tmp.path() + "/icons.kv";
        // The root's name is a real directory, so rows can be mapped to paths on this machine.
        // Only here.txt exists there.
        writeListFile(list, catalogueStream("h", RecordNode::folder(QFile::encodeName(disk.path()),
                                                                    {RecordNode::file("here.txt"), RecordNode::folder("gone"),
                                                                     RecordNode::file("gone.TXT"), RecordNode::file("gone.xyz"),
                                                                     RecordNode::file("noext")})));
        ScriptedDialogs dialogs;
        ScriptedShell shell;
        shell.pathIcons[disk.path() + "/here.txt"] = colourIcon(Qt::red);
        shell.pathIcons["SYSTEM"] = colourIcon(Qt::yellow);
        shell.registry["Software\\CLASSES\\.txt"] = "text/plain";
        shell.registry["\\Software\\CLASSES\\text/plain\\DefaultIcon"] = "text-x-generic,0";
        shell.iconFiles["text-x-generic"] = colourIcon(Qt::green);
        shell.stock[0] = colourIcon(Qt::blue);
        TInfoFileForm w(dialogs, shell, list);
        w.show();
        QTRY_VERIFY(w.rootRecord);
        // Each seam icon is one solid colour, so the centre pixel of a 16-pixel image tells which
        // icon a row got.
        auto colourOf = [&](int row) {
            const QIcon icon = w.reportModel->index(row, 0).data(Qt::DecorationRole).value<QIcon>();
            return icon.pixmap(16).toImage().pixelColor(8, 8);
        };
        // "gone" is the only folder and comes first, so the files follow in stored order from row
        // 1.
        QCOMPARE(w.reportModel->index(0, 0).data().toString(), QString("gone"));
        QCOMPARE(colourOf(0), QColor(Qt::yellow));  // a folder not here: the system folder's icon
        QCOMPARE(colourOf(1), QColor(Qt::red));     // here.txt exists
        QCOMPARE(colourOf(2), QColor(Qt::green));   // .TXT lower-cased, type icon
        QCOMPARE(colourOf(3), QColor(Qt::blue));    // unknown type: the generic file icon
        QCOMPARE(colourOf(4), QColor(Qt::blue));
        // The extension comes only from the last path component: the dot in "a.b" does not count,
        // and the case is kept.
        QCOMPARE(pathExtension("C:\\a.b\\noext"), QString());
        QCOMPARE(pathExtension("C:\\a\\x.tar.GZ"), QString(".GZ"));
        // A drive-letter path maps to no local path. A path starting with "/" has its backslashes
        // turned into slashes.
        QCOMPARE(localPathOf("C:\\Docs\\a.txt"), QString());
        QCOMPARE(localPathOf("/home/u\\Docs\\a.txt"), QString("/home/u/Docs/a.txt"));
    }

    void treeIconsAndTheirFailure()
    {
        ScriptedDialogs dialogs;
        ScriptedShell shell;
        // With the icon cache reported not ready, building the form alone must raise the error
        // dialog.
        shell.iconCacheReady = false;
        TInfoFileForm w(dialogs, shell, QString());
        // One recorded message, as "topmost title|text"; no other dialog is shown.
        QCOMPARE(dialogs.messages, QStringList("topmost Ошибка|Ошибка инициализации shell32.dll"));
    }

    void minimumSize()
    {
        ScriptedDialogs dialogs;
        ScriptedShell shell;
        TInfoFileForm w(dialogs, shell, QString());
        // A width of 790 or a height of 200 is refused; 791 by 201 is the smallest size allowed.
        QVERIFY(!w.FormCanResize(790, 400));
        QVERIFY(w.FormCanResize(791, 201));
        QVERIFY(!w.FormCanResize(900, 200));
        // The same bound is set as the widget's minimum size, so the window itself will not shrink
        // below it.
        QCOMPARE(w.minimumSize(), QSize(791, 201));
    }

    void searchDialog()
    {
        Window win(nav);
        TMaskForm *form = win.w->MaskForm;
        // Cancel keeps the rows; Find is enabled only with text (a blank counts).
        QTimer::singleShot(0, form, [form] {
            QVERIFY(!form->FindBitBtn->isEnabled());
            QCOMPARE(form->windowTitle(), QString("Поиск"));
            QCOMPARE(form->CancelBitBtn->text(), QString("Отменить"));
            // A single space is enough text to enable Find.
            QTest::keyClicks(form->ledMask, " ");
            QVERIFY(form->FindBitBtn->isEnabled());
            form->CancelBitBtn->click();
        });
        win.w->spbtSearch->click();
        // Cancel leaves the listing exactly as it was.
        QCOMPARE(win.state()["rows"], QString("A,X,readme.txt"));
        QTimer::singleShot(0, form, [form] {
            QVERIFY(form->ledMask->text().isEmpty());  // emptied at every showing
            // Typing "*X" leaves the stored mask as "X" (checked below) and gives three results.
            QTest::keyClicks(form->ledMask, "*X");
            QTest::keyClick(form->ledMask, Qt::Key_Return);
        });
        win.w->spbtSearch->click();
        QCOMPARE(win.state()["rows"], QString("X,A\\file.txt,readme.txt"));
        QCOMPARE(win.nav->searchMask, QString("X"));
        // After the search the window is enabled again and the wait panel is gone.
        QVERIFY(win.w->isEnabled());
        QVERIFY(!win.w->waitPanel());

        ScriptedDialogs dialogs;
        ScriptedShell shell;
        TInfoFileForm empty(dialogs, shell, QString());
        empty.show();
        // With no list loaded, Search shows a message instead of the mask dialog.
        empty.spbtSearchClick();
        QCOMPARE(dialogs.messages, QStringList("Quarvin.light|Список пуст"));
    }

    void hintsAreShownAgainWithTheirNewText()
    {
        Window win(nav);
        QToolButton *forward = win.w->spbtForward;
        QEvent enter(QEvent::Enter);
        // Enter, then a tooltip help event, makes the button show its hint as a hover would.
        QApplication::sendEvent(forward, &enter);
        QHelpEvent help(QEvent::ToolTip, QPoint(5, 5), forward->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(forward, &help);
        QTRY_COMPARE(QToolTip::text(), QString("Вперёд"));
        forward->setToolTip("X");
        // Changing the tooltip while it is visible updates the shown text, with no new hover,
        // within three seconds.
        QTRY_COMPARE_WITH_TIMEOUT(QToolTip::text(), QString("X"), 3000);
    }

    void mouseMoveEndsTheBusyPointer()
    {
        Window win(nav);
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        // Pushed twice, so the override cursor stack has two levels.
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        QTest::mouseMove(win.w->lvInfo->viewport(), QPoint(10, 10));
        QMouseEvent move(QEvent::MouseMove, QPointF(12, 12), QPointF(12, 12), Qt::NoButton, {}, {});
        QApplication::sendEvent(win.w->lvInfo->viewport(), &move);
        // After the moves no override is left, so every level was removed, not only the top one.
        QVERIFY(!QGuiApplication::overrideCursor());
    }
};

QTEST_MAIN(TestNavigation)
#include "tst_navigation.moc"
