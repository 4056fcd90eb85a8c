// Times the text export of one list file inside the process: the export
// step alone (walk and write) on the opened catalogue, into OUT. Prints
// "name<TAB>value" lines: the median time, and the processor time (user and
// system) per record averaged over the runs, which unlike the time does not
// include waiting for the disk or for a busy machine.
#include "Export.h"
#include "OpenListFile.h"
#include "ProcessMemory.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstdio>
#include <vector>

#include <sys/resource.h>

using namespace quarvin;

namespace {
double processorSeconds()
{
    rusage r{};
    getrusage(RUSAGE_SELF, &r);
    auto seconds = [](const timeval &t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(r.ru_utime) + seconds(r.ru_stime);
}
}  // namespace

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
    double cpu = 0;
    for (int i = 0; i < runs; ++i) {
        // Every run writes a new file, as an export to a new name does: the
        // previous run's file is removed first, untimed, since truncating or
        // removing a file waits for the pages the kernel is writing back.
        QFile::remove(out);
        const double cpuBefore = processorSeconds();
        QElapsedTimer t;
        t.start();
        FileSink sink(out);
        writeExportLines(cat.tree->root(), sink);
        sink.finish();
        times.push_back(t.nsecsElapsed() / 1e6);
        cpu += processorSeconds() - cpuBefore;
    }
    std::sort(times.begin(), times.end());
    const size_t records = cat.tree->recordCount();
    const double ms = times[times.size() / 2];
    std::printf("records\t%zu\nexport_ms\t%.1f\nexport_ns_per_record\t%.1f\nexport_cpu_ns_per_record\t%.1f\n"
                "export_bytes\t%lld\n",
                records, ms, ms * 1e6 / double(records), cpu * 1e9 / runs / double(records),
                (long long)QFileInfo(out).size());
    ProcessMemory::now().print("export", records);
    return 0;
}
