// A soak of the real window on a large list file: open it, walk into the
// largest folder, search, mark that folder, save, export, close. Prints each
// step's wall time, the peak memory after it, whether a wait panel or
// progress window was up during it, and the longest time the window handled
// no events (so could not repaint) during it, beside its anchor of 100 ms; a
// step above the anchor, or a long one without a wait indication, fails the
// soak. Run under a real X server (Xvfb).
#include "MainUnit.h"
#include "Navigator.h"
#include "ProgressUnit.h"
#include "ReportModel.h"
#include "Seams.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QItemSelectionModel>
#include <QTimer>
#include <QTreeView>

#include <cstdio>
#include <sys/resource.h>

using namespace quarvin;

namespace {

// No message box may block a soak: answers are given at once and printed.
struct AnsweringDialogs : QtDialogs {
    QString exportPath;
    QString saveFile(QWidget *, const QString &, const QString &, const QString &) override { return exportPath; }
    void message(QWidget *, const QString &caption, const QString &text) override
    {
        std::printf("message\t%s|%s\n", qPrintable(caption), qPrintable(text));
    }
    QMessageBox::StandardButton question(QWidget *, const QString &, const QString &,
                                         QMessageBox::StandardButtons) override
    {
        return QMessageBox::No;
    }
};

// Watches the step being measured: a 20 ms timer asks the window to repaint
// and notes how long the event loop went without running it; and whether a
// wait panel or progress window was shown.
// The most a step may leave the window without handling events.
constexpr qint64 kLongestGapAnchorMs = 100;

struct Watch : QObject {
    QElapsedTimer clock;
    qint64 lastTick = 0, longestGap = 0, longestGapEnd = 0;
    bool waitWindowSeen = false;
    QTimer ticker;
    QWidget *window = nullptr;
    Watch()
    {
        ticker.setInterval(20);
        connect(&ticker, &QTimer::timeout, this, [this] {
            const qint64 now = clock.elapsed();
            if (now - lastTick > longestGap) {
                longestGap = now - lastTick;
                longestGapEnd = now;
            }
            lastTick = now;
            if (window)
                window->update();
        });
        ticker.start();
    }
    void start()
    {
        clock.start();
        lastTick = 0;
        longestGap = 0;
        longestGapEnd = 0;
        waitWindowSeen = false;
    }
    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (e->type() == QEvent::Show
            && (qobject_cast<TOpenSaveForm *>(o) || qobject_cast<TProgressForm *>(o)))
            waitWindowSeen = true;
        return false;
    }
    void report(const char *step)
    {
        const qint64 ms = clock.elapsed();
        if (ms - lastTick > longestGap) {
            longestGap = ms - lastTick;
            longestGapEnd = ms;
        }
        rusage ru{};
        getrusage(RUSAGE_SELF, &ru);
        const bool indicated = ms <= 500 || waitWindowSeen;
        const bool responsive = longestGap <= kLongestGapAnchorMs;
        std::printf("%-30s %8lld ms  peak %6ld MiB  wait window %-3s  longest without events %6lld ms (anchor %lld, "
                    "ended at %lld ms)  %s\n",
                    step, (long long)ms, ru.ru_maxrss / 1024, waitWindowSeen ? "yes" : "no", (long long)longestGap,
                    (long long)kLongestGapAnchorMs, (long long)longestGapEnd,
                    !indicated ? "NO WAIT INDICATION" : !responsive ? "FROZEN" : "ok");
        std::fflush(stdout);
        failed = failed || !indicated || !responsive;
    }
    bool failed = false;
};

}  // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: soak_window LIST.kv\n");
        return 2;
    }
    AnsweringDialogs dialogs;
    dialogs.exportPath = QString::fromLocal8Bit(argv[1]) + QStringLiteral(".txt");
    QtShellServices shell;
    Watch watch;
    app.installEventFilter(&watch);
    TInfoFileForm w(dialogs, shell, QString::fromLocal8Bit(argv[1]));
    watch.window = &w;

    watch.start();
    w.show();
    while (!w.rootRecord || w.waitPanel())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    watch.report("open");

    // The largest folder below the root, opened like a double-click.
    int largest = -1;
    size_t most = 0;
    for (int r = 0; r < w.reportModel->rowCount(); ++r) {
        const FileRecord *rec = w.reportModel->recordAtRow(r);
        if (rec && rec->isFolder() && rec->children().size() >= most) {
            most = rec->children().size();
            largest = r;
        }
    }
    auto selectRow = [&](int r) {
        w.lvInfo->selectionModel()->setCurrentIndex(w.reportModel->index(r, 0),
                                                    QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    };
    watch.start();
    selectRow(largest);
    w.navigator->openSelectedRow();
    w.lvInfo->viewport()->repaint();
    watch.report(qPrintable(QStringLiteral("walk into a folder of %1").arg(most)));

    watch.start();
    w.navigator->searchMask = QStringLiteral("report");
    w.performSearch();
    w.lvInfo->viewport()->repaint();
    watch.report(qPrintable(QStringLiteral("search (%1 found)").arg(w.reportModel->rowCount())));

    // Back to the root by a click on its node, then mark the large folder.
    w.tvTreeOfFile->setCurrentIndex(w.tvTreeOfFile->model()->index(0, 0));
    w.navigator->tvTreeOfFileMouseUp(w.tvTreeOfFile->visualRect(w.tvTreeOfFile->model()->index(0, 0)).center());
    watch.start();
    selectRow(largest);
    w.N1Click();
    w.lvInfo->viewport()->repaint();
    watch.report(qPrintable(QStringLiteral("mark a folder of %1").arg(most)));

    watch.start();
    const bool saved = w.spbtSaveClick(OperationSource::Save);
    watch.report(saved ? "save" : "save (FAILED)");

    watch.start();
    w.mmSaveTextClick();
    watch.report("export");
    QFile::remove(dialogs.exportPath);

    watch.start();
    w.close();
    QCoreApplication::processEvents();
    watch.report("close");
    return watch.failed || !saved ? 1 : 0;
}
