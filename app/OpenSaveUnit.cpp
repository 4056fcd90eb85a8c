/*
 * A frameless wait panel for long work: its text depends on which operation started it, and it
 * stays centred over and above the main window. A progress bar stays hidden until the first
 * positive per-mille value arrives. A close by Escape or by the user is recorded as a user close,
 * while finish() closes it without that mark; either way the panel deletes itself.
 */
#include "OpenSaveUnit.h"

#include "LocaleTexts.h"
#include "OwnTexts.h"

#include <QCloseEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>
#include <QWindow>

namespace quarvin {

TOpenSaveForm::TOpenSaveForm(QWidget *mainWindow, const LocaleTexts &texts, OperationSource source)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint)
{
    // A window of its own, not a child of the main window: the main window
    // is disabled while the panel is up, and a child would be disabled (its
    // text greyed) with it. It stays above the main window as its transient.
    if (mainWindow) {
        // Creates the native window first, so that windowHandle() is not null when the transient
        // parent is set.
        winId();
        if (QWindow *main = mainWindow->window()->windowHandle())
            windowHandle()->setTransientParent(main);
    }
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(214, 64);
    ProgressPanel = new QLabel(waitText(texts, source), this);
    ProgressPanel->setFrameStyle(QFrame::Panel | QFrame::Raised);
    ProgressPanel->setLineWidth(2);
    ProgressPanel->setAlignment(Qt::AlignCenter);
    ProgressPanel->setAutoFillBackground(true);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(ProgressPanel);
    progressBar = new QProgressBar(ProgressPanel);
    progressBar->setRange(0, 1000);
    progressBar->setTextVisible(false);
    // This relies on the fixed 214×64 size set above: the bar spans x 10 to 204, in a 7-pixel
    // strip starting 14 pixels above the bottom edge.
    progressBar->setGeometry(10, height() - 14, width() - 20, 7);
    progressBar->hide();
    if (mainWindow) {
        const QRect r = mainWindow->frameGeometry();
        // Centres the panel on the main frame; a frame centre of (500,400) puts the panel's corner
        // at (393,368).
        move(r.center() - QPoint(width() / 2, height() / 2));
    }
}

QString TOpenSaveForm::waitText(const LocaleTexts &texts, OperationSource source)
{
    switch (source) {
    case OperationSource::Open:
        return texts.captionTexts.itemText(26, uiLanguage());
    case OperationSource::SaveText:
        return texts.captionTexts.itemText(27, uiLanguage());
    case OperationSource::Search:
        return texts.captionTexts.itemText(28, uiLanguage());
    case OperationSource::Mark:
        return ownText(OwnText::MarkingWait, uiLanguage());
    case OperationSource::None:
    case OperationSource::Save:
    case OperationSource::Print:
        break;
    }
    // None, Save and Print get an empty text.
    return QString();
}

void TOpenSaveForm::setProgress(int permille)
{
    // Zero or negative values never reveal the bar; once it is shown, 1200 is clamped to 1000.
    if (permille <= 0 && progressBar->isHidden())
        return;
    progressBar->show();
    progressBar->setValue(std::clamp(permille, 0, 1000));
}

void TOpenSaveForm::finish()
{
    // Set before close() so that closeEvent does not record a user close.
    finishing_ = true;
    close();
}

void TOpenSaveForm::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape)
        close();
    else
        QWidget::keyPressEvent(event);
}

void TOpenSaveForm::closeEvent(QCloseEvent *event)
{
    if (!finishing_)
        closedByUser_ = true;
    QWidget::closeEvent(event);
}

}  // namespace quarvin
