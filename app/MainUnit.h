// The main window: toolbar, folder tree, report list, and the open flow.
#pragma once

#include "Artwork.h"
#include "CommentUnit.h"
#include "Marks.h"
#include "PrintJob.h"
#include "FileRecord.h"
#include "SaveGuard.h"
#include "LocaleTexts.h"
#include "OpenSaveUnit.h"
#include "OwnTexts.h"
#include "ProgressUnit.h"
#include "ReportView.h"

#include <QMainWindow>
#include <QPointer>

#include <functional>
#include <memory>

class QAction;
class QFrame;
class QLabel;
class QMenu;
class QSplitter;
class QToolButton;
class QTreeView;

namespace quarvin {

class BackgroundWork;
class Dialogs;
class FolderTreeModel;
class Navigator;
class ReportModel;
class ShellServices;
class TAboutForm;
class TCommentForm;
class TMaskForm;

class TInfoFileForm : public QMainWindow {
    Q_OBJECT
public:
    // `commandLineArgument`: the program's first argument ("" when none).
    TInfoFileForm(Dialogs &dialogs, ShellServices &shell, const QString &commandLineArgument);
    ~TInfoFileForm() override;

    // Controls, by their design names.
    QWidget *Panel;
    QToolButton *spbtOpen, *spbtBack, *spbtForward, *spbtUp, *spbtSearch, *spbtNeed, *spbtNotNeed, *spbtUnmark,
        *spbtSave, *spbtPrint, *spbtSaveText, *spbtAbout;
    QWidget *Panel1;
    QLabel *LogoImage;
    QFrame *Bevel1, *Bevel2, *Bevel3, *Bevel4, *Bevel5;
    QTreeView *tvTreeOfFile;
    QSplitter *Splitter1;
    ReportView *lvInfo;
    QMenu *PopupMenu;
    QAction *helpAction, *commentAction, *neededAction, *notneededAction, *clearAction;
    // The toolbar's commands from the keyboard.
    QAction *openAction, *backAction, *forwardAction, *upAction, *searchAction, *saveAction, *printAction,
        *exportAction;
    QAction *N1, *N2, *N8, *pupComment;  // the report list's pop-up menu items
    TAboutForm *AboutForm;
    TMaskForm *MaskForm;
    TCommentForm *CommentForm;
    CommentExchange commentExchange;

    // State shared with the other parts of the window.
    std::unique_ptr<RecordTree> recordTree;
    FileRecord *rootRecord = nullptr;
    QString listFilePath;
    ListFileState listFileReadAs;  // the list file as it was when opened
    QByteArray headerText;
    bool catalogueChanged = false;
    bool openAtFirstShow = false;
    bool dropPending = false;
    OperationSource operationSource = OperationSource::None;
    QString odOpenFileName;  // the Open dialog's current file name
    QByteArray maskPath, displayPath;

    LocaleTexts localeTexts;
    ProgressHost progress;
    FolderTreeModel *treeModel;
    ReportModel *reportModel;
    // The navigation state (histories, folder shown, search results) and
    // the steps that change it.
    Navigator *navigator;

    // Builds the text tables and applies them to the controls.
    void setupLocaleTexts();
    // The open flow; `source` says which control started it.
    void spbtOpenClick(OperationSource source);
    // A drop of these local paths: opens the first one ending in ".kv".
    void dropFiles(const QStringList &paths);
    // The three mark actions on the selected rows.
    void N1Click() { markSelection(MarkAction::Needed); }
    void N2Click() { markSelection(MarkAction::NotNeeded); }
    void N6Click() { markSelection(MarkAction::Clear); }
    // Readies the pop-up menu for the current selection; false when it
    // offers nothing (and is not to be shown).
    bool lvInfoContextPopup();
    void spbtCommentClick();
    // Saves the catalogue into its list file; true when the list file was
    // replaced. `source` is the Save button or none (the close question).
    bool spbtSaveClick(OperationSource source);
    // The text export of the whole catalogue.
    void mmSaveTextClick();
    // Prints the folder shown and everything below it on the default
    // printer; false when nothing was printed.
    bool mmPrintClick();
    // The lines of the last print job.
    QList<QByteArray> printLines;
    // Starts a job on the default printer (replaced in tests).
    std::function<std::unique_ptr<PrintJob>()> startPrintJob = &startDefaultPrinterJob;
    // The record behind a report row, by the row-to-record rule; null for
    // the ".." row or when no listing stands behind the rows.
    FileRecord *recordOfRow(int row) const;
    // The search after the dialog: wait panel, walk, results shown.
    void spbtSearchClick();
    void performSearch();
    // Whether the window may take this size (smaller than the toolbar's
    // buttons and logo, or 200 pixels high or less, is refused).
    bool FormCanResize(int width, int height) const;
    // The tree's icons; a failure to ready the icon cache is reported.
    void loadTreeIcons();
    // The wait panel up while a list file is being read (null otherwise).
    TOpenSaveForm *waitPanel() const { return waitPanel_.data(); }
    // Whether long work runs on a worker while the window waits for it.
    bool busy() const { return busy_; }
    // Called once the wait panel is up, right before the long work of an
    // open or a search starts (tests look at the screen there).
    std::function<void()> longWorkStarting;

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildControls();
    QToolButton *speedButton(int x, int width, Glyph glyph);
    void spbtAboutClick();
    void spbtLinkLogoClick();
    void message(const QString &text);
    void clearTreeAndList();
    void PanelMouseMove();
    void markSelection(MarkAction action);
    QList<int> selectedRows() const;
    QString ownText(OwnText which) const;
    void lvInfoKeyDown(int key);
    void showWait(OperationSource source);
    void closeWait();
    // Waits for work started on a worker, handling the window's events: the
    // wait panel is up and the window disabled meanwhile, the panel showing
    // `progress`. Closing the panel asks the work to stop; with
    // AbandonOnClose the waiting ends there and the work finishes by itself.
    // PanelAfterBriefWait: work that ends within 20 ms shows no panel.
    // FreezeViews: the views do not repaint from records the work changes.
    // `measure`, when given, brings `progress` up to date before it is shown.
    enum WaitOption { AbandonOnClose = 1, PanelAfterBriefWait = 2, FreezeViews = 4 };
    using WaitOptions = int;
    enum class WaitEnd { Ended, Cancelled, Abandoned };
    // Runs `write` on a worker with hooks that count its records; the
    // progress window (already shown) follows the count and can cancel.
    void writeOnWorker(const std::function<void(const WriteHooks &)> &write);
    WaitEnd waitForWork(BackgroundWork &work, OperationSource source, WorkProgress *progress,
                        WaitOptions options = 0, const std::function<void()> &measure = {});

    Dialogs &dialogs_;
    ShellServices &shell_;
    QString commandLineArgument_;
    QPointer<TOpenSaveForm> waitPanel_;
    std::shared_ptr<struct OpenJob> lastOpen_;
    bool busy_ = false;
    bool firstShowDone_ = false;
    class HintRepeater *hints_ = nullptr;
};

// Runs a handler's body; anything it throws ends the handler silently and
// never reaches the event loop.
template <typename F>
void guarded(F &&body)
{
    try {
        body();
    } catch (...) {
    }
}

}  // namespace quarvin
