// Times the text export of one list file inside the process: the export
// step alone (walk and write) on the opened catalogue, into OUT. Prints
// "name<TAB>value" lines.
#include "Export.h"
#include "OpenListFile.h"
#include "ProcessMemory.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace quarvin;

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench_export LIST.kv OUT.txt [RUNS]\n");
        return 2;
    }
    const int runs = argc > 3 ? std::max(1, atoi(argv[3])) : 5;
    OpenedCatalogue cat = openListFile(QString::fromLocal8Bit(argv[1]));
    if (cat.status != OpenStatus::Ok)
        return 1;
    const QString out = QString::fromLocal8Bit(argv[2]);
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        FileSink sink(out);
        writeExportLines(cat.tree->root(), sink);
        sink.finish();
        times.push_back(t.nsecsElapsed() / 1e6);
    }
    std::sort(times.begin(), times.end());
    const size_t records = cat.tree->recordCount();
    const double ms = times[times.size() / 2];
    std::printf("records\t%zu\nexport_ms\t%.1f\nexport_ns_per_record\t%.1f\nexport_bytes\t%lld\n", records, ms,
                ms * 1e6 / double(records), (long long)QFileInfo(out).size());
    ProcessMemory::now().print("export", records);
    return 0;
}
