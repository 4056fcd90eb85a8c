// The main window opened on a list file with scripted seams, for the window
// suites.
#pragma once

#include "MainUnit.h"
#include "ScriptedSeams.h"

#include <QTest>

#include <chrono>
#include <memory>
#include <thread>

namespace testsupport {

struct OpenedWindow {
    ScriptedDialogs dialogs;
    ScriptedShell shell;
    std::unique_ptr<quarvin::TInfoFileForm> w;

    explicit OpenedWindow(const QString &list)
    {
        w = std::make_unique<quarvin::TInfoFileForm>(dialogs, shell, list);
        w->show();
        QTRY_VERIFY_WITH_TIMEOUT(w->rootRecord, 60000);
    }
    ~OpenedWindow()
    {
        if (w)
            w->catalogueChanged = false;  // no close question when a test ends
    }
};

// The user closes the progress window of a save or an export as soon as its
// bar moves. The worker writing the records is held halfway until the
// window has taken the close, so the close lands while the work runs.
inline void closeProgressWhenItMoves(quarvin::ProgressHost &progress)
{
    progress.letEventsThrough = [&progress] {
        if (progress.window() && progress.progressDone > 0)
            progress.window()->close();
    };
    progress.onWorkerStep = [&progress](int32_t done) {
        if (done != progress.progressTotal / 2)
            return;
        for (int i = 0; i < 20000 && !progress.cancelRequested; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
}

}  // namespace testsupport
