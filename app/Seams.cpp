/*
 * Qt-backed implementations of the dialog and shell seams: message boxes, file dialogs with the
 * filter converted to Qt's syntax, opening addresses through xdg-open or QDesktopServices, and
 * registry-style key lookups answered from the MIME database and the icon theme. The methods do
 * not depend on one another; the only shared state is the function-local statics created on first
 * use.
 */
#include "Seams.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <QStyle>
#include <QUrl>

#include <memory>

namespace quarvin {

QString qtFileFilter(const QString &filter)
{
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList out;
    // Parts are taken in label/pattern pairs; a trailing part without a partner is dropped, and an
    // empty filter gives "". Example: "Lists|*.kv|All (*)|*" becomes "Lists (*.kv);;All (*)".
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString label = parts[i];
        // A label that already shows a parenthesised pattern is kept as it is.
        if (!label.contains(QLatin1Char('(')))
            label += QLatin1String(" (") + parts[i + 1] + QLatin1Char(')');
        out << label;
    }
    return out.join(QLatin1String(";;"));
}

void QtDialogs::message(QWidget *parent, const QString &caption, const QString &text)
{
    QMessageBox box(QMessageBox::NoIcon, caption, text, QMessageBox::Ok, parent);
    // A text of one line stays one line (the box wraps long texts, an
    // address among them, otherwise).
    if (!text.contains(QLatin1Char('\n'))) {
        box.setTextFormat(Qt::RichText);
        // Escaping keeps <, > and & literal once the text is read as rich text; white-space:pre
        // stops the wrapping.
        box.setText(QStringLiteral("<p style=\"white-space:pre\">") + text.toHtmlEscaped() + QStringLiteral("</p>"));
    }
    box.exec();
}

void QtDialogs::topmostError(QWidget *parent, const QString &caption, const QString &text)
{
    QMessageBox box(QMessageBox::Critical, caption, text, QMessageBox::Ok, parent,
                    Qt::Dialog | Qt::WindowStaysOnTopHint);
    // Shown, raised and activated before exec so the box comes to the foreground rather than
    // opening behind other windows.
    box.show();
    box.raise();
    box.activateWindow();
    box.exec();
}

QMessageBox::StandardButton QtDialogs::question(QWidget *parent, const QString &caption, const QString &text,
                                                QMessageBox::StandardButtons buttons)
{
    QMessageBox box(QMessageBox::Question, caption, text, buttons, parent);
    // exec returns the pressed standard button's value.
    return QMessageBox::StandardButton(box.exec());
}

QString QtDialogs::openFile(QWidget *parent, const QString &title, const QString &filter, const QString &fileName)
{
    return QFileDialog::getOpenFileName(parent, title, fileName, qtFileFilter(filter));
}

QString QtDialogs::saveFile(QWidget *parent, const QString &title, const QString &filter,
                            const QString &proposedName)
{
    // DontConfirmOverwrite: the dialog returns an existing file's name without asking about
    // replacing it.
    return QFileDialog::getSaveFileName(parent, title, proposedName, qtFileFilter(filter), nullptr,
                                        QFileDialog::DontConfirmOverwrite);
}

bool QtShellServices::openAddress(QWidget *, const QString &address)
{
    return QDesktopServices::openUrl(QUrl(address));
}

void QtShellServices::openAddressReporting(QWidget *parent, const QString &address, std::function<void()> failed)
{
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    // Without xdg-open the desktop services call is used, and only its false result is reported.
    if (opener.isEmpty()) {
        if (!openAddress(parent, address))
            failed();
        return;
    }
    // xdg-open says by its exit status whether a program took the address;
    // without a browser it fails. It may run as long as the browser it
    // starts, so it is waited for without blocking, and the process object
    // has no parent: closing the viewer leaves the browser running.
    auto *process = new QProcess;
    process->setProgram(opener);
    process->setArguments({address});
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    // The callback is shared by both handlers; it runs at most once, since a failed start emits no
    // finished signal and other errors are not reported by the error handler.
    auto report = std::make_shared<std::function<void()>>(std::move(failed));
    QObject::connect(process, &QProcess::finished, process,
                     [process, report](int code, QProcess::ExitStatus status) {
                         // A crash or a nonzero exit, as when no browser takes the address, counts
                         // as failure.
                         if (status != QProcess::NormalExit || code != 0)
                             (*report)();
                         process->deleteLater();
                     });
    QObject::connect(process, &QProcess::errorOccurred, process, [process, report](QProcess::ProcessError error) {
        // A failed start emits no finished signal, so the process is freed here too.
        if (error == QProcess::FailedToStart) {
            (*report)();
            process->deleteLater();
        }
    });
    process->start();
}

QIcon QtShellServices::iconOfPath(const QString &path)
{
    // A missing path gives a null icon instead of a generic one from the provider.
    if (!QFileInfo::exists(path))
        return QIcon();
    // One provider, created on the first call and kept for the rest of the run.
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
    // Key shape "Software\CLASSES\.ext": the MIME type name for a file named x.ext, e.g.
    // text/plain for .txt; the first of several matches wins.
    if (keyPath.startsWith(classes)) {
        const QString extension = keyPath.mid(classes.size());
        if (!extension.startsWith(QLatin1Char('.')))
            return std::nullopt;
        const QList<QMimeType> types = db.mimeTypesForFileName(QStringLiteral("x") + extension);
        if (types.isEmpty())
            return std::nullopt;
        return types.first().name();
    }
    // Key shape "\Software\CLASSES\<type>\DefaultIcon": the theme icon of that MIME type, with
    // ",0" appended.
    if (keyPath.startsWith(QLatin1Char('\\') + classes) && keyPath.endsWith(iconKey)) {
        // Skips the leading backslash and the prefix (18 characters) and cuts the 12-character
        // suffix: "\Software\CLASSES\text/plain\DefaultIcon" is 40 characters long, so mid(18, 10)
        // gives "text/plain".
        const QString name = keyPath.mid(classes.size() + 1, keyPath.size() - classes.size() - 1 - iconKey.size());
        const QMimeType type = db.mimeTypeForName(name);
        if (!type.isValid())
            return std::nullopt;
        QString icon = type.iconName();
        // The type's own icon name when the theme has it, else its generic one.
        if (!QIcon::hasThemeIcon(icon))
            icon = type.genericIconName();
        return icon + QStringLiteral(",0");
    }
    return std::nullopt;
}

QIcon QtShellServices::extractIcon(const QString &file, int)
{
    // `file` is looked up as a theme icon name; the index is not used.
    return QIcon::fromTheme(file);
}

QIcon QtShellServices::stockIcon(int index)
{
    QStyle *style = QApplication::style();
    // Only indices 0, 3, 4 and 7 have an icon; any other gives a null icon.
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
