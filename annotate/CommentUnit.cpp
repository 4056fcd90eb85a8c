/*
 * A modal dialog for editing one entry's comment in a shared CommentExchange. showEvent fills the
 * title, the button captions and the box from that exchange and from the texts given to setTexts,
 * so setTexts has to come before the dialog is shown. While the user types, limitLength cuts
 * whatever goes past kMaxCommentLength, using the edit end that the contentsChange handler
 * records. Apply joins the lines into one and checks that the list file's code page can hold every
 * character. Only then does it write the result back into the exchange and accept.
 */
#include "CommentUnit.h"

#include "CodePage.h"
#include "Comments.h"

#include <QPushButton>
#include <QTextCursor>
#include <QTextDocument>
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
    // Where the last edit put its characters, for the length limit.
    connect(redComment->document(), &QTextDocument::contentsChange, this,
            [this](int position, int, int added) {
                // For example, pasting three characters at position 10 leaves 13. limitLength
                // reads this value as the end of the text it may cut.
                lastEditEnd_ = position + added;
            });
    connect(redComment, &QTextEdit::textChanged, this, [this] { limitLength(); });
    connect(btOk, &QPushButton::clicked, this, [this] { btOkClick(); });
    connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TCommentForm::limitLength()
{
    // With the limit at 254, a 260-character text gives an excess of 6. Zero or less leaves the
    // text alone.
    const qsizetype excess = redComment->toPlainText().size() - kMaxCommentLength;
    if (excess <= 0)
        return;
    // The box is full: the characters just typed or pasted that do not fit
    // are refused (the end of a paste is dropped), and what was there before
    // stays whole.
    QSignalBlocker block(redComment);
    QTextCursor cut(redComment->document());
    // The end is capped at characterCount() - 1 because the document counts one character beyond
    // the plain text. For example, a 10-character paste ending at 258 in a 260-character text
    // removes 252..258, and the first 4 pasted characters stay.
    const int end = std::min(lastEditEnd_, redComment->document()->characterCount() - 1);
    // When the excess is larger than everything before the edit end, the cut starts at 0.
    cut.setPosition(std::max(0, end - int(excess)));
    cut.setPosition(end, QTextCursor::KeepAnchor);
    cut.removeSelectedText();
    // The caret goes to where the cut closed up, just after the part of the edit that was kept.
    QTextCursor caret = redComment->textCursor();
    caret.setPosition(cut.position());
    redComment->setTextCursor(caret);
}

void TCommentForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Captions are applied on every show, so texts given after the dialog was first shown only
    // take effect the next time.
    setWindowTitle(texts_.title);
    btOk->setText(texts_.ok);
    btCancel->setText(texts_.cancel);
    // The box starts from the exchange's buffer and the caret is put at its end.
    redComment->setPlainText(exchange_.commentBuffer);
    redComment->moveCursor(QTextCursor::End);
    redComment->setFocus();
    // Only the kinds 'F' and 'D' add a suffix and the entry name to the title; any other kind
    // keeps the plain title.
    if (exchange_.commentEntryKind == 'F')
        setWindowTitle(windowTitle() + texts_.forFile + QLatin1Char(' ') + exchange_.commentEntryName);
    else if (exchange_.commentEntryKind == 'D')
        setWindowTitle(windowTitle() + texts_.forFolder + QLatin1Char(' ') + exchange_.commentEntryName);
}

void TCommentForm::btOkClick()
{
    const QString text = redComment->toPlainText();
    // An empty box shows the message and rejects, so the exchange's buffer is not changed. A box
    // holding only blanks or line breaks is not empty here.
    if (text.isEmpty()) {
        if (showMessage)
            showMessage(texts_.notEntered);
        reject();
        return;
    }
    // For example, "a\nb" becomes "a\r\nb" and then "a b".
    const QString joined = joinCommentLines(withCrLfBreaks(text));
    // A character the list file's code page lacks: the dialog stays open
    // with the text as typed, so the user can change it.
    bool encodable = false;
    // The whole text is tested once. The per-character pass runs only when that test fails, and it
    // lists each character that cannot be stored once, however often it occurs.
    encodeCatalogueText(joined, &encodable);
    if (!encodable) {
        QString foreign;
        for (const QChar c : joined) {
            bool one = false;
            encodeCatalogueText(QString(c), &one);
            if (!one && !foreign.contains(c))
                foreign += c;
        }
        if (showMessage)
            showMessage(texts_.cannotStore.arg(foreign));
        return;
    }
    // The buffer takes the joined text, not the text as typed.
    exchange_.commentBuffer = joined;
    accept();
}

}  // namespace quarvin
