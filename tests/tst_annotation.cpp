// Marks, comments and saving in the main window: the actions on selected
// rows, the pop-up menu, the comment dialog, the save with its progress
// window and the close question, against real list files.
#include "CodePage.h"
#include "CommentUnit.h"
#include "FolderTreeModel.h"
#include "LocaleTexts.h"
#include "MainUnit.h"
#include "Navigator.h"
#include "OpenListFile.h"
#include "RecordBuilder.h"
#include "ReportModel.h"
#include "ScriptedSeams.h"
#include "WindowSupport.h"
#include "CatalogueSupport.h"
#include "TestSupport.h"

#include <QPushButton>
#include <QToolButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QTreeView>


using namespace quarvin;
using namespace testsupport;

namespace {

// Test helper around an opened main window: it picks whole rows in the list view, opens a folder
// row by its caption and reports each row's mark as text. The tests compare that text with the
// expected marks.
struct Window : OpenedWindow {
    using OpenedWindow::OpenedWindow;
    // Clears any earlier selection first, so only the listed rows stay selected; an empty list
    // leaves nothing selected.
    void select(const QList<int> &rows)
    {
        auto *sel = w->lvInfo->selectionModel();
        sel->clearSelection();
        for (int r : rows)
            sel->select(w->reportModel->index(r, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    // Takes the first row whose column 0 text equals the caption and opens it through the
    // navigator, as a double click would. If no row matches, QFAIL ends the current test.
    void open(const QString &caption)
    {
        for (int r = 0; r < w->reportModel->rowCount(); ++r)
            if (w->reportModel->index(r, 0).data().toString() == caption) {
                select({r});
                w->navigator->openSelectedRow();
                return;
            }
        QFAIL(qPrintable("no row " + caption));
    }
    // Gives one entry per row, joined by spaces. A row without a record, such as "..", gives "-";
    // for example, in Dir with f2 marked the result is "- 0 1 0 0 0 0 0 0".
    QString marks()
    {
        QStringList out;
        for (int r = 0; r < w->reportModel->rowCount(); ++r) {
            const FileRecord *rec = w->reportModel->recordAtRow(r);
            out << (rec ? QString::number(rec->mark()) : "-");
        }
        return out.join(' ');
    }
};

// A folder with the files f1 ... f8.
RecordNode eightFiles()
{
    std::vector<RecordNode> files;
    for (int i = 1; i <= 8; ++i)
        files.push_back(RecordNode::file("f" + QByteArray::number(i)));
    // The root holds Dir at child index 0 and old.txt at child index 1, so listing the root puts
    // Dir in row 0 and old.txt in row 1.
    return RecordNode::folder("C:\\", {RecordNode::folder("Dir", files), RecordNode::file("old.txt")});
}

}  // namespace

class TestAnnotation : public QObject {
    Q_OBJECT
    QTemporaryDir tmp;
    QString list;

    // Each caller passes a different name, so a test that saves or marks never changes another
    // test's file; every file gets the header "ABC".
    QString freshList(const QString &name)
    {
        const QString path = tmp.path() + "/" + name;
        RecordNode root = eightFiles();
        // Child 1 is old.txt, so the comment tests find "old" on it.
        root.children[1].fields.comment = "old";
        writeListFile(path, catalogueStream("ABC", root));
        return path;
    }

private slots:
    // The shared list is used only by tests that never save it.
    void initTestCase() { list = freshList("marks.kv"); }

    void marksOnSelectedRows_data()
    {
        QTest::addColumn<QString>("where");     // "Dir", "root" or "results"
        QTest::addColumn<QList<int>>("rows");
        QTest::addColumn<QString>("marks");     // row by row afterwards ("-" for "..")
        // In Dir row 0 is "..", so row r shows file fr: rows 2, 5 and 7 mark f2, f5 and f7.
        QTest::newRow("rows 2, 5 and 7") << "Dir" << QList<int>{2, 5, 7} << "- 0 1 0 0 1 0 1 0";
        // The ".." row is skipped and the files in the other selected rows are still marked.
        QTest::newRow(".. with rows 1 to 3") << "Dir" << QList<int>{0, 1, 2, 3} << "- 1 1 1 0 0 0 0 0";
        QTest::newRow("only ..") << "Dir" << QList<int>{0} << "- 0 0 0 0 0 0 0 0";
        // No name in the tree except f1 to f8 holds "f", so there are eight result rows and no
        // ".." row, hence no "-".
        QTest::newRow("result row 0") << "results" << QList<int>{0} << "1 0 0 0 0 0 0 0";
    }

    void marksOnSelectedRows()
    {
        QFETCH(QString, where);
        QFETCH(QList<int>, rows);
        QFETCH(QString, marks);
        Window win(list);
        if (where == "Dir") {
            win.open("Dir");
        } else {
            // The search mask is set on the navigator before performSearch, so the list shows
            // results instead of a folder.
            win.w->navigator->searchMask = "f";
            win.w->performSearch();
        }
        QVERIFY(!win.w->catalogueChanged);
        win.select(rows);
        win.w->spbtNeed->click();
        QCOMPARE(win.marks(), marks);
        QVERIFY(win.w->catalogueChanged);
        // The model shows the new colour at once.
        const int first = rows.last();
        QCOMPARE(win.w->reportModel->index(first, 1).data(Qt::BackgroundRole).isValid(), marks.split(' ')[first] == "1");
        // Nothing selected: nothing happens, the flag stays as it is.
        win.w->catalogueChanged = false;
        win.select({});
        win.w->spbtUnmark->click();
        QCOMPARE(win.marks(), marks);
        QVERIFY(!win.w->catalogueChanged);
    }

    void contextMenu()
    {
        Window win(list);
        win.open("Dir");
        win.select({});
        // With nothing selected the menu is refused, the message appears and every item is hidden.
        QVERIFY(!win.w->lvInfoContextPopup());
        QCOMPARE(win.dialogs.messages, QStringList("Quarvin.light|Файлы не выбраны"));
        for (QAction *item : {win.w->N1, win.w->N2, win.w->N8, win.w->pupComment})
            QVERIFY(!item->isVisible());
        QVERIFY(win.w->spbtNeed->isVisible());  // the toolbar keeps its buttons
        QVERIFY(!win.w->catalogueChanged);
        // A selection holding ".." is refused as well, and nothing counts as changed.
        win.select({0, 1});
        QVERIFY(!win.w->lvInfoContextPopup());
        QVERIFY(!win.w->catalogueChanged);
        win.select({2});
        QVERIFY(win.w->lvInfoContextPopup());
        for (QAction *item : {win.w->N1, win.w->N2, win.w->N8, win.w->pupComment})
            QVERIFY(item->isVisible());
        QVERIFY(win.w->catalogueChanged);  // opening the menu counts as a change
        QCOMPARE(win.w->N2->text(), QString("Не нужно"));
        QCOMPARE(win.w->pupComment->text(), QString("Комментировать"));
        // N2 ("Не нужно") sets mark 2 on the selected f2.
        win.w->N2->trigger();
        QCOMPARE(win.marks(), QString("- 0 2 0 0 0 0 0 0"));
    }

    void commentCommand()
    {
        Window win(list);
        // The window keeps one comment form for every command. Each zero-delay timer below acts on
        // that form after the command has opened it.
        TCommentForm *form = win.w->CommentForm;
        // No row, two rows, "..": messages or nothing.
        win.select({});
        win.w->spbtCommentClick();
        win.select({0, 1});
        win.w->spbtCommentClick();
        QCOMPARE(win.dialogs.messages,
                 QStringList({"Quarvin.light|Выберите файл или папку, к которой хотите оставить комментарий",
                              "Quarvin.light|Выбрано более одного файла и/или папки!"}));
        // old.txt: the dialog opens with 'old'; 'new' is stored and shown.
        win.select({1});
        QString title, shown;
        QTimer::singleShot(0, form, [&] {
            title = form->windowTitle();
            shown = form->redComment->toPlainText();
            form->redComment->setPlainText("new\nline");
            form->btOk->click();
        });
        win.w->commentAction->trigger();
        // The two caption texts are joined without a space between them.
        QCOMPARE(title, QString("Ввод комментарияКомментарий для файла old.txt"));
        QCOMPARE(shown, QString("old"));
        // Column 5 shows the stored line break as a space.
        QCOMPARE(win.w->reportModel->index(1, 5).data().toString(), QString("new line"));
        QVERIFY(win.w->catalogueChanged);
        QVERIFY(win.w->commentExchange.commentBuffer.isEmpty());

        // An empty text: the message, nothing stored. Cancel: nothing stored.
        win.w->catalogueChanged = false;
        QTimer::singleShot(0, form, [&] {
            form->redComment->clear();
            form->btOk->click();
        });
        // OK with an empty text only brings up the message; the next command cancels and stores
        // nothing.
        win.w->spbtCommentClick();
        QCOMPARE(win.dialogs.messages.last(), QString("Quarvin.light|Комментарий не введён!"));
        QTimer::singleShot(0, form, [&] { form->btCancel->click(); });
        win.w->spbtCommentClick();
        QCOMPARE(win.w->reportModel->index(1, 5).data().toString(), QString("new line"));
        QVERIFY(!win.w->catalogueChanged);

        // A character the code page lacks: told which, the dialog stays open
        // with the text; cancelled, the comment is unchanged.
        bool stillOpen = false;
        // OK is refused because of the character the code page lacks. The lambda checks that the
        // form is still open with the text, then cancels within the same command.
        QTimer::singleShot(0, form, [&] {
            form->redComment->setPlainText("snow ☃");
            form->btOk->click();
            stillOpen = form->isVisible() && form->redComment->toPlainText() == "snow ☃";
            form->btCancel->click();
        });
        win.w->spbtCommentClick();
        QVERIFY(stillOpen);
        QVERIFY(win.dialogs.messages.last().contains("нельзя сохранить в файле списка: ☃"));
        QCOMPARE(win.w->reportModel->index(1, 5).data().toString(), QString("new line"));
        QVERIFY(!win.w->catalogueChanged);

        // A folder row below "..": the third row comments the second record;
        // the edit box takes at most 254 characters.
        win.open("Dir");
        // Row 2 below ".." holds f2. The 300 characters set in the box come back as 254, and 254
        // are stored.
        win.select({2});
        QTimer::singleShot(0, form, [&] {
            title = form->windowTitle();
            form->redComment->setPlainText(QString(300, 'x'));
            shown = form->redComment->toPlainText();
            form->btOk->click();
        });
        win.w->spbtCommentClick();
        QCOMPARE(shown.size(), 254);
        QCOMPARE(win.w->recordOfRow(2)->name(), QByteArrayView("f2"));
        QCOMPARE(win.w->recordOfRow(2)->comment().size(), 254);
    }

    void commentCaptionInEnglish()
    {
        LocaleTexts texts;
        texts.build();
        auto eng = [&](int row) { return texts.captionTexts.itemText(row, "eng"); };
        CommentExchange exchange{QString(), "a.txt", 'F'};
        TCommentForm form(nullptr, exchange);
        // The five English caption texts from rows 29 to 33 are given to the form; the title is
        // built from them, and the expected strings keep the texts exactly as they are.
        form.setTexts({eng(29), eng(30), eng(31), eng(32), eng(33), QString(), QString()});
        form.show();
        QCOMPARE(form.windowTitle(), QString("Enter comment Comment for File a.txt"));
        // The title is built when the form is shown, so it is hidden and shown again after the
        // kind changes to 'D'.
        exchange.commentEntryKind = 'D';
        form.hide();
        form.show();
        QCOMPARE(form.windowTitle(), QString("Enter comment Commeny for folfer a.txt"));
        QVERIFY(form.btCancel->isDefault());
    }

    void saveFromTheWindow()
    {
        // This test saves, so it works on its own fresh file.
        const QString path = freshList("save.kv");
        Window win(path);
        win.open("Dir");
        win.select({1, 2});
        // Rows 1 and 2 in Dir are f1 and f2, and both get mark 2.
        win.w->spbtNotNeed->click();
        QVERIFY(win.w->catalogueChanged);
        win.w->spbtSave->click();
        QVERIFY(!win.w->catalogueChanged);
        QVERIFY(win.w->isEnabled());
        // Waits until the progress window is gone, because the save may close it only after
        // returning.
        QTRY_VERIFY(!win.w->progress.window());
        // The save leaves no temporary file in the folder.
        QVERIFY(!QFile::exists(tmp.path() + "/~tmp~save"));
        QVERIFY(win.w->rootRecord->name().isEmpty());
        // Reopened from disk: the marks are there, the header kept.
        OpenedCatalogue cat = openListFile(path);
        QCOMPARE(cat.status, OpenStatus::Ok);
        QCOMPARE(cat.headerText, QByteArray("ABC"));
        // Dir is the root's first child. f1 and f2 carry mark 2, f3 carries 0, and Dir counts 2
        // marked records below it.
        FileRecord *dir = cat.tree->root()->children()[0];
        QCOMPARE(int(dir->children()[0]->mark()), 2);
        QCOMPARE(int(dir->children()[1]->mark()), 2);
        QCOMPARE(int(dir->children()[2]->mark()), 0);
        QCOMPARE(dir->markedBelow(), 2);
        // Closing after a save asks nothing.
        QVERIFY(win.w->close());
        QVERIFY(win.dialogs.questions.isEmpty());
    }

    void saveWithNothingLoaded()
    {
        ScriptedDialogs dialogs;
        ScriptedShell shell;
        // An empty path loads nothing, so the save is refused and the message is shown.
        TInfoFileForm w(dialogs, shell, QString());
        w.show();
        QVERIFY(!w.spbtSaveClick(OperationSource::Save));
        QCOMPARE(dialogs.messages, QStringList("Quarvin.light|Отсутствуют данные для сохранения"));
    }

    void closeQuestion_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("closes");
        QTest::addColumn<bool>("saved");
        // Yes saves and closes, No closes without saving, and Cancel keeps the window open
        // unsaved.
        QTest::newRow("Yes") << int(QMessageBox::Yes) << true << true;
        QTest::newRow("No") << int(QMessageBox::No) << true << false;
        QTest::newRow("Cancel") << int(QMessageBox::Cancel) << false << false;
    }

    void closeQuestion()
    {
        QFETCH(int, answer);
        QFETCH(bool, closes);
        QFETCH(bool, saved);
        // The file is named after the answer number, so each data row gets its own file.
        const QString path = freshList(QString("close%1.kv").arg(answer));
        const QByteArray before = readAll(path);
        Window win(path);
        win.select({0});
        win.w->spbtNeed->click();
        win.dialogs.answer = QMessageBox::StandardButton(answer);
        QCOMPARE(win.w->close(), closes);
        QCOMPARE(win.dialogs.questions, QStringList("Запрос|Сохранить изменения ?"));
        // The file on disk changes only when the answer saved it, and only a save clears the
        // changed flag.
        QCOMPARE(readAll(path) != before, saved);
        QCOMPARE(win.w->catalogueChanged, !saved);
        if (!closes)
            QVERIFY(win.w->isVisible());
    }

    // Saves that do not complete leave the list file byte-identical, keep
    // the changes in the window, say so, and keep the close question.
    void unfinishedSaves_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("progress window closed") << "cancel";
        QTest::newRow("disk full") << "full";
        QTest::newRow("read-only folder") << "readonly";
    }

    void unfinishedSaves()
    {
        QFETCH(QString, how);
        const QString dir = tmp.path() + "/" + how;
        QDir().mkpath(dir);
        const QString path = dir + "/big.kv";
        std::vector<RecordNode> files;
        // The 3000 files give a list large enough for the save to take several progress steps and
        // to reach the size limit.
        for (int i = 0; i < 3000; ++i)
            files.push_back(RecordNode::file("file" + QByteArray::number(i)));
        writeListFile(path, catalogueStream("h", RecordNode::folder("r", files)));
        const QByteArray before = readAll(path);
        Window win(path);
        win.select({0});
        win.w->spbtNeed->click();

        // The limit is held in an optional so that it applies only during this one save.
        std::optional<FileSizeLimit> limit;
        if (how == "cancel") {
            closeProgressWhenItMoves(win.w->progress);
        } else if (how == "full") {
            limit.emplace(100 * 1024);
        } else if (!makeReadOnly(dir)) {
            QSKIP("cannot make a folder read-only here");
        }
        const bool saved = win.w->spbtSaveClick(OperationSource::Save);
        // The limit is lifted and the folder made writable again before the checks, so the later
        // save can succeed.
        limit.reset();
        if (how == "readonly")
            undoReadOnly(dir);

        QVERIFY(!saved);
        QCOMPARE(readAll(path), before);
        // Hidden files are listed too, which shows that no temporary file was left behind.
        QCOMPARE(QDir(dir).entryList(QDir::Files | QDir::Hidden), QStringList("big.kv"));
        QVERIFY(win.w->catalogueChanged);
        QVERIFY(win.w->isEnabled());
        QVERIFY(!win.w->progress.cancelRequested);
        QVERIFY(win.dialogs.messages.last().contains("Изменения не сохранены, файл списка не изменён."));
        QCOMPARE(int(win.w->recordOfRow(0)->mark()), 1);
        // Closing still asks; a failed save on Yes keeps the window open.
        win.dialogs.answer = QMessageBox::Cancel;
        QVERIFY(!win.w->close());
        QCOMPARE(win.dialogs.questions.size(), 1);
        // And a later save goes through.
        win.w->progress.letEventsThrough = [] {};
        QVERIFY(win.w->spbtSaveClick(OperationSource::Save));
        QVERIFY(readAll(path) != before);
    }

};

// QTEST_MAIN creates the widget application and runs every private slot in turn.
QTEST_MAIN(TestAnnotation)
#include "tst_annotation.moc"
