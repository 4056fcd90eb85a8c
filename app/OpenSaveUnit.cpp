#include "OpenSaveUnit.h"

#include "LocaleTexts.h"

#include <QFrame>
#include <QLabel>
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
    if (mainWindow) {
        const QRect r = mainWindow->frameGeometry();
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
    case OperationSource::None:
    case OperationSource::Save:
    case OperationSource::Print:
        break;
    }
    return QString();
}

}  // namespace quarvin
