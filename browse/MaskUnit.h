// The search dialog: one edit box for the mask, Find and Cancel.
#pragma once

#include <QDialog>

class QLineEdit;
class QPushButton;

namespace quarvin {

class TMaskForm : public QDialog {
    Q_OBJECT
public:
    explicit TMaskForm(QWidget *parent = nullptr);

    // Captions: the window and Find ("Поиск"), and Cancel ("Отменить").
    void setTexts(const QString &find, const QString &cancel);
    // The text accepted by the last Find.
    QString searchMask;

    QLineEdit *ledMask;
    QPushButton *FindBitBtn;
    QPushButton *CancelBitBtn;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void ledMaskChange();
    void FindBitBtnClick();
    QString findText_, cancelText_;
};

}  // namespace quarvin
