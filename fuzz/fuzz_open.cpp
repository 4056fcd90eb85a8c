// Fuzz target: a list file of arbitrary bytes, opened as the viewer opens
// one (the ZIP container, the unpacked file, the stream), then put through
// the same actions as a read catalogue.
#include "Container.h"
#include "FuzzActions.h"
#include "OpenListFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace quarvin;
    static QTemporaryDir dir;
    const QString list = dir.path() + QStringLiteral("/input.kv");
    {
        QFile f(list);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        f.write(reinterpret_cast<const char *>(data), qint64(size));
    }
    OpenedCatalogue cat = openListFile(list);
    if (cat.status == OpenStatus::Ok)
        fuzz::exercise(*cat.tree, cat.headerText);
    // Nothing may be left beside the list file but the list file itself
    // (an empty unpacked file is kept by design: remove it for the next run).
    for (const QString &name : QDir(dir.path()).entryList(QDir::Files | QDir::Hidden))
        if (name != QLatin1String("input.kv"))
            QFile::remove(dir.path() + QLatin1Char('/') + name);
    return 0;
}
