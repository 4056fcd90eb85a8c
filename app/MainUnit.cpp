#include "MainUnit.h"

#include "AboutUnit.h"
#include "Artwork.h"
#include "CodePage.h"
#include "Container.h"
#include "FolderTreeModel.h"
#include "Seams.h"

#include <QAction>
#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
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
#include <QStandardItemModel>
#include <QStatusBar>
#include <QToolButton>
#include <QTreeView>
#include <QUrl>
#include <QVBoxLayout>

namespace quarvin {

namespace {
const QString kTitle = QStringLiteral("Quarvin.light");
}

TInfoFileForm::TInfoFileForm(Dialogs &dialogs, ShellServices &shell, const QString &commandLineArgument)
    : progress(this, localeTexts), dialogs_(dialogs), shell_(shell),
      commandLineArgument_(commandLineArgument.trimmed())
{
    buildControls();

    // FormCreate.
    if (uiLanguage().toUpper() == QLatin1String("ENG"))
        spbtAbout->resize(61, spbtAbout->height());
    else if (uiLanguage().toUpper() == QLatin1String("RUS"))
        spbtAbout->resize(75, spbtAbout->height());
    openAtFirstShow = searchResultsShown = catalogueChanged = hasParentRow = dropPending = false;
    progress.cancelRequested = false;
    listFilePath.clear();
    treeModel->setIcons(shell_.stockIcon(7), shell_.stockIcon(3));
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
    tvTreeOfFile->setModel(nullptr);
    treeModel->setRoot(nullptr);
    rootRecord = nullptr;
    freeRecordTree(recordTree);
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
    setWindowIcon(windowIcon());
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
    LogoImage->setPixmap(drawLogo(39, 47));
    LogoImage->setCursor(Qt::PointingHandCursor);
    LogoImage->installEventFilter(this);
    Panel->installEventFilter(this);  // keeps the logo panel at the right edge

    tvTreeOfFile = new QTreeView;
    treeModel = new FolderTreeModel(this);
    tvTreeOfFile->setModel(treeModel);
    tvTreeOfFile->setHeaderHidden(true);
    tvTreeOfFile->setIndentation(19);
    tvTreeOfFile->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tvTreeOfFile->setUniformRowHeights(true);

    lvInfo = new QTreeView;
    reportModel = new QStandardItemModel(0, 6, this);
    lvInfo->setModel(reportModel);
    lvInfo->setRootIsDecorated(false);
    lvInfo->setUniformRowHeights(true);
    lvInfo->setAllColumnsShowFocus(true);
    lvInfo->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvInfo->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lvInfo->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvInfo->setContextMenuPolicy(Qt::CustomContextMenu);
    lvInfo->header()->setSectionsClickable(false);
    lvInfo->header()->setStretchLastSection(false);
    const int widths[6] = {150, 87, 121, 120, 70, 139};
    const Qt::Alignment aligns[6] = {Qt::AlignLeft, Qt::AlignRight, Qt::AlignHCenter, Qt::AlignHCenter,
                                     Qt::AlignHCenter, Qt::AlignHCenter};
    for (int c = 0; c < 6; ++c) {
        lvInfo->header()->resizeSection(c, widths[c]);
        reportModel->setHeaderData(c, Qt::Horizontal, QVariant::fromValue(aligns[c] | Qt::AlignVCenter),
                                   Qt::TextAlignmentRole);
    }
    lvInfo->setStyleSheet(QStringLiteral("QTreeView::item { border-right: 1px solid #d8d8d8; "
                                         "border-bottom: 1px solid #d8d8d8; }"));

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
    PopupMenu = new QMenu(this);
    PopupMenu->addAction(neededAction);
    PopupMenu->addAction(notneededAction);
    PopupMenu->addAction(clearAction);
    PopupMenu->addAction(commentAction);

    AboutForm = new TAboutForm(this, shell_, dialogs_, localeTexts);

    connect(spbtOpen, &QToolButton::clicked, this, [this] { spbtOpenClick(OperationSource::Open); });
    connect(spbtAbout, &QToolButton::clicked, this, [this] { spbtAboutClick(); });
    connect(helpAction, &QAction::triggered, this, [this] { spbtAboutClick(); });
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
    treeModel->setRoot(nullptr);
    reportModel->removeRows(0, reportModel->rowCount());
    currentFolderNode = nullptr;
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
        } else if (dropPending) {
            dropPending = false;
            path = odOpenFileName;
        } else {
            path = dialogs_.openFile(this, localeTexts.captionTexts.itemText(0, lang),
                                     localeTexts.captionTexts.itemText(22, lang), odOpenFileName);
            if (path.isEmpty())
                return;
            odOpenFileName = path;
        }

        // 2. Unpack; a file that is no archive at all ends the open silently.
        const QString unpacked = unpackListFile(path);
        if (unpacked.isEmpty()) {
            message(msg(MsgUnpackError) + QStringLiteral(" - ") + path);
            return;
        }

        // 3, 4. The unpacked file.
        std::shared_ptr<StreamBuffer> buffer;
        try {
            buffer = StreamBuffer::mapFile(unpacked);
        } catch (const StreamError &) {
            message(msg(MsgUnpackError) + QStringLiteral(" - ") + path + QLatin1Char('\n') + msg(MsgFolderInTheWay)
                    + QStringLiteral(" \n") + msg(MsgOpenElsewhere));
            return;
        }
        if (buffer->size() == 0) {
            message(msg(MsgFileEmpty));
            return;
        }

        // 5, 6.
        searchResultsShown = false;
        catalogueChanged = false;
        operationSource = source;
        listFilePath = path;
        waitPanel_ = new TOpenSaveForm(this, localeTexts, operationSource);
        waitPanel_->show();
        waitPanel_->repaint();
        QCoreApplication::processEvents();
        setEnabled(false);
        auto closeWait = [this] {
            if (waitPanel_)
                waitPanel_->close();
            waitPanel_ = nullptr;
            setEnabled(true);
        };

        // 7. The old catalogue goes.
        clearTreeAndList();
        rootRecord = nullptr;
        freeRecordTree(recordTree);

        // 8. Header and records.
        std::unique_ptr<RecordTree> tree;
        try {
            InputStream stream(buffer);
            headerText = readHeaderBlock(stream);
            tree = readRecordTree(stream);
        } catch (const StreamError &) {
            message(msg(MsgLoadError));
            headerText.clear();
            clearTreeAndList();
            closeWait();
            QFile::remove(unpacked);
            return;
        }

        // 9, 10.
        recordTree = std::move(tree);
        rootRecord = recordTree->root();
        closeWait();
        treeModel->setRoot(rootRecord);
        treeModel->setRootText(QFileInfo(listFilePath).fileName());
        const QModelIndex rootNode = treeModel->index(0, 0);
        tvTreeOfFile->expand(rootNode);
        tvTreeOfFile->setCurrentIndex(rootNode);
        currentFolderNode = rootRecord;

        // 11. The root's mask path and display path.
        const QByteArray rootName = rootRecord->name().toByteArray();
        maskPath = rootName + '*';
        displayPath = rootName.isEmpty() || rootName.endsWith('\\') ? rootName : rootName + '\\';

        // 12-14.
        tvTreeOfFile->setFocus();
        QCoreApplication::processEvents();
        QFile::remove(unpacked);
    });
}

void TInfoFileForm::dropFiles(const QStringList &paths)
{
    guarded([&] {
        for (const QString &p : paths) {
            const QString name = p.left(260).mid(p.lastIndexOf(QLatin1Char('/')) + 1);
            const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
            if (dot >= 0 && name.mid(dot) == QLatin1String(".kv")) {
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
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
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
    if (watched == Panel && event->type() == QEvent::Resize)
        Panel1->move(Panel->width() - Panel1->width(), 0);
    if (watched == LogoImage && event->type() == QEvent::MouseButtonRelease)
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
