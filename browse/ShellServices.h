// The shell's services the browsing needs: icons of paths on this machine,
// the file-type registry, stock icons, and opening addresses. The viewer
// answers them from Qt and the freedesktop databases; tests script them.
#pragma once

#include <QIcon>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace quarvin {

class ShellServices {
public:
    virtual ~ShellServices() = default;
    // Opens a document or web address; false when nothing could open it.
    virtual bool openAddress(QWidget *parent, const QString &address) = 0;
    // Opens an address and calls `failed` when that did not work, at once or
    // once the opener has said so (it may take a moment to give up).
    virtual void openAddressReporting(QWidget *parent, const QString &address, std::function<void()> failed)
    {
        if (!openAddress(parent, address))
            failed();
    }
    // Readies the icon cache; false when icons cannot be had.
    virtual bool initIconCache() { return true; }
    // The small icon of an existing file or folder; null when there is none.
    virtual QIcon iconOfPath(const QString &path) = 0;
    // The system folder, whose icon stands for folders not on this machine.
    virtual QString systemDirectory() { return QStringLiteral("/usr"); }
    // The default value of a registry key under the local machine, answered
    // from the MIME database: "Software\CLASSES\.ext" gives the type name,
    // "\Software\CLASSES\TYPE\DefaultIcon" the type's icon name and ",0".
    // nullopt when the key does not exist.
    virtual std::optional<QString> registryValue(const QString &keyPath) = 0;
    // The icon at `index` of an icon source (a theme icon name here).
    virtual QIcon extractIcon(const QString &file, int index) = 0;
    // The shell's stock icons: 0 file, 3 closed folder, 4 open folder, 7 drive.
    virtual QIcon stockIcon(int index) = 0;
};

}  // namespace quarvin
