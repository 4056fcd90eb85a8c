// The comment dialog: a text box of at most 254 characters, Apply and Cancel
// (the default button).
#pragma once

#include <QDialog>

#include <functional>

class QPushButton;
class QTextEdit;

namespace quarvin {

// What the comment command and the dialog hand each other.
struct CommentExchange {
    QString commentBuffer;     // the comment being edited; empty between commands
    QString commentEntryName;  // the caption of the entry's row
    char commentEntryKind = 0; // 'D' or 'F'
};

class TCommentForm : public QDialog {
    Q_OBJECT
public:
    TCommentForm(QWidget *parent, CommentExchange &exchange);

    // Captions: the title (row 29), the two buttons (30, 31), and what the
    // title gains for a file (32) or a folder (33).
    struct Texts {
        QString title, ok, cancel, forFile, forFolder, notEntered;
        // Refusal of characters the code page lacks; %1: those characters.
        QString cannotStore;
    };
    void setTexts(const Texts &texts) { texts_ = texts; }
    // Shows a plain message (the empty-comment message).
    std::function<void(const QString &)> showMessage;

    QTextEdit *redComment;
    QPushButton *btOk;
    QPushButton *btCancel;

    void btOkClick();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void limitLength();
    CommentExchange &exchange_;
    Texts texts_;
    int lastEditEnd_ = 0;
};

}  // namespace quarvin
