// The two seams between the window and the desktop: message boxes and file
// dialogs (Dialogs), and the shell's services (ShellServices). The viewer
// uses the Qt implementations; tests script them.
#pragma once

#include "ShellServices.h"

#include <QIcon>
#include <QMessageBox>
#include <QString>

#include <optional>

class QWidget;

namespace quarvin {

class Dialogs {
public:
    virtual ~Dialogs() = default;
    // A plain box: the text, an OK button, no icon, `caption` as title.
    virtual void message(QWidget *parent, const QString &caption, const QString &text) = 0;
    // An error box that stays on top and comes to the foreground.
    virtual void topmostError(QWidget *parent, const QString &caption, const QString &text) = 0;
    // A question with the given buttons; returns the button pressed.
    virtual QMessageBox::StandardButton question(QWidget *parent, const QString &caption, const QString &text,
                                                 QMessageBox::StandardButtons buttons) = 0;
    // The Open dialog; "" when cancelled. `filter` is in the "Text|*.ext|..." form.
    virtual QString openFile(QWidget *parent, const QString &title, const QString &filter,
                             const QString &fileName) = 0;
    // The Save dialog; "" when cancelled.
    virtual QString saveFile(QWidget *parent, const QString &title, const QString &filter,
                             const QString &proposedName) = 0;
};


// "Text|*.a|Other|*.b" -> "Text (*.a);;Other (*.b)" for Qt's file dialogs.
QString qtFileFilter(const QString &filter);

class QtDialogs : public Dialogs {
public:
    void message(QWidget *parent, const QString &caption, const QString &text) override;
    void topmostError(QWidget *parent, const QString &caption, const QString &text) override;
    QMessageBox::StandardButton question(QWidget *parent, const QString &caption, const QString &text,
                                         QMessageBox::StandardButtons buttons) override;
    QString openFile(QWidget *parent, const QString &title, const QString &filter, const QString &fileName) override;
    QString saveFile(QWidget *parent, const QString &title, const QString &filter,
                     const QString &proposedName) override;
};

class QtShellServices : public ShellServices {
public:
    bool openAddress(QWidget *parent, const QString &address) override;
    // Runs xdg-open and reports its failure exit status.
    void openAddressReporting(QWidget *parent, const QString &address, std::function<void()> failed) override;
    QIcon iconOfPath(const QString &path) override;
    QString systemDirectory() override;
    std::optional<QString> registryValue(const QString &keyPath) override;
    QIcon extractIcon(const QString &file, int index) override;
    QIcon stockIcon(int index) override;
};

}  // namespace quarvin
