// Scripted doubles of the window's seams: dialogs answer from a script and
// record what they were asked; the shell answers from tables.
#pragma once

#include "Seams.h"

#include <QFileInfo>
#include <QHash>
#include <QPair>
#include <QStringList>

namespace testsupport {

using quarvin::Dialogs;
using quarvin::ShellServices;

// Answers each dialog from the script fields and records every call that shows text, so a test can
// check both what the window asked and what it did with the answer.
struct ScriptedDialogs : Dialogs {
    QStringList messages;   // "caption|text"
    QStringList questions;  // "caption|text"
    QStringList openAnswers, saveAnswers;
    QStringList saveAsked;  // "title|filter|proposed name"
    // Every question gets this one answer whatever buttons it offers; with the Cancel default, a
    // test that scripts no answer sees the user back out.
    QMessageBox::StandardButton answer = QMessageBox::Cancel;
    void message(QWidget *, const QString &caption, const QString &text) override
    {
        messages << caption + "|" + text;
    }
    // Shares the messages list with message(); the "topmost " prefix keeps the two kinds apart in
    // one ordered record.
    void topmostError(QWidget *, const QString &caption, const QString &text) override
    {
        messages << "topmost " + caption + "|" + text;
    }
    QMessageBox::StandardButton question(QWidget *, const QString &caption, const QString &text,
                                         QMessageBox::StandardButtons) override
    {
        questions << caption + "|" + text;
        return answer;
    }
    // Answers are taken in order, and an empty QString comes back once the script runs out. Unlike
    // saveFile, the request itself is not recorded.
    QString openFile(QWidget *, const QString &, const QString &, const QString &) override
    {
        return openAnswers.isEmpty() ? QString() : openAnswers.takeFirst();
    }
    QString saveFile(QWidget *, const QString &title, const QString &filter, const QString &proposed) override
    {
        saveAsked << title + "|" + filter + "|" + proposed;
        return saveAnswers.isEmpty() ? QString() : saveAnswers.takeFirst();
    }
};

// Answers shell calls from hash tables. A path, file or index with no entry gives a
// default-constructed QIcon. A missing registry key gives std::nullopt rather than an empty value.
struct ScriptedShell : ShellServices {
    bool openSucceeds = true;
    bool iconCacheReady = true;
    QStringList opened;
    QHash<QString, QIcon> pathIcons;          // icons of paths that exist
    QHash<QString, QString> registry;         // key path -> default value
    QHash<QString, QIcon> iconFiles;          // icon source -> its icons
    // Recorded on every call, even when iconFiles has no icon for the file.
    QList<QPair<QString, int>> extracted;     // extractIcon calls
    QHash<int, QIcon> stock;
    bool openAddress(QWidget *, const QString &address) override
    {
        opened << address;
        return openSucceeds;
    }
    bool initIconCache() override { return iconCacheReady; }
    QIcon iconOfPath(const QString &path) override { return pathIcons.value(path); }
    QString systemDirectory() override { return QStringLiteral("SYSTEM"); }
    std::optional<QString> registryValue(const QString &key) override
    {
        if (!registry.contains(key))
            return std::nullopt;
        return registry.value(key);
    }
    QIcon extractIcon(const QString &file, int index) override
    {
        extracted << qMakePair(file, index);
        return iconFiles.value(file);
    }
    QIcon stockIcon(int index) override { return stock.value(index); }
};


// An icon told apart from others by its colour.
inline QIcon colourIcon(Qt::GlobalColor colour)
{
    // Filled with one colour, so icons made from different colours differ in their pixels.
    QPixmap p(16, 16);
    p.fill(colour);
    return QIcon(p);
}

}  // namespace testsupport
