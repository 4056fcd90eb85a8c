#include "MainUnit.h"

#include "AboutUnit.h"
#include "Artwork.h"
#include "BackgroundWork.h"
#include "CodePage.h"
#include "Comments.h"
#include "Export.h"
#include "Container.h"
#include "Saving.h"
#include "FolderTreeModel.h"
#include "FolderTreeView.h"
#include "ListFileAlias.h"
#include "Listing.h"
#include "MaskUnit.h"
#include "Navigator.h"
#include "ReportModel.h"
#include "Seams.h"

#include <QAction>
#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QWindow>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QCloseEvent>
#include <QCursor>

#include <chrono>
#include <unistd.h>
#include <mutex>
#include <optional>
#include <QKeyEvent>
#include <QPointer>
#include <QTimer>
#include <QToolTip>
#include <QStatusBar>
#include <QToolButton>
#include <QTreeView>
#include <QUrl>
#include <QVBoxLayout>

namespace quarvin {

namespace {
const QString kTitle = QStringLiteral("Quarvin.light");
}

// Keeps a shown hint up: every 1000 ms while the pointer stays on its
// control, the hint is shown again with the control's current text, so a
// hint that changed meanwhile is seen without moving the pointer.
class HintRepeater : public QObject {
public:
    explicit HintRepeater(QObject *parent) : QObject(parent)
    {
        timer_.setInterval(1000);
        connect(&timer_, &QTimer::timeout, this, [this] {
            if (!shown_ || shown_ != hovered_ || shown_->toolTip().isEmpty()) {
                timer_.stop();
                return;
            }
            QToolTip::showText(QCursor::pos(), shown_->toolTip(), shown_);
        });
        qApp->installEventFilter(this);
    }
    ~HintRepeater() override { qApp->removeEventFilter(this); }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *w = qobject_cast<QWidget *>(watched);
        if (!w)
            return false;
        switch (event->type()) {
        case QEvent::Enter:
            hovered_ = w;
            break;
        case QEvent::Leave:
            if (hovered_ == w)
                hovered_ = nullptr;
            break;
        case QEvent::ToolTip:
            if (!w->toolTip().isEmpty()) {
                shown_ = w;
                hovered_ = w;
                timer_.start();
            }
            break;
        default:
            break;
        }
        return false;
    }

private:
    QTimer timer_;
    QPointer<QWidget> shown_, hovered_;
};

// Keeps views from repainting while work on a worker changes the records
// they show: they keep showing what they showed, and repaint afterwards.
struct FrozenViews {
    QList<QWidget *> views;
    void freeze(QList<QWidget *> v)
    {
        views = std::move(v);
        for (QWidget *w : views)
            w->setUpdatesEnabled(false);
    }
    ~FrozenViews()
    {
        for (QWidget *w : views)
            w->setUpdatesEnabled(true);
    }
};

// Marks the window busy (work on a worker runs) for a scope.
struct BusyScope {
    bool &busy;
    explicit BusyScope(bool &flag) : busy(flag) { busy = true; }
    ~BusyScope() { busy = false; }
};

// An open's unpacking and reading, done on a worker. The window may give up
// waiting for it (the user closed the wait panel); it then finishes by itself
// and leaves nothing behind.
struct OpenJob {
    enum Outcome { Cancelled, NotArchive, UnpackFailed, CannotMap, Empty, LoadError, Read };
    QString path, unpacked;
    WorkProgress progress;
    // The open before this one: it may still be finishing after the window
    // gave up on it, and it may be about to remove an unpacked file of the
    // same name; this one starts when it has ended.
    std::shared_ptr<OpenJob> previous;
    std::unique_ptr<BackgroundWork> work;
    Outcome outcome = Cancelled;
    QByteArray header;
    std::unique_ptr<RecordTree> tree;

    void run()
    {
        if (previous) {
            previous->work.reset();
            previous.reset();
        }
        try {
            read();
        } catch (const WorkCancelled &) {
            outcome = Cancelled;
        } catch (const StreamError &) {
            outcome = LoadError;
        } catch (const std::bad_alloc &) {
            outcome = LoadError;
        }
        const std::lock_guard lock(lock_);
        done_ = true;
        if (abandoned_ || outcome == Cancelled)
            discard();
    }

    // The window no longer waits for this open.
    void abandon()
    {
        const std::lock_guard lock(lock_);
        progress.cancel = true;
        abandoned_ = true;
        if (done_)
            discard();
    }

private:
    void read()
    {
        // The records are taken from the member as it is unpacked: one pass
        // over the catalogue, and the progress is the unpack's.
        progress.stage(0, 1000);
        StreamTreeReader reader;
        std::shared_ptr<StreamBuffer> buffer;
        try {
            unpacked = unpackListFile(path, nullptr, &progress, &reader, &buffer);
        } catch (const ContainerOpenError &) {
            outcome = NotArchive;
            return;
        } catch (const StreamError &) {
            outcome = CannotMap;
            return;
        }
        if (progress.cancelled()) {
            outcome = Cancelled;
            return;
        }
        if (unpacked.isEmpty()) {
            outcome = UnpackFailed;
            return;
        }
        if (buffer->size() == 0) {
            outcome = Empty;
            return;
        }
        outcome = LoadError;
        tree = reader.finish(buffer);
        header = reader.headerText();
        outcome = Read;
    }

    // Nothing of an open given up on stays: the records go, and so does
    // the unpacked file, as after any finished read.
    void discard()
    {
        if (std::exchange(discarded_, true))
            return;
        BackgroundWork::dispose(std::move(tree));
        if (!unpacked.isEmpty() && (outcome == Read || outcome == LoadError || outcome == Cancelled))
            QFile::remove(unpacked);
    }

    std::mutex lock_;
    bool done_ = false, abandoned_ = false, discarded_ = false;
};

TInfoFileForm::TInfoFileForm(Dialogs &dialogs, ShellServices &shell, const QString &commandLineArgument)
    : progress(this, localeTexts), dialogs_(dialogs), shell_(shell),
      commandLineArgument_(commandLineArgument.trimmed())
{
    buildControls();
    hints_ = new HintRepeater(this);

    // FormCreate.
    if (uiLanguage().toUpper() == QLatin1String("ENG"))
        spbtAbout->resize(61, spbtAbout->height());
    else if (uiLanguage().toUpper() == QLatin1String("RUS"))
        spbtAbout->resize(75, spbtAbout->height());
    setMinimumSize(spbtAbout->x() + spbtAbout->width() + Panel1->width() + 30, 201);
    openAtFirstShow = catalogueChanged = dropPending = false;
    navigator->searchResultsShown = false;
    progress.cancelRequested = false;
    listFilePath.clear();
    loadTreeIcons();
    setAcceptDrops(true);
    if (!commandLineArgument_.isEmpty()) {
        const QFileInfo info(commandLineArgument_);
        if (info.exists() && !info.isDir()) {
            openAtFirstShow = true;
        } else if (uiLanguage().toUpper() == QLatin1String("ENG")) {
            dialogs_.topmostError(this, QStringLiteral("Error"), QStringLiteral("File not found ") + commandLineArgument_);
        } else {
            dialogs_.topmostError(this, QStringLiteral("Ошибка"),
                                  QStringLiteral("Не найден файл: ") + commandLineArgument_);
        }
    }
}

TInfoFileForm::~TInfoFileForm()
{
    // FormDestroy: the tree views let go of the records before they are freed.
    navigator->forgetTree();
    navigator->results.records.clear();
    tvTreeOfFile->setModel(nullptr);
    treeModel->setRoot(nullptr);
    rootRecord = nullptr;
    freeRecordTree(recordTree);
    // An open given up on ends before the window goes, and so does the
    // freeing of earlier catalogues.
    if (lastOpen_)
        lastOpen_->work.reset();
    lastOpen_.reset();
    BackgroundWork::joinDisposer();
    ListFileAlias::release(commandLineArgument_);
}

QToolButton *TInfoFileForm::speedButton(int x, int width, Glyph glyph)
{
    auto *b = new QToolButton(Panel);
    b->setGeometry(x, 2, width, 48);
    b->setAutoRaise(true);
    b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    b->setIcon(drawGlyph(glyph));
    b->setIconSize(QSize(24, 24));
    b->setFocusPolicy(Qt::NoFocus);
    b->setStyleSheet(QStringLiteral("QToolButton { padding: 0px; }"));
    return b;
}

void TInfoFileForm::buildControls()
{
    setWindowTitle(kTitle);
    setWindowIcon(applicationIcon());
    // The design font is narrow; Liberation Sans has its metrics here.
    QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"),
                               {QStringLiteral("Liberation Sans"), QStringLiteral("Arial")});
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPointSize(8);
    font.setStyleHint(QFont::SansSerif);
    setFont(font);
    resize(922, 499);
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - QPoint(922 / 2, 499 / 2));

    auto *central = new QWidget(this);
    auto *column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    Panel = new QWidget(central);
    Panel->setFixedHeight(53);
    Panel->setMouseTracking(true);
    spbtOpen = speedButton(0, 52, Glyph::Open);
    spbtBack = speedButton(54, 52, Glyph::Back);
    spbtForward = speedButton(106, 52, Glyph::Forward);
    spbtUp = speedButton(158, 52, Glyph::Up);
    spbtSearch = speedButton(210, 57, Glyph::Search);
    spbtNeed = speedButton(268, 61, Glyph::Needed);
    spbtNotNeed = speedButton(329, 61, Glyph::NotNeeded);
    spbtUnmark = speedButton(390, 61, Glyph::Clear);
    spbtSave = speedButton(451, 61, Glyph::Save);
    spbtPrint = speedButton(514, 61, Glyph::Print);
    spbtSaveText = speedButton(575, 61, Glyph::Export);
    spbtAbout = speedButton(639, 75, Glyph::About);
    auto bevel = [&](int x) {
        auto *f = new QFrame(Panel);
        f->setFrameShape(QFrame::VLine);
        f->setFrameShadow(QFrame::Sunken);
        f->setGeometry(x, 2, 2, 48);
        return f;
    };
    Bevel1 = bevel(53);
    Bevel2 = bevel(266);
    Bevel3 = bevel(-1);
    Bevel4 = bevel(513);
    Bevel5 = bevel(637);

    Panel1 = new QWidget(Panel);
    Panel1->resize(47, 53);
    LogoImage = new QLabel(Panel1);
    LogoImage->setGeometry(4, 3, 39, 47);
    LogoImage->setPixmap(drawLogo(39, 47, qApp->devicePixelRatio()));
    LogoImage->setCursor(Qt::PointingHandCursor);
    LogoImage->installEventFilter(this);
    Panel->installEventFilter(this);  // keeps the logo panel at the right edge

    tvTreeOfFile = new FolderTreeView;
    treeModel = new FolderTreeModel(this);
    treeModel->setDepthNote(ownText(OwnText::TreeEndsHere));
    tvTreeOfFile->setModel(treeModel);
    tvTreeOfFile->setHeaderHidden(true);
    tvTreeOfFile->setIndentation(19);
    tvTreeOfFile->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tvTreeOfFile->setUniformRowHeights(true);

    lvInfo = new ReportView;
    reportModel = new ReportModel(shell_, this);
    lvInfo->setModel(reportModel);
    lvInfo->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lvInfo->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvInfo->setContextMenuPolicy(Qt::CustomContextMenu);
    lvInfo->header()->setSectionsClickable(false);
    lvInfo->header()->setStretchLastSection(false);
    const int widths[6] = {150, 87, 121, 120, 70, 139};
    for (int c = 0; c < 6; ++c)
        lvInfo->header()->resizeSection(c, widths[c]);
    lvInfo->header()->setFont(font);
    reportModel->setBaseFont(font);
    lvInfo->setFont(font);
    lvInfo->setIconSize(QSize(16, 16));

    Splitter1 = new QSplitter(Qt::Horizontal, central);
    Splitter1->setHandleWidth(3);
    Splitter1->setChildrenCollapsible(false);
    Splitter1->addWidget(tvTreeOfFile);
    Splitter1->addWidget(lvInfo);
    Splitter1->setStretchFactor(1, 1);
    Splitter1->setSizes({201, 922 - 201 - 3});

    column->addWidget(Panel);
    column->addWidget(Splitter1, 1);
    setCentralWidget(central);
    statusBar()->setFixedHeight(19);
    statusBar()->setSizeGripEnabled(true);

    helpAction = new QAction(this);
    helpAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F1));
    helpAction->setShortcutContext(Qt::WindowShortcut);
    addAction(helpAction);
    commentAction = new QAction(this);
    neededAction = new QAction(this);
    notneededAction = new QAction(this);
    clearAction = new QAction(this);
    spbtNeed->setDefaultAction(neededAction);
    spbtNotNeed->setDefaultAction(notneededAction);
    spbtUnmark->setDefaultAction(clearAction);
    neededAction->setIcon(drawGlyph(Glyph::Needed));
    notneededAction->setIcon(drawGlyph(Glyph::NotNeeded));
    clearAction->setIcon(drawGlyph(Glyph::Clear));
    // The menu has items of its own, so that hiding them leaves the toolbar
    // buttons alone; each runs its action.
    PopupMenu = new QMenu(this);
    N1 = PopupMenu->addAction(drawGlyph(Glyph::Needed), QString(), neededAction, &QAction::trigger);
    N2 = PopupMenu->addAction(drawGlyph(Glyph::NotNeeded), QString(), notneededAction, &QAction::trigger);
    N8 = PopupMenu->addAction(drawGlyph(Glyph::Clear), QString(), clearAction, &QAction::trigger);
    pupComment = PopupMenu->addAction(QString(), commentAction, &QAction::trigger);
    connect(neededAction, &QAction::triggered, this, [this] { N1Click(); });
    connect(notneededAction, &QAction::triggered, this, [this] { N2Click(); });
    connect(clearAction, &QAction::triggered, this, [this] { N6Click(); });
    connect(commentAction, &QAction::triggered, this, [this] { spbtCommentClick(); });
    connect(lvInfo, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        bool offer = false;
        guarded([&] { offer = lvInfoContextPopup(); });
        if (offer)
            PopupMenu->exec(lvInfo->viewport()->mapToGlobal(pos));
    });
    // Shift+F10 opens the pop-up menu as the Menu key does, below the
    // report list's current row.
    auto *menuKey = new QAction(this);
    menuKey->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F10));
    menuKey->setShortcutContext(Qt::WindowShortcut);
    addAction(menuKey);
    connect(menuKey, &QAction::triggered, this, [this] {
        const QModelIndex current = lvInfo->currentIndex();
        const QPoint pos = current.isValid() ? lvInfo->visualRect(current).bottomLeft() : QPoint(0, 0);
        emit lvInfo->customContextMenuRequested(pos);
    });

    navigator = new Navigator(tvTreeOfFile, treeModel, lvInfo, reportModel, this);
    navigator->backButton = spbtBack;
    navigator->listedBeyondTree = [this](bool deep) {
        if (deep)
            statusBar()->showMessage(ownText(OwnText::FolderBelowTree));
        else if (statusBar()->currentMessage() == ownText(OwnText::FolderBelowTree))
            statusBar()->clearMessage();
    };
    navigator->forwardButton = spbtForward;

    MaskForm = new TMaskForm(this);
    CommentForm = new TCommentForm(this, commentExchange);
    CommentForm->showMessage = [this](const QString &text) { message(text); };
    AboutForm = new TAboutForm(this, shell_, dialogs_, localeTexts);

    // Moving the pointer over the toolbar, the list or the tree ends a busy
    // pointer left over the whole application.
    for (QWidget *w : std::initializer_list<QWidget *>{Panel, lvInfo->viewport(), tvTreeOfFile->viewport()}) {
        w->setMouseTracking(true);
        w->installEventFilter(this);
    }
    for (QToolButton *b : Panel->findChildren<QToolButton *>()) {
        b->setMouseTracking(true);
        b->installEventFilter(this);
    }
    lvInfo->installEventFilter(this);

    connect(spbtBack, &QToolButton::clicked, this, [this] { guarded([&] { navigator->spbtBackClick(); }); });
    connect(spbtForward, &QToolButton::clicked, this, [this] { guarded([&] { navigator->spbtForwardClick(); }); });
    connect(spbtUp, &QToolButton::clicked, this, [this] { guarded([&] { navigator->spbtUpClick(); }); });
    connect(spbtSearch, &QToolButton::clicked, this, [this] { spbtSearchClick(); });
    connect(spbtSave, &QToolButton::clicked, this, [this] { spbtSaveClick(OperationSource::Save); });
    connect(spbtSaveText, &QToolButton::clicked, this, [this] { mmSaveTextClick(); });
    connect(spbtPrint, &QToolButton::clicked, this, [this] { mmPrintClick(); });

    connect(spbtOpen, &QToolButton::clicked, this, [this] { spbtOpenClick(OperationSource::Open); });
    connect(spbtAbout, &QToolButton::clicked, this, [this] { spbtAboutClick(); });
    connect(helpAction, &QAction::triggered, this, [this] { spbtAboutClick(); });

    // Every toolbar command from the keyboard, with the desktop's usual keys;
    // each key presses its button, so the key and the mouse do the same.
    auto keyFor = [this](QToolButton *button, const QList<QKeySequence> &keys) {
        auto *action = new QAction(this);
        action->setShortcuts(keys);
        action->setShortcutContext(Qt::WindowShortcut);
        addAction(action);
        connect(action, &QAction::triggered, button, [button] {
            if (button->isEnabled())
                button->click();
        });
        return action;
    };
    openAction = keyFor(spbtOpen, {QKeySequence::Open});
    backAction = keyFor(spbtBack, {QKeySequence(Qt::ALT | Qt::Key_Left)});
    forwardAction = keyFor(spbtForward, {QKeySequence(Qt::ALT | Qt::Key_Right)});
    upAction = keyFor(spbtUp, {QKeySequence(Qt::ALT | Qt::Key_Up), QKeySequence(Qt::Key_Backspace)});
    searchAction = keyFor(spbtSearch, {QKeySequence::Find});
    saveAction = keyFor(spbtSave, {QKeySequence::Save});
    printAction = keyFor(spbtPrint, {QKeySequence::Print});
    exportAction = keyFor(spbtSaveText, {QKeySequence(Qt::CTRL | Qt::Key_E)});
    helpAction->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_F1), QKeySequence(Qt::Key_F1)});
    const std::pair<QAction *, QKeySequence> markKeys[] = {{neededAction, QKeySequence(Qt::CTRL | Qt::Key_1)},
                                                           {notneededAction, QKeySequence(Qt::CTRL | Qt::Key_2)},
                                                           {clearAction, QKeySequence(Qt::CTRL | Qt::Key_0)},
                                                           {commentAction, QKeySequence(Qt::Key_F2)}};
    for (const auto &[action, key] : markKeys) {
        action->setShortcut(key);
        action->setShortcutContext(Qt::WindowShortcut);
        addAction(action);
    }
    // The pop-up menu shows the keys beside its items.
    const std::pair<QAction *, QAction *> menuKeys[] = {
        {N1, neededAction}, {N2, notneededAction}, {N8, clearAction}, {pupComment, commentAction}};
    for (const auto &[item, action] : menuKeys) {
        item->setShortcut(action->shortcut());
        item->setShortcutContext(Qt::WidgetShortcut);
        item->setShortcutVisibleInContextMenu(true);
    }
}

void TInfoFileForm::setupLocaleTexts()
{
    localeTexts.build();
    const QString lang = uiLanguage();
    auto caption = [&](int row) { return localeTexts.captionTexts.itemText(row, lang); };
    auto hint = [&](int row) { return localeTexts.hintTexts.itemText(row, lang); };
    const std::pair<QToolButton *, int> buttons[] = {{spbtOpen, 0},  {spbtBack, 1},  {spbtForward, 2},
                                                     {spbtUp, 3},    {spbtSearch, 4}, {spbtSave, 8},
                                                     {spbtPrint, 9}, {spbtSaveText, 10}, {spbtAbout, 11}};
    for (const auto &[button, row] : buttons) {
        button->setText(caption(row));
        button->setToolTip(hint(row));
    }
    LogoImage->setToolTip(hint(21));
    navigator->backHint = hint(1);
    navigator->forwardHint = hint(2);
    MaskForm->setTexts(caption(4), caption(23));
    const std::pair<QAction *, int> items[] = {{N1, 5}, {N2, 6}, {N8, 7}, {pupComment, 12}};
    for (const auto &[item, row] : items)
        item->setText(caption(row));
    CommentForm->setTexts({caption(29), caption(30), caption(31), caption(32), caption(33),
                           localeTexts.messageTexts.itemText(21, lang), ownText(OwnText::CommentCharacters)});
    for (int c = 0; c < 6; ++c)
        reportModel->setHeaderData(c, Qt::Horizontal, caption(13 + c));
    const std::pair<QAction *, int> actions[] = {
        {helpAction, 11}, {commentAction, 12}, {neededAction, 5}, {notneededAction, 6}, {clearAction, 7}};
    for (const auto &[action, row] : actions) {
        action->setText(caption(row));
        action->setToolTip(hint(row));
    }
    auto about = [&](int row) { return localeTexts.aboutTexts.itemText(row, lang); };
    AboutForm->setWindowTitle(about(0));
    AboutForm->Label1->setText(about(1));
    AboutForm->Label2->setText(about(2));
    AboutForm->Label3->setText(about(3));
    AboutForm->Link1Label->setText(about(4));
    AboutForm->BitBtn->setText(about(5));
    AboutForm->Link1Label->setToolTip(about(7));
}

void TInfoFileForm::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // The texts are applied at the first show only: a later show (restoring
    // from minimised) must not reset the hints Back and Forward carry.
    if (!firstShowDone_)
        setupLocaleTexts();
    if (openAtFirstShow && !firstShowDone_) {
        firstShowDone_ = true;
        // Opens once the window has been painted.
        QMetaObject::invokeMethod(this, [this] { spbtOpenClick(OperationSource::None); }, Qt::QueuedConnection);
    }
    firstShowDone_ = true;
}

void TInfoFileForm::message(const QString &text)
{
    dialogs_.message(this, kTitle, text);
}

void TInfoFileForm::clearTreeAndList()
{
    // The histories refer to tree nodes: they go with the tree.
    navigator->forgetTree();
    treeModel->setRoot(nullptr);
}

void TInfoFileForm::spbtOpenClick(OperationSource source)
{
    guarded([&] {
        const QString lang = uiLanguage();
        auto msg = [&](int row) { return localeTexts.messageTexts.itemText(row, lang); };

        // 1. The path.
        QString path;
        if (openAtFirstShow) {
            openAtFirstShow = false;
            path = commandLineArgument_;
        } else {
            navigator->resetViewForOpen();
            if (dropPending) {
                dropPending = false;
                path = odOpenFileName;
            } else {
                path = dialogs_.openFile(this, localeTexts.captionTexts.itemText(0, lang),
                                         localeTexts.captionTexts.itemText(22, lang), odOpenFileName);
                if (path.isEmpty())
                    return;
                odOpenFileName = path;
            }
        }

        // Unpacking and reading run on a worker while the wait panel shows
        // how far they are; the catalogue shown stays until the new one is
        // read, so closing the panel leaves the window as it was.
        const ListFileState readAs = listFileState(path);
        auto job = std::make_shared<OpenJob>();
        job->path = path;
        job->previous = std::move(lastOpen_);
        lastOpen_ = job;
        operationSource = source;
        job->work = std::make_unique<BackgroundWork>([job] { job->run(); });
        if (waitForWork(*job->work, source, &job->progress, AbandonOnClose) != WaitEnd::Ended) {
            job->abandon();
            return;
        }

        switch (job->outcome) {
        case OpenJob::NotArchive:  // no archive at all: the open ends silently
        case OpenJob::Cancelled:
            return;
        case OpenJob::UnpackFailed:
            message(msg(MsgUnpackError) + QStringLiteral(" - ") + path);
            return;
        case OpenJob::CannotMap:
            message(msg(MsgUnpackError) + QStringLiteral(" - ") + path + QLatin1Char('\n') + msg(MsgFolderInTheWay)
                    + QStringLiteral(" \n") + msg(MsgOpenElsewhere));
            return;
        case OpenJob::Empty:
            message(msg(MsgFileEmpty));
            return;
        case OpenJob::LoadError:
        case OpenJob::Read:
            break;
        }

        navigator->searchResultsShown = false;
        catalogueChanged = false;
        listFilePath = path;
        listFileReadAs = readAs;

        // The old catalogue goes; it is freed on a thread of its own.
        clearTreeAndList();
        rootRecord = nullptr;
        navigator->rootRecord = nullptr;
        BackgroundWork::dispose(std::move(recordTree));

        if (job->outcome == OpenJob::LoadError) {
            message(msg(MsgLoadError));
            headerText.clear();
            QFile::remove(job->unpacked);
            return;
        }

        // The new root: its node named after the list file, expanded and
        // current.
        headerText = job->header;
        recordTree = std::move(job->tree);
        rootRecord = recordTree->root();
        navigator->rootRecord = rootRecord;
        treeModel->setRoot(rootRecord);
        treeModel->setRootText(ListFileAlias::displayName(listFilePath));
        const QModelIndex rootNode = treeModel->index(0, 0);
        tvTreeOfFile->expand(rootNode);
        tvTreeOfFile->setCurrentIndex(rootNode);
        navigator->currentFolderNode = rootRecord;

        // The root's mask path and display path.
        const QByteArray rootName = rootRecord->name().toByteArray();
        maskPath = rootName + '*';
        displayPath = rootDisplayPath(rootName);

        // The root folder listed, the unpacked file gone, a fresh history.
        tvTreeOfFile->setFocus();
        QCoreApplication::processEvents();
        navigator->listNames({}, displayPath);
        QFile::remove(job->unpacked);
        navigator->resetHistoryAfterOpen();
    });
}

void TInfoFileForm::showWait(OperationSource source)
{
    // The window is disabled first so that it is painted greyed; then the
    // panel is shown, and the work starts only once the window system has
    // put the panel on the screen and both windows have been painted: a
    // window painted before it is exposed shows nothing.
    setEnabled(false);
    waitPanel_ = new TOpenSaveForm(this, localeTexts, source);
    waitPanel_->show();
    waitPanel_->activateWindow();
    // The wait sleeps between events (a timer wakes it every 20 ms) rather
    // than spinning: the window manager and the display server that put the
    // panel on the screen need the cores it would take. It gives up after
    // 5 s (a window manager that never shows the panel), and does not wait
    // at all while the main window itself is not on the screen.
    QElapsedTimer waited;
    waited.start();
    QTimer wake;
    wake.start(20);
    const bool shown = windowHandle() && windowHandle()->isExposed();
    while (shown && waitPanel_ && !waitPanel_->windowHandle()->isExposed() && waited.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    QCoreApplication::processEvents();
    repaint();
    if (waitPanel_)
        waitPanel_->repaint();
    QGuiApplication::sync();
    if (longWorkStarting)
        longWorkStarting();
}

void TInfoFileForm::closeWait()
{
    if (waitPanel_)
        waitPanel_->finish();
    waitPanel_ = nullptr;
    setEnabled(true);
}

TInfoFileForm::WaitEnd TInfoFileForm::waitForWork(BackgroundWork &work, OperationSource source,
                                                  WorkProgress *progress, WaitOptions options,
                                                  const std::function<void()> &measure)
{
    const BusyScope busy(busy_);
    if (options & PanelAfterBriefWait) {
        work.start();
        if (work.waitBriefly(20)) {
            work.wait();
            return WaitEnd::Ended;
        }
        showWait(source);
    } else {
        // The work starts once the panel is on the screen.
        showWait(source);
        work.start();
    }
    FrozenViews frozen;
    if (options & FreezeViews)
        frozen.freeze({tvTreeOfFile->viewport(), lvInfo->viewport()});
    const auto closedByUser = [this] { return !waitPanel_ || waitPanel_->closedByUser(); };
    bool ended = false;
    try {
        ended = work.wait(
            [&] {
                if (measure)
                    measure();
                if (waitPanel_ && progress)
                    waitPanel_->setProgress(int(progress->permille.load(std::memory_order_relaxed)));
            },
            [&] {
                if (!closedByUser())
                    return false;
                if (progress)
                    progress->cancel = true;
                return bool(options & AbandonOnClose);
            });
    } catch (...) {
        closeWait();
        throw;
    }
    const bool cancelled = closedByUser();
    closeWait();
    if (!ended)
        return WaitEnd::Abandoned;
    return cancelled ? WaitEnd::Cancelled : WaitEnd::Ended;
}

void TInfoFileForm::spbtSearchClick()
{
    guarded([&] {
        if (!rootRecord) {
            message(localeTexts.messageTexts.itemText(22, uiLanguage()));
            return;
        }
        if (MaskForm->exec() != QDialog::Accepted)
            return;
        navigator->searchMask = MaskForm->searchMask;
        performSearch();
    });
}

void TInfoFileForm::performSearch()
{
    guarded([&] {
        navigator->searchResultsShown = true;
        operationSource = OperationSource::Search;
        // The walk runs on a worker; the rows shown stay until its results
        // are taken in.
        const QByteArray mask = navigator->searchWalkMask();
        SearchResults found;
        BackgroundWork work([root = rootRecord, mask, &found] { searchCatalogue(root, mask, found); });
        waitForWork(work, operationSource, nullptr);
        navigator->takeSearchResults(std::move(found));
        navigator->showSearchResults();
    });
}

bool TInfoFileForm::FormCanResize(int width, int height) const
{
    return width >= spbtAbout->x() + spbtAbout->width() + Panel1->width() + 30 && height > 200;
}

void TInfoFileForm::loadTreeIcons()
{
    if (!shell_.initIconCache()) {
        LocaleTexts texts;
        texts.build();
        const QString lang = uiLanguage();
        dialogs_.topmostError(this, texts.messageTexts.itemText(0, lang),
                              texts.messageTexts.itemText(14, lang) + QStringLiteral(" shell32.dll"));
    }
    treeModel->setIcons(shell_.stockIcon(7), shell_.stockIcon(3), shell_.stockIcon(4));
}

void TInfoFileForm::PanelMouseMove()
{
    while (QGuiApplication::overrideCursor())
        QGuiApplication::restoreOverrideCursor();
}

void TInfoFileForm::lvInfoKeyDown(int key)
{
    if (key == Qt::Key_Return || key == Qt::Key_Enter)
        guarded([&] { navigator->openSelectedRow(); });
}

QString TInfoFileForm::ownText(OwnText which) const
{
    return quarvin::ownText(which, uiLanguage());
}

QList<int> TInfoFileForm::selectedRows() const
{
    QList<int> rows;
    for (const QModelIndex &i : lvInfo->selectionModel()->selectedRows())
        rows << i.row();
    std::sort(rows.begin(), rows.end());
    return rows;
}

FileRecord *TInfoFileForm::recordOfRow(int row) const
{
    const auto &listed = navigator->listedRecords;
    if (!listed)
        return nullptr;
    const int i = reportModel->hasParentRow() ? row - 1 : row;
    return i >= 0 && size_t(i) < listed->size() ? (*listed)[size_t(i)] : nullptr;
}

void TInfoFileForm::markSelection(MarkAction action)
{
    guarded([&] {
        const QList<int> rows = selectedRows();
        if (rows.isEmpty())
            return;
        catalogueChanged = true;
        std::vector<FileRecord *> targets;
        uint64_t total = 0;
        const RecordTree *tree = recordTree.get();
        for (const int row : rows) {
            if (reportModel->hasParentRow() && row == 0)
                continue;
            if (FileRecord *r = recordOfRow(row)) {
                targets.push_back(r);
                total += tree && r->isFolder() ? tree->subtreeEnd(tree->indexOf(r)) - tree->indexOf(r) : 1;
            }
        }
        // A folder of many entries takes seconds to mark: the marking runs
        // on a worker, and when it lasts, the wait panel shows how far it is.
        WorkProgress progress;
        std::atomic<uint64_t> marked{0};
        BackgroundWork work([&] {
            for (FileRecord *r : targets)
                applyMarkAction(r, action, &marked);
        });
        waitForWork(work, OperationSource::Mark, &progress, PanelAfterBriefWait | FreezeViews,
                    [&] { progress.report(marked.load(std::memory_order_relaxed), total); });
        // The changed rows show their colours at once.
        reportModel->refreshRows();
    });
}

bool TInfoFileForm::lvInfoContextPopup()
{
    for (QAction *item : {N1, N2, N8, pupComment})
        item->setVisible(true);
    const QList<int> rows = selectedRows();
    if (rows.isEmpty()) {
        message(localeTexts.messageTexts.itemText(15, uiLanguage()));
        for (QAction *item : {N1, N2, N8, pupComment})
            item->setVisible(false);
        return false;
    }
    if (reportModel->hasParentRow() && rows.first() == 0) {
        for (QAction *item : {N1, N2, N8, pupComment})
            item->setVisible(false);
        return false;
    }
    catalogueChanged = true;
    return true;
}

void TInfoFileForm::spbtCommentClick()
{
    guarded([&] {
        const QString lang = uiLanguage();
        const QList<int> rows = selectedRows();
        if (rows.isEmpty()) {
            message(localeTexts.messageTexts.itemText(18, lang));
            return;
        }
        if (rows.size() > 1) {
            message(localeTexts.messageTexts.itemText(19, lang));
            return;
        }
        const int row = rows.first();
        if (reportModel->hasParentRow() && row == 0)
            return;
        FileRecord *entry = recordOfRow(row);
        if (!entry)
            return;
        if (!entry->comment().isEmpty())
            commentExchange.commentBuffer = decodeCatalogueText(entry->comment());
        commentExchange.commentEntryName = reportModel->index(row, ColName).data().toString();
        commentExchange.commentEntryKind = entry->kind();
        struct ClearBuffer {
            CommentExchange &e;
            ~ClearBuffer() { e.commentBuffer.clear(); }
        } clearBuffer{commentExchange};
        if (CommentForm->exec() != QDialog::Accepted)
            return;
        // A character the code page lacks would be stored as something else:
        // the user is told and the comment stays as it was.
        if (!storeComment(entry, commentExchange.commentBuffer)) {
            message(ownText(OwnText::CommentNotStored));
            return;
        }
        reportModel->refreshRows();
        catalogueChanged = true;
    });
}

void TInfoFileForm::writeOnWorker(const std::function<void(const WriteHooks &)> &write)
{
    ProgressHost::WorkerCount count;
    const WriteHooks hooks = progress.workerHooks(count);
    BackgroundWork writing([&] { write(hooks); });
    const BusyScope busy(busy_);
    writing.start();
    writing.wait([&] { progress.advanceTo(count.written.load(std::memory_order_relaxed)); });
}

bool TInfoFileForm::spbtSaveClick(OperationSource source)
{
    bool saved = false;
    guarded([&] {
        const QString lang = uiLanguage();
        if (!rootRecord) {
            message(localeTexts.messageTexts.itemText(16, lang));
            return;
        }
        catalogueChanged = false;
        operationSource = source;
        QCoreApplication::processEvents();
        setEnabled(false);

        // However the save ends, the window comes back usable; a save that
        // did not replace the list file says so and keeps the changes marked
        // as unsaved.
        QString failure;
        bool cancelled = false;
        std::optional<ListFileSave> save;
        auto finish = [&] {
            // The working file goes and the lock is released. Closing the
            // large working file, and the replaced list file's last
            // descriptor, gives their disk space back, which takes a while:
            // that is done on a worker.
            if (save) {
                const int working = save->removeWorkingFile();
                const int lock = save->releaseLock();
                BackgroundWork::disposeAction([working, lock] {
                    for (const int fd : {working, lock})
                        if (fd >= 0)
                            ::close(fd);
                });
            }
            save.reset();
            progress.cancelRequested = false;
            setEnabled(true);
            if (saved)
                return;
            catalogueChanged = true;
            if (cancelled)
                message(ownText(OwnText::ChangesNotSaved));
            else
                message(localeTexts.messageTexts.itemText(11, lang) + QStringLiteral(" - ") + listFilePath
                        + QLatin1Char('\n') + failure + QLatin1Char('\n') + ownText(OwnText::ChangesNotSaved));
        };

        // The list file's lock is held to the end of the save; a list file
        // that may not be replaced is refused, and one that another program
        // changed since it was opened is replaced only when the user says so.
        save.emplace(listFilePath);
        const SaveRefusal refusal = save->refusal(listFileReadAs);
        if (refusal == SaveRefusal::ChangedOnDisk) {
            if (dialogs_.question(this, localeTexts.messageTexts.itemText(10, lang),
                                  ownText(OwnText::ReplaceChanged), QMessageBox::Yes | QMessageBox::No)
                != QMessageBox::Yes) {
                cancelled = true;
                finish();
                return;
            }
        } else if (refusal != SaveRefusal::None) {
            failure = saveRefusalText(refusal, lang);
            finish();
            return;
        }

        try {
            // Every record is below the root but the root itself.
            progress.progressTotal = int32_t(recordTree->recordCount() - 1);
            progress.progressDone = 0;
            progress.showProgress(localeTexts.messageTexts.itemText(17, lang));
            // Writing may clear names (those holding a backslash), so the
            // views do not repaint meanwhile.
            bool complete = false;
            FrozenViews frozen;
            frozen.freeze({tvTreeOfFile->viewport(), lvInfo->viewport()});
            writeOnWorker([&](const WriteHooks &hooks) { complete = save->write(headerText, rootRecord, hooks); });
            if (!complete) {
                cancelled = true;
                finish();
                return;
            }
        } catch (const std::exception &e) {
            failure = saveFailureText(e, lang);
            if (!progress.cancelRequested)
                progress.closeProgress();
            finish();
            return;
        }

        // Packing runs on a worker thread; the window stays disabled and
        // keeps repainting until it ends.
        QGuiApplication::setOverrideCursor(Qt::BusyCursor);
        BackgroundWork packing([&] {
            try {
                save->pack();
            } catch (const std::exception &e) {
                failure = saveFailureText(e, lang);
            }
        });
        {
            const BusyScope busy(busy_);
            packing.start();
            packing.wait({}, {}, QEventLoop::ExcludeUserInputEvents);
        }
        if (!progress.cancelRequested)
            progress.closeProgress();
        QGuiApplication::restoreOverrideCursor();
        // A list file reached through an alias gets the new file under its
        // own name.
        if (failure.isEmpty())
            failure = ListFileAlias::finishSave(listFilePath);
        saved = failure.isEmpty();
        if (saved)
            listFileReadAs = save->savedState();
        finish();
    });
    return saved;
}

void TInfoFileForm::mmSaveTextClick()
{
    guarded([&] {
        const QString lang = uiLanguage();
        auto msg = [&](int row) { return localeTexts.messageTexts.itemText(row, lang); };
        setEnabled(false);
        struct Reenable {
            TInfoFileForm *w;
            ~Reenable() { w->setEnabled(true); }
        } reenable{this};
        if (!rootRecord) {
            message(msg(8));
            return;
        }
        if (navigator->searchResultsShown)
            return;
        const QString proposed = exportBaseName(treeModel->nodeText(rootRecord)) + QStringLiteral(".txt");
        const QString chosen = dialogs_.saveFile(this, localeTexts.captionTexts.itemText(19, lang),
                                                 QStringLiteral("*.TXT|*.txt"), proposed);
        if (chosen.isEmpty())
            return;
        const QString path = exportFileName(chosen);
        if (QFileInfo::exists(path)
            && dialogs_.question(this, msg(10), msg(9), QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
            return;
        operationSource = OperationSource::SaveText;
        QCoreApplication::processEvents();
        setEnabled(false);
        std::unique_ptr<ExportFile> file;
        try {
            file = std::make_unique<ExportFile>(path);
        } catch (const StreamError &) {
            message(msg(11));
            return;
        }
        progress.progressTotal = int32_t(recordTree->recordCount() - 1);
        progress.progressDone = 0;
        progress.showProgress(msg(12));
        // A write that fails (a full disk) ends the export and says so, so
        // an incomplete file is never taken for a whole one.
        bool failed = false;
        writeOnWorker([&](const WriteHooks &hooks) {
            try {
                writeExportLines(rootRecord, *file, hooks);
                file->finish();
            } catch (const StreamError &) {
                failed = true;
            }
        });
        if (!progress.cancelRequested)
            progress.closeProgress();
        progress.cancelRequested = false;
        file.reset();
        if (failed)
            message(msg(11) + QStringLiteral(" - ") + path + QLatin1Char('\n') + ownText(OwnText::ExportKept));
    });
}

bool TInfoFileForm::mmPrintClick()
{
    bool printed = false;
    guarded([&] {
        const QString lang = uiLanguage();
        if (!navigator->listedRecords) {
            message(localeTexts.messageTexts.itemText(13, lang));
            return;
        }
        if (navigator->searchResultsShown)
            return;
        printLines = collectPrintLines(*navigator->listedRecords);
        // Without a printer, or when the printer refuses the job, the user
        // is told: a print that did not happen never looks like one that did.
        std::unique_ptr<PrintJob> job = startPrintJob();
        if (!job) {
            message(ownText(OwnText::NothingPrinted));
            return;
        }
        quarvin::printLines(job->canvas(), printLines);
        printed = job->finish();
        if (!printed)
            message(ownText(OwnText::NothingPrinted));
    });
    return printed;
}

void TInfoFileForm::closeEvent(QCloseEvent *event)
{
    // Work on a worker holds the catalogue: the window stays until it ends.
    if (busy_) {
        event->ignore();
        return;
    }
    // Unsaved changes: save, drop or stay. A save that did not complete
    // keeps the window open, so nothing is lost.
    if (rootRecord && catalogueChanged) {
        const QString lang = uiLanguage();
        const auto answer = dialogs_.question(this, localeTexts.messageTexts.itemText(10, lang),
                                              localeTexts.messageTexts.itemText(20, lang),
                                              QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        if (answer == QMessageBox::Cancel || (answer == QMessageBox::Yes && !spbtSaveClick(OperationSource::None))) {
            event->ignore();
            return;
        }
    }
    QMainWindow::closeEvent(event);
}

namespace {
// The name part of a path ends in ".kv" exactly (the drop handler's rule).
bool isListFileName(const QString &path)
{
    const QString name = path.left(260).mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot >= 0 && name.mid(dot) == QLatin1String(".kv");
}
}  // namespace

void TInfoFileForm::dropFiles(const QStringList &paths)
{
    guarded([&] {
        for (const QString &p : paths) {
            if (isListFileName(p)) {
                dropPending = true;
                odOpenFileName = p;
                spbtOpenClick(OperationSource::None);
                return;
            }
        }
    });
}


void TInfoFileForm::dragEnterEvent(QDragEnterEvent *event)
{
    // Only a drag the drop would open is taken: one holding a local list file.
    for (const QUrl &url : event->mimeData()->urls()) {
        if (url.isLocalFile() && isListFileName(url.toLocalFile())) {
            event->acceptProposedAction();
            return;
        }
    }
    event->ignore();
}

void TInfoFileForm::dropEvent(QDropEvent *event)
{
    QStringList paths;
    for (const QUrl &url : event->mimeData()->urls())
        if (url.isLocalFile())
            paths << url.toLocalFile();
    event->acceptProposedAction();
    dropFiles(paths);
}

bool TInfoFileForm::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseMove)
        PanelMouseMove();
    if (watched == lvInfo && event->type() == QEvent::KeyPress)
        lvInfoKeyDown(static_cast<QKeyEvent *>(event)->key());
    if (watched == lvInfo->viewport() && event->type() == QEvent::MouseButtonDblClick) {
        guarded([&] { navigator->openSelectedRow(); });
        return true;
    }
    if (watched == tvTreeOfFile->viewport() && event->type() == QEvent::MouseButtonRelease) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        const QPoint pos = mouse->position().toPoint();
        guarded([&] {
            if (mouse->button() == Qt::LeftButton)
                navigator->tvTreeOfFileClick();
            navigator->tvTreeOfFileMouseUp(pos);
        });
    }
    if (watched == Panel && event->type() == QEvent::Resize)
        Panel1->move(Panel->width() - Panel1->width(), 0);
    if (watched == LogoImage && event->type() == QEvent::MouseButtonRelease
        && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton
        && LogoImage->rect().contains(static_cast<QMouseEvent *>(event)->position().toPoint()))
        spbtLinkLogoClick();
    return QMainWindow::eventFilter(watched, event);
}

void TInfoFileForm::spbtAboutClick()
{
    guarded([&] { AboutForm->exec(); });
}

void TInfoFileForm::spbtLinkLogoClick()
{
    guarded([&] {
        openWebLink(this, shell_, dialogs_, localeTexts, localeTexts.aboutTexts.itemText(AboutPartnerUrl, uiLanguage()));
    });
}

}  // namespace quarvin
