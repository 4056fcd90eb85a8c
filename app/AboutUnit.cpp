/*
 * Builds the fixed-size about dialog by hand, placing each label, the separator and the close
 * button at absolute positions, then fits them to their texts each time the dialog is shown.
 * showEvent runs fitLayout, which sizes every label to its text, derives the window width from the
 * wider of the first two body labels, centres the version label, link label and button in that
 * width, and centres the window over its parent. A left-button release on the link label is caught
 * by the dialog's own event filter and passed to openWebLink with the label's tooltip as the
 * address.
 */
#include "AboutUnit.h"

#include "Artwork.h"
#include "LocaleTexts.h"
#include "Seams.h"

#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>

#ifndef QUARVIN_EDITION_TAG
#define QUARVIN_EDITION_TAG "light"
#endif

namespace quarvin {

QString versionText()
{
    // With the default edition tag this yields "Quarvin.light 1.0"; a build may define
    // QUARVIN_EDITION_TAG to change the middle part.
    return QStringLiteral("Quarvin.") + QString::fromUtf8(QUARVIN_EDITION_TAG) + QStringLiteral(" 1.0");
}

void openWebLink(QWidget *parent, ShellServices &shell, Dialogs &dialogs, const LocaleTexts &texts,
                 const QString &address)
{
    // The QPointer reads as null if the parent widget is destroyed before the shell runs the
    // callback, so the message is never given a dangling parent.
    QPointer<QWidget> owner(parent);
    // The callback holds dialogs and texts by reference, so both must outlive the callback for as
    // long as the shell may still run it.
    shell.openAddressReporting(parent, address, [owner, &dialogs, &texts, address] {
        dialogs.message(owner, QStringLiteral("Quarvin.light"),
                        texts.messageTexts.itemText(7, uiLanguage()) + QStringLiteral(" - ") + address);
    });
}

TAboutForm::TAboutForm(QWidget *parent, ShellServices &shell, Dialogs &dialogs, const LocaleTexts &texts)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint
                          | Qt::MSWindowsFixedSizeDialogHint),
      shell_(shell), dialogs_(dialogs), texts_(texts)
{
    QFont font = this->font();
    font.setPixelSize(11);
    setFont(font);
    resize(367, 184);
    VersionLabel = new QLabel(this);
    QFont bold = font;
    bold.setPixelSize(12);
    bold.setBold(true);
    VersionLabel->setFont(bold);
    VersionLabel->move(108, 16);
    Label1 = new QLabel(this);
    Label1->move(64, 39);
    Label2 = new QLabel(this);
    Label2->move(64, 58);
    Label3 = new QLabel(this);
    Label3->move(64, 76);
    Link1Label = new QLabel(this);
    QFont linkFont = font;
    linkFont.setPixelSize(12);
    Link1Label->setFont(linkFont);
    Link1Label->setStyleSheet(QStringLiteral("color: blue"));
    Link1Label->setCursor(Qt::PointingHandCursor);
    Link1Label->move(123, 98);
    // Without this filter the dialog never sees the label's mouse events, and clicking the link
    // would do nothing.
    Link1Label->installEventFilter(this);
    Bevel = new QFrame(this);
    Bevel->setFrameShape(QFrame::HLine);
    Bevel->setFrameShadow(QFrame::Sunken);
    Bevel->setGeometry(4, 125, 357, 6);
    BitBtn = new QPushButton(this);
    BitBtn->setIcon(drawGlyph(Glyph::Close));
    BitBtn->setGeometry(127, 143, 98, 31);
    BitBtn->setDefault(true);
    connect(BitBtn, &QPushButton::clicked, this, &QDialog::accept);
}

void TAboutForm::fitLayout()
{
    for (QLabel *l : {VersionLabel, Label1, Label2, Label3, Link1Label})
        l->adjustSize();
    // Example: Label1 at x 64 with widths 200 and 180 for Label1 and Label2 gives W = 64 + 200 +
    // 80 = 344.
    const int W = Label1->x() + std::max(Label1->width(), Label2->width()) + 80;
    VersionLabel->setText(versionText());
    VersionLabel->adjustSize();
    // With W = 344 the centre line is (344 - 10) / 2 = 167, and the label is shifted left by half
    // its width.
    VersionLabel->move((W - 10) / 2 - VersionLabel->width() / 2, VersionLabel->y());
    Link1Label->move((W - 10) / 2 - Link1Label->width() / 2, Link1Label->y());
    // The button is forced to 100 wide; with W = 344 its left edge is (344 - 5) / 2 - 50 = 119.
    BitBtn->setGeometry((W - 5) / 2 - 100 / 2, BitBtn->y(), 100, BitBtn->height());
    Bevel->resize(W - 25, Bevel->height());
    // Only the width changes; the height stays as set in the constructor (184 unless changed
    // elsewhere).
    setFixedSize(W, height());
    if (parentWidget()) {
        const QRect r = parentWidget()->frameGeometry();
        // Centres the dialog over the parent's frame, including its title bar; with no parent the
        // dialog keeps its position.
        move(r.center() - QPoint(W / 2, height() / 2));
    }
}

void TAboutForm::showEvent(QShowEvent *event)
{
    fitLayout();
    // The layout is fitted before the base handler runs, and it runs again on every show, so text
    // changes made between shows are picked up.
    QDialog::showEvent(event);
}

bool TAboutForm::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == Link1Label && event->type() == QEvent::MouseButtonRelease
        && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        Link1LabelClick();
        // Returning true consumes the release, so the label handles no further processing of it.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TAboutForm::Link1LabelClick()
{
    openWebLink(this, shell_, dialogs_, texts_, Link1Label->toolTip());
}

}  // namespace quarvin
