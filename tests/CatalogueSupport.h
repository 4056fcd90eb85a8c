// Catalogues built in memory for the core suites, and a folder made
// read-only for the save tests.
#pragma once

#include "RecordBuilder.h"
#include "TestSupport.h"

#include <QFile>

#include <csignal>
#include <memory>
#include <optional>
#include <sys/resource.h>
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

// A stream whose records form one chain of `depth` nested folders named
// "d0", "d1", ... (the first named `topName` when given).
inline QByteArray chainStream(int depth, const QByteArray &topName = QByteArray())
{
    QByteArray bytes = quarvin::headerBlockBytes("deep");
    bytes.reserve(quarvin::kHeaderSize + qsizetype(depth) * quarvin::kRecordSize);
    quarvin::RecordFields f;
    f.kind = 'D';
    for (int i = 0; i < depth; ++i) {
        f.name = i == 0 && !topName.isEmpty() ? topName : "d" + QByteArray::number(i);
        f.lastChildIndex = i + 1 < depth ? 0 : -1;
        bytes += quarvin::recordBlock(f);
    }
    return bytes;
}

// The tree of a stream (which must read).
inline std::unique_ptr<quarvin::RecordTree> readTree(const QByteArray &stream)
{
    auto buffer = quarvin::StreamBuffer::fromBytes(stream);
    quarvin::InputStream in(buffer);
    quarvin::readHeaderBlock(in);
    return quarvin::readRecordTree(in);
}

// Write hooks that count the progress steps and raise the cancel flag at
// step `at`.
struct CancelAtStep {
    int at;
    int steps = 0;
    std::atomic<bool> cancel{false};
    quarvin::WriteHooks hooks()
    {
        quarvin::WriteHooks h;
        h.context = this;
        h.cancelFlag = &cancel;
        h.progressStep = [](void *c) {
            auto *k = static_cast<CancelAtStep *>(c);
            k->cancel = ++k->steps == k->at;
        };
        return h;
    }
};

// Lowers the file-size limit for a while: writes beyond it fail with EFBIG.
struct FileSizeLimit {
    rlimit old{};
    explicit FileSizeLimit(rlim_t bytes)
    {
        std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &old);
        rlimit now = old;
        now.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &now);
    }
    ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &old); }
};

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
