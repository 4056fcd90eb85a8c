// The about window: product, edition and the support page link.
#pragma once

#include <QDialog>

class QFrame;
class QLabel;
class QPushButton;

namespace quarvin {

class Dialogs;
class ShellServices;
struct LocaleTexts;

// The text of the version label: product, ".", edition tag, blank, "1.0".
QString versionText();

// Opens `address` through the shell; tells the user when that fails.
void openWebLink(QWidget *parent, ShellServices &shell, Dialogs &dialogs, const LocaleTexts &texts,
                 const QString &address);

class TAboutForm : public QDialog {
    Q_OBJECT
public:
    TAboutForm(QWidget *parent, ShellServices &shell, Dialogs &dialogs, const LocaleTexts &texts);

    QLabel *VersionLabel, *Label1, *Label2, *Label3, *Link1Label;
    QFrame *Bevel;
    QPushButton *BitBtn;

    // Fits the window to its texts (run at each show).
    void fitLayout();

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void Link1LabelClick();
    ShellServices &shell_;
    Dialogs &dialogs_;
    const LocaleTexts &texts_;
};

}  // namespace quarvin
