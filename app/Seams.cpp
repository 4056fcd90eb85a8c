#include "Seams.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QStyle>
#include <QUrl>

namespace quarvin {

QString qtFileFilter(const QString &filter)
{
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList out;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString label = parts[i];
        if (!label.contains(QLatin1Char('(')))
            label += QLatin1String(" (") + parts[i + 1] + QLatin1Char(')');
        out << label;
    }
    return out.join(QLatin1String(";;"));
}

void QtDialogs::message(QWidget *parent, const QString &caption, const QString &text)
{
    QMessageBox box(QMessageBox::NoIcon, caption, text, QMessageBox::Ok, parent);
    box.exec();
}

void QtDialogs::topmostError(QWidget *parent, const QString &caption, const QString &text)
{
    QMessageBox box(QMessageBox::Critical, caption, text, QMessageBox::Ok, parent,
                    Qt::Dialog | Qt::WindowStaysOnTopHint);
    box.show();
    box.raise();
    box.activateWindow();
    box.exec();
}

QMessageBox::StandardButton QtDialogs::question(QWidget *parent, const QString &caption, const QString &text,
                                                QMessageBox::StandardButtons buttons)
{
    QMessageBox box(QMessageBox::Question, caption, text, buttons, parent);
    return QMessageBox::StandardButton(box.exec());
}

QString QtDialogs::openFile(QWidget *parent, const QString &title, const QString &filter, const QString &fileName)
{
    return QFileDialog::getOpenFileName(parent, title, fileName, qtFileFilter(filter));
}

QString QtDialogs::saveFile(QWidget *parent, const QString &title, const QString &filter,
                            const QString &proposedName)
{
    return QFileDialog::getSaveFileName(parent, title, proposedName, qtFileFilter(filter), nullptr,
                                        QFileDialog::DontConfirmOverwrite);
}

bool QtShellServices::openAddress(QWidget *, const QString &address)
{
    return QDesktopServices::openUrl(QUrl(address));
}

QIcon QtShellServices::iconOfPath(const QString &path)
{
    if (!QFileInfo::exists(path))
        return QIcon();
    static QFileIconProvider provider;
    return provider.icon(QFileInfo(path));
}

QString QtShellServices::systemDirectory()
{
    return QStringLiteral("/usr/bin");
}

std::optional<QString> QtShellServices::registryValue(const QString &keyPath)
{
    static const QString classes = QStringLiteral("Software\\CLASSES\\");
    static const QString iconKey = QStringLiteral("\\DefaultIcon");
    static QMimeDatabase db;
    if (keyPath.startsWith(classes)) {
        const QString extension = keyPath.mid(classes.size());
        if (!extension.startsWith(QLatin1Char('.')))
            return std::nullopt;
        const QList<QMimeType> types = db.mimeTypesForFileName(QStringLiteral("x") + extension);
        if (types.isEmpty())
            return std::nullopt;
        return types.first().name();
    }
    if (keyPath.startsWith(QLatin1Char('\\') + classes) && keyPath.endsWith(iconKey)) {
        const QString name = keyPath.mid(classes.size() + 1, keyPath.size() - classes.size() - 1 - iconKey.size());
        const QMimeType type = db.mimeTypeForName(name);
        if (!type.isValid())
            return std::nullopt;
        QString icon = type.iconName();
        if (!QIcon::hasThemeIcon(icon))
            icon = type.genericIconName();
        return icon + QStringLiteral(",0");
    }
    return std::nullopt;
}

QIcon QtShellServices::extractIcon(const QString &file, int)
{
    return QIcon::fromTheme(file);
}

QIcon QtShellServices::stockIcon(int index)
{
    QStyle *style = QApplication::style();
    switch (index) {
    case 0:
        return style->standardIcon(QStyle::SP_FileIcon);
    case 3:
        return style->standardIcon(QStyle::SP_DirClosedIcon);
    case 4:
        return style->standardIcon(QStyle::SP_DirOpenIcon);
    case 7:
        return style->standardIcon(QStyle::SP_DriveHDIcon);
    default:
        return QIcon();
    }
}

}  // namespace quarvin
