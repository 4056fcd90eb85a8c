/*
 * TProgressForm is the fixed-size window with a bar and two count rows; ProgressHost creates one
 * per operation, feeds it percentages and shares an atomic cancel flag with it and with worker
 * threads. Call showProgress first, then stepProgress or advanceTo as the work proceeds, and
 * closeProgress at the end. The window deletes itself on closing and the host holds it through a
 * QPointer, so once the window is gone the pointer reads as null and later steps only let events
 * through.
 */
#include "ProgressUnit.h"

#include "FileRecord.h"
#include "LocaleTexts.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include <cmath>

namespace quarvin {

TProgressForm::TProgressForm(QWidget *parent, const LocaleTexts &texts, std::atomic<bool> *cancelRequested)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      cancelRequested_(cancelRequested)
{
    // Closing deletes the window; ProgressHost's QPointer then becomes null.
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(410, 123);
    setWindowTitle(QStringLiteral("Прогресс считывания структуры каталога"));
    pBar = new QProgressBar(this);
    pBar->setGeometry(8, 48, 393, 17);
    pBar->setRange(0, 100);
    pBar->setValue(0);
    pBar->setTextVisible(false);
    pBar->hide();
    CountDirsLabel = new QLabel(QStringLiteral("Папок:"), this);
    CountDirsLabel->move(8, 8);
    laDir = new QLabel(QStringLiteral("0"), this);
    laDir->move(97, 8);
    CountFilesLabel = new QLabel(QStringLiteral("Файлов:"), this);
    CountFilesLabel->move(8, 26);
    laFile = new QLabel(QStringLiteral("0"), this);
    laFile->move(97, 26);
    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnOK->setGeometry(168, 88, 75, 25);
    btnOK->hide();
    btnCancel = new QPushButton(QStringLiteral("Отмена"), this);
    btnCancel->setGeometry(328, 88, 75, 25);
    btnCancel->hide();
    connect(btnOK, &QPushButton::clicked, this, &TProgressForm::btnOKClick);
    connect(btnCancel, &QPushButton::clicked, this, &TProgressForm::btnCancelClick);

    // FormCreate: remember the design texts to restore them on closing.
    designCaption_ = windowTitle();
    designDirsCaption_ = CountDirsLabel->text();
    designFilesCaption_ = CountFilesLabel->text();
    btnOK->hide();
    closedByOk_ = false;
    // Only the Cancel button takes its text from the captions (row 23); the title and labels keep
    // the Russian design texts.
    btnCancel->setText(texts.captionTexts.itemText(23, uiLanguage()));
}

void TProgressForm::restoreDesign()
{
    setWindowTitle(designCaption_);
    for (QLabel *l : {laDir, laFile, CountDirsLabel, CountFilesLabel})
        l->show();
    pBar->hide();
    CountDirsLabel->setText(designDirsCaption_);
    CountFilesLabel->setText(designFilesCaption_);
    btnOK->hide();
}

void TProgressForm::closeEvent(QCloseEvent *event)
{
    restoreDesign();
    // Any close not made through OK sets the shared flag, closeProgress's own close() among them;
    // showProgress clears it again for the next operation.
    if (!closedByOk_)
        *cancelRequested_ = true;
    event->accept();
}

void TProgressForm::btnOKClick()
{
    closedByOk_ = true;
    close();
}

// Cancel asks the work to stop but leaves the window open; advanceTo and the worker's hooks read
// the flag.
void TProgressForm::btnCancelClick()
{
    *cancelRequested_ = true;
}

// ---- ProgressHost ----------------------------------------------------------

ProgressHost::ProgressHost(QWidget *owner, const LocaleTexts &texts) : owner_(owner), texts_(texts)
{
    letEventsThrough = [] { QCoreApplication::processEvents(); };
}

void ProgressHost::showProgress(const QString &title)
{
    window_ = new TProgressForm(owner_, texts_, &cancelRequested);
    for (QLabel *l : {window_->laDir, window_->laFile, window_->CountDirsLabel, window_->CountFilesLabel})
        l->hide();
    window_->pBar->show();
    window_->CountDirsLabel->setText(texts_.captionTexts.itemText(24, uiLanguage()));
    window_->CountFilesLabel->setText(texts_.captionTexts.itemText(25, uiLanguage()));
    window_->setWindowTitle(title);
    // Back to 0 so the first step whose percentage rounds above 0 repaints.
    barPosition = 0;
    window_->show();
    window_->repaint();
    letEventsThrough();
    // Cleared last, after the first event pass, so a flag left set by closing the previous window
    // does not cancel this operation.
    cancelRequested = false;
}

int ProgressHost::percentFor(int32_t done, int32_t total)
{
    // No records below the root: report full rather than divide by zero.
    if (total <= 0)
        return 100;
    // Computed in double so done*100 cannot overflow int32_t. With total 8: done 1 gives 12.5,
    // rounded to 12; done 3 gives 37.5, rounded to 38. A done above total gives more than 100.
    return int(std::nearbyint(double(done) / double(total) * 100.0));  // default rounding: half to even
}

void ProgressHost::stepProgress()
{
    advanceTo(progressDone + 1);
}

void ProgressHost::advanceTo(int32_t done)
{
    // Once cancelled, progressDone stops advancing and nothing repaints.
    if (cancelRequested)
        return;
    progressDone = done;
    const int percent = percentFor(progressDone, progressTotal);
    // Repainting and event processing happen only when the rounded percentage changes: with total
    // 1000, steps 1 to 5 all show 0 (step 5 gives 0.5, rounded to even 0), and step 6 shows 1.
    if (percent == barPosition)
        return;
    barPosition = percent;
    // The window may already be gone after the user closed it; events are still let through.
    if (window_) {
        window_->pBar->setValue(std::min(percent, 100));  // values above 100 show as full
        window_->pBar->repaint();
    }
    letEventsThrough();
}

WriteHooks ProgressHost::workerHooks(WorkerCount &count)
{
    count.host = this;
    WriteHooks hooks;
    // The hooks point into `count`, which must outlive the worker's use of them.
    hooks.context = &count;
    hooks.cancelFlag = &cancelRequested;
    hooks.progressStep = [](void *c) {
        auto *count = static_cast<WorkerCount *>(c);
        // fetch_add returns the previous value, so +1 is the count including this record; relaxed
        // order makes only the counter itself atomic. onWorkerStep runs on the worker thread, not
        // the GUI one.
        const int32_t done = count->written.fetch_add(1, std::memory_order_relaxed) + 1;
        if (count->host->onWorkerStep)
            count->host->onWorkerStep(done);
    };
    return hooks;
}

void ProgressHost::closeProgress()
{
    // Nothing to do when no window was shown or it has already deleted itself.
    if (!window_)
        return;
    // close() then sets cancelRequested through closeEvent, since closedByOk_ is false.
    window_->restoreDesign();
    window_->close();
}

}  // namespace quarvin
