/*
 * Builds the mask dialog by hand at fixed geometry and wires its edit box and buttons. Each
 * showing starts from an empty box with Find disabled. Only an accepted Find copies the box's text
 * into searchMask, so Cancel leaves the last mask in place.
 */
#include "MaskUnit.h"

#include <QLineEdit>
#include <QPushButton>

namespace quarvin {

TMaskForm::TMaskForm(QWidget *parent) : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint)
{
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setFixedSize(374, 81);
    ledMask = new QLineEdit(this);
    ledMask->setGeometry(8, 16, 353, 21);
    FindBitBtn = new QPushButton(this);
    FindBitBtn->setGeometry(64, 48, 100, 25);
    FindBitBtn->setDefault(true);
    FindBitBtn->setEnabled(false);
    CancelBitBtn = new QPushButton(this);
    CancelBitBtn->setGeometry(215, 48, 100, 25);
    connect(ledMask, &QLineEdit::textChanged, this, [this] { ledMaskChange(); });
    connect(FindBitBtn, &QPushButton::clicked, this, [this] { FindBitBtnClick(); });
    connect(CancelBitBtn, &QPushButton::clicked, this, &QDialog::reject);
}

// The captions are only stored here; showEvent puts them on the window and buttons, so a call
// takes effect at the next showing.
void TMaskForm::setTexts(const QString &find, const QString &cancel)
{
    findText_ = find;
    cancelText_ = cancel;
}

void TMaskForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    ledMask->clear();
    FindBitBtn->setEnabled(false);
    ledMask->setFocus();
    setWindowTitle(findText_);
    FindBitBtn->setText(findText_);
    CancelBitBtn->setText(cancelText_);
}

void TMaskForm::ledMaskChange()
{
    FindBitBtn->setEnabled(!ledMask->text().isEmpty());
}

void TMaskForm::FindBitBtnClick()
{
    searchMask = ledMask->text();
    accept();
}

}  // namespace quarvin
