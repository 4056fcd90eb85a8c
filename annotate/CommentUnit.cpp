#include "CommentUnit.h"

#include "Comments.h"

#include <QPushButton>
#include <QTextCursor>
#include <QTextEdit>

namespace quarvin {

TCommentForm::TCommentForm(QWidget *parent, CommentExchange &exchange)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint), exchange_(exchange)
{
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setFixedSize(358, 148);
    redComment = new QTextEdit(this);
    redComment->setGeometry(0, 0, 358, 121);
    redComment->setAcceptRichText(false);
    redComment->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    redComment->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    redComment->setLineWrapMode(QTextEdit::NoWrap);
    btOk = new QPushButton(this);
    btOk->setGeometry(63, 125, 102, 21);
    btOk->setAutoDefault(false);
    btCancel = new QPushButton(this);
    btCancel->setGeometry(202, 125, 102, 21);
    btCancel->setDefault(true);
    connect(redComment, &QTextEdit::textChanged, this, [this] { limitLength(); });
    connect(btOk, &QPushButton::clicked, this, [this] { btOkClick(); });
    connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TCommentForm::limitLength()
{
    const QString text = redComment->toPlainText();
    if (text.size() <= kMaxCommentLength)
        return;
    // Typing or pasting beyond the limit keeps the first 254 characters.
    QSignalBlocker block(redComment);
    redComment->setPlainText(text.left(kMaxCommentLength));
    redComment->moveCursor(QTextCursor::End);
}

void TCommentForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    setWindowTitle(texts_.title);
    btOk->setText(texts_.ok);
    btCancel->setText(texts_.cancel);
    redComment->setPlainText(exchange_.commentBuffer);
    redComment->moveCursor(QTextCursor::End);
    redComment->setFocus();
    if (exchange_.commentEntryKind == 'F')
        setWindowTitle(windowTitle() + texts_.forFile + QLatin1Char(' ') + exchange_.commentEntryName);
    else if (exchange_.commentEntryKind == 'D')
        setWindowTitle(windowTitle() + texts_.forFolder + QLatin1Char(' ') + exchange_.commentEntryName);
}

void TCommentForm::btOkClick()
{
    const QString text = redComment->toPlainText();
    if (text.isEmpty()) {
        if (showMessage)
            showMessage(texts_.notEntered);
        reject();
        return;
    }
    exchange_.commentBuffer = joinCommentLines(withCrLfBreaks(text));
    accept();
}

}  // namespace quarvin
