// The progress window of long operations (saving, exporting): a bar from 0 to
// 100 percent; closing the window cancels the operation.
#pragma once

#include "FileRecord.h"

#include <QDialog>
#include <QPointer>

#include <atomic>
#include <cstdint>
#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;

namespace quarvin {

class FileRecord;
struct LocaleTexts;

class TProgressForm : public QDialog {
    Q_OBJECT
public:
    TProgressForm(QWidget *parent, const LocaleTexts &texts, std::atomic<bool> *cancelRequested);

    QProgressBar *pBar;
    QLabel *CountDirsLabel, *laDir, *CountFilesLabel, *laFile;
    QPushButton *btnOK, *btnCancel;

    void restoreDesign();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void btnOKClick();
    void btnCancelClick();

    QString designCaption_, designDirsCaption_, designFilesCaption_;
    bool closedByOk_ = false;
    std::atomic<bool> *cancelRequested_;
};

// The progress operations the main window offers to saving and exporting.
// `letEventsThrough` is called whenever the window should repaint and let
// pending messages through (the application's event processing in the
// viewer; a counter in tests).
class ProgressHost {
public:
    ProgressHost(QWidget *owner, const LocaleTexts &texts);

    std::atomic<bool> cancelRequested{false};
    int32_t progressTotal = 0;
    int32_t progressDone = 0;
    int barPosition = 0;  // may exceed 100 on the save's last step
    std::function<void()> letEventsThrough;
    // Runs on the worker after each record it writes, with the count so far
    // (tests hold the worker there until the window has acted).
    std::function<void(int32_t)> onWorkerStep;

    void showProgress(const QString &title);
    void stepProgress();
    // The same display for work on a worker thread, which counts its steps
    // itself: `done` steps so far.
    void advanceTo(int32_t done);
    // Write hooks for a worker: each record counted into `written`, the
    // cancel flag this host's window sets.
    struct WorkerCount {
        std::atomic<int32_t> written{0};
        ProgressHost *host = nullptr;
    };
    WriteHooks workerHooks(WorkerCount &count);
    void closeProgress();
    // The percentage a step shows: rounded half to even; 100 when nothing is
    // below the root (no division by zero).
    static int percentFor(int32_t done, int32_t total);

    TProgressForm *window() const { return window_; }

private:
    QWidget *owner_;
    const LocaleTexts &texts_;
    QPointer<TProgressForm> window_;
};

}  // namespace quarvin
