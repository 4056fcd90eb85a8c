// Times browsing on one list file inside the process: listing the largest
// folder below the root until the report list has painted its rows (first
// listing, which reorders, and repeated ones), and the search for a mask
// over every name. Prints one "name<TAB>value" line per figure.
#include "FolderTreeModel.h"
#include "Navigator.h"
#include "OpenListFile.h"
#include "ProcessMemory.h"
#include "ReportModel.h"
#include "ReportView.h"
#include "Search.h"
#include "ShellServices.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileIconProvider>
#include <QHeaderView>
#include <QStyle>
#include <QTreeView>
#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace quarvin;

namespace {

// The viewer's icon sources without the desktop's file-type database.
struct BenchShell : ShellServices {
    bool openAddress(QWidget *, const QString &) override { return false; }
    QIcon iconOfPath(const QString &) override { return {}; }
    std::optional<QString> registryValue(const QString &) override { return std::nullopt; }
    QIcon extractIcon(const QString &, int) override { return {}; }
    QIcon stockIcon(int index) override
    {
        return QApplication::style()->standardIcon(index == 0 ? QStyle::SP_FileIcon : QStyle::SP_DirIcon);
    }
};

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench_browse LIST.kv MASK [RUNS] [MASK2]\n");
        return 2;
    }
    const QString list = QString::fromLocal8Bit(argv[1]);
    const QByteArray mask = argv[2];
    const int runs = argc > 3 ? std::max(1, atoi(argv[3])) : 5;
    OpenedCatalogue cat = openListFile(list);
    if (cat.status != OpenStatus::Ok) {
        std::fprintf(stderr, "cannot open %s\n", argv[1]);
        return 1;
    }
    FileRecord *root = cat.tree->root();
    const size_t records = cat.tree->recordCount();
    ProcessMemory::now().print("open", records);

    BenchShell shell;
    QTreeView tree;
    ReportView view;
    FolderTreeModel treeModel;
    ReportModel report(shell);
    tree.setModel(&treeModel);
    view.setModel(&report);
    view.resize(900, 450);
    view.show();
    // Paints reach only a window that is on the screen.
    for (int i = 0; i < 200 && !(view.windowHandle() && view.windowHandle()->isExposed()); ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QCoreApplication::processEvents();
    treeModel.setRoot(root);
    Navigator nav(&tree, &treeModel, &view, &report);
    nav.rootRecord = root;

    // The largest folder directly below the root.
    FileRecord *folder = nullptr;
    for (FileRecord *c : root->children())
        if (c->isFolder() && (!folder || c->children().size() > folder->children().size()))
            folder = c;
    if (!folder) {
        std::fprintf(stderr, "no folder below the root\n");
        return 1;
    }

    // Counts the report list's paints, to show that a listing was drawn.
    struct PaintCounter : QObject {
        int paints = 0;
        bool eventFilter(QObject *, QEvent *e) override
        {
            paints += e->type() == QEvent::Paint;
            return false;
        }
    } counter;
    view.viewport()->installEventFilter(&counter);
    auto listOnce = [&] {
        QElapsedTimer t;
        t.start();
        nav.relist(folder);
        view.viewport()->repaint();
        return t.nsecsElapsed() / 1e6;
    };
    // As in the window, the root is listed (and painted) when the catalogue
    // opens; then the largest folder is walked into.
    nav.relist(root);
    view.viewport()->repaint();
    const double first = listOnce();
    std::vector<double> again;
    for (int i = 0; i < runs; ++i)
        again.push_back(listOnce());

    SearchResults results;  // each search starts it afresh; the last one's results stay held
    // The times of `runs` searches for a mask.
    auto timeSearches = [&](const QByteArray &m) {
        std::vector<double> times;
        for (int i = 0; i < runs; ++i) {
            QElapsedTimer t;
            t.start();
            searchCatalogue(root, m, results);
            times.push_back(t.nsecsElapsed() / 1e6);
        }
        return times;
    };
    const std::vector<double> searches = timeSearches(mask);
    size_t found = results.records.size();
    const SearchResults::Way searchWay = results.way;
    const ProcessMemory afterSearch = ProcessMemory::now();

    // The folders-first order on a mixed list of the same length (records
    // in stream order, folders and files interleaved as a scanner writes
    // them), beside the plain double loop that gives the same order.
    // (At most 100 000 of them: the double loop is quadratic.)
    const size_t n = std::min({folder->children().size(), cat.tree->recordCount() - 1, size_t(100000)});
    std::vector<FileRecord *> mixed;
    for (size_t i = 1; i <= n; ++i)
        mixed.push_back(&cat.tree->records()[i]);
    std::vector<FileRecord *> loop = mixed;
    QElapsedTimer t;
    t.start();
    orderFoldersFirst(std::span<FileRecord *>(mixed));
    const double linearMs = t.nsecsElapsed() / 1e6;
    t.restart();
    for (size_t i = 0; i + 1 < loop.size(); ++i)
        for (size_t j = i + 1; j < loop.size(); ++j)
            if (loop[i]->kind() == 'F' && loop[j]->kind() == 'D')
                std::swap(loop[i], loop[j]);
    const double loopMs = t.nsecsElapsed() / 1e6;
    if (loop != mixed) {
        std::fprintf(stderr, "the orders differ\n");
        return 1;
    }
    std::printf("order_entries\t%zu\norder_linear_ms\t%.2f\norder_double_loop_ms\t%.0f\n", n, linearMs, loopMs);

    if (counter.paints < runs + 2) {
        std::fprintf(stderr, "the report list did not paint each listing (%d paints)\n", counter.paints);
        return 1;
    }
    std::printf("records\t%zu\nlisted_entries\t%zu\nlist_first_ms\t%.2f\nlist_ms\t%.2f\n", cat.tree->recordCount(),
                folder->children().size(), first, median(again));
    std::printf("search_found\t%zu\nsearch_ms\t%.2f\nsearch_ns_per_record\t%.1f\n", found, median(searches),
                median(searches) * 1e6 / double(records));
    // How the search went: list entries followed one by one (those of the
    // lists a listing reordered, and of their ancestors); the rest came from
    // the scan of the packed names in stream order.
    std::printf("search_scanned_names\t%d\nsearch_entries_followed\t%zu\n", int(searchWay.scannedNames),
                searchWay.entriesFollowed);
    afterSearch.print("search", records);
    if (argc > 4) {
        const std::vector<double> times = timeSearches(QByteArray(argv[4]));
        found = results.records.size();
        std::printf("search2_found\t%zu\nsearch2_ms\t%.2f\nsearch2_ns_per_record\t%.1f\n", found, median(times),
                    median(times) * 1e6 / double(records));
    }
    // The first mask again once the largest folder's list stands in another
    // order than the stream's (as after listing a folder whose files and
    // folders are mixed): the search follows that list entry by entry.
    folder->reorderChildren([](std::span<FileRecord *> kids) {
        std::reverse(kids.begin(), kids.end());
        return true;
    });
    const std::vector<double> times = timeSearches(mask);
    std::printf("search_reordered_ms\t%.2f\nsearch_reordered_entries_followed\t%zu\n", median(times),
                results.way.entriesFollowed);
    return 0;
}
