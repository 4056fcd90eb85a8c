// Times opening and saving one list file inside the process: the open
// (unpacking to the unpacked file while the header and the record tree are
// read from the pieces, as the window opens), then write (the working file)
// and pack (the new container). Prints one line per stage and the peak
// memory per record.
#include "Container.h"
#include "OpenListFile.h"
#include "ProcessMemory.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>

#include <cstdio>
#include <sys/resource.h>

using namespace quarvin;

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_open_save LIST.kv [--save OUT.kv]\n");
        return 2;
    }
    const QString list = QString::fromLocal8Bit(argv[1]);
    const QString saveTo = argc > 3 ? QString::fromLocal8Bit(argv[3]) : QString();
    QElapsedTimer t;
    t.start();
    OpenedCatalogue cat = openListFile(list);
    const double openMs = t.nsecsElapsed() / 1e6;
    if (cat.status != OpenStatus::Ok)
        return 1;
    const size_t records = cat.tree->recordCount();
    std::printf("records\t%zu\nopen_ms\t%.1f\nread_while_unpacking\t%d\n", records, openMs,
                int(cat.readWhileUnpacking));
    ProcessMemory::now().print("open", records);
    std::printf("compact_bytes_per_record\t%.1f\n", double(cat.tree->compactBytes()) / double(records));
    if (!saveTo.isEmpty()) {
        const QString working = saveTo + QLatin1String(".work");
        t.restart();
        {
            FileSink sink(working);
            const QByteArray head = headerBlockBytes(cat.headerText);
            sink.write(head.constData(), size_t(head.size()));
            writeRecordTree(cat.tree->root(), sink);
            sink.finish();
        }
        const double writeMs = t.nsecsElapsed() / 1e6;
        t.restart();
        repackListFile(working, saveTo);
        const double packMs = t.nsecsElapsed() / 1e6;
        QFile::remove(working);
        std::printf("write_ms\t%.1f\npack_ms\t%.1f\nsave_ms\t%.1f\n", writeMs, packMs, writeMs + packMs);
    }
    struct rusage ru {};
    getrusage(RUSAGE_SELF, &ru);
    std::printf("peak_kb\t%ld\nbytes_per_record\t%.0f\n", ru.ru_maxrss, ru.ru_maxrss * 1024.0 / double(records));
    return 0;
}
