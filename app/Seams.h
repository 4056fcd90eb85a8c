// The two seams between the window and the desktop: message boxes and file
// dialogs (Dialogs), and the shell's services (ShellServices). The viewer
// uses the Qt implementations; tests script them.
#pragma once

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

class ShellServices {
public:
    virtual ~ShellServices() = default;
    // Opens a document or web address; false when nothing could open it.
    virtual bool openAddress(QWidget *parent, const QString &address) = 0;
    // The small icon of an existing file or folder; null when there is none.
    virtual QIcon iconOfPath(const QString &path) = 0;
    // The default value of a registry key under the local machine, answered
    // from the MIME database: "Software\CLASSES\.ext" gives the type name,
    // "\Software\CLASSES\TYPE\DefaultIcon" the type's icon name and ",0".
    virtual std::optional<QString> registryValue(const QString &keyPath) = 0;
    // The icon at `index` of an icon source (a theme icon name here).
    virtual QIcon extractIcon(const QString &file, int index) = 0;
    // The shell's stock icons: 0 file, 3 closed folder, 4 open folder, 7 drive.
    virtual QIcon stockIcon(int index) = 0;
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
    QIcon iconOfPath(const QString &path) override;
    std::optional<QString> registryValue(const QString &keyPath) override;
    QIcon extractIcon(const QString &file, int index) override;
    QIcon stockIcon(int index) override;
};

}  // namespace quarvin
