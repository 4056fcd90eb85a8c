// The main window opened on a list file with scripted seams, for the window
// suites.
#pragma once

#include "MainUnit.h"
#include "ScriptedSeams.h"

#include <QTest>

#include <memory>

namespace testsupport {

struct OpenedWindow {
    ScriptedDialogs dialogs;
    ScriptedShell shell;
    std::unique_ptr<quarvin::TInfoFileForm> w;

    explicit OpenedWindow(const QString &list)
    {
        w = std::make_unique<quarvin::TInfoFileForm>(dialogs, shell, list);
        w->show();
        QTRY_VERIFY(w->rootRecord);
    }
    ~OpenedWindow()
    {
        if (w)
            w->catalogueChanged = false;  // no close question when a test ends
    }
};

}  // namespace testsupport
