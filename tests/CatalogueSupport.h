// Catalogues built in memory for the core suites, and a folder made
// read-only for the save tests.
#pragma once

#include "RecordBuilder.h"
#include "TestSupport.h"

#include <QFile>

#include <memory>
#include <unistd.h>

namespace testsupport {

// A catalogue read back from the stream of `root`, kept alive with its records.
struct Catalogue {
    std::unique_ptr<quarvin::RecordTree> tree;
    QByteArray header;
    quarvin::FileRecord *root() { return tree->root(); }
};

inline Catalogue loadCatalogue(const quarvin::RecordNode &root)
{
    auto buffer = quarvin::StreamBuffer::fromBytes(quarvin::catalogueStream("h", root));
    quarvin::InputStream in(buffer);
    Catalogue c;
    c.header = quarvin::readHeaderBlock(in);
    c.tree = quarvin::readRecordTree(in);
    return c;
}

// Makes a folder refuse new entries: by its permissions, or, since those
// do not bind root, by the immutable attribute. False when neither works.
inline bool makeReadOnly(const QString &dir)
{
    if (geteuid() != 0)
        return QFile::setPermissions(dir, QFile::ReadOwner | QFile::ExeOwner);
    return run("chattr", {"+i", dir}).exitCode == 0 && !QFile(dir + "/probe").open(QIODevice::WriteOnly);
}

inline void undoReadOnly(const QString &dir)
{
    if (geteuid() != 0)
        QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    else
        run("chattr", {"-i", dir});
}

}  // namespace testsupport
