#include "Saving.h"

#include "Container.h"

#include <QFile>

namespace quarvin {

bool writeWorkingFile(const QString &workingPath, QByteArrayView headerText, FileRecord *root,
                      const WriteHooks &hooks)
{
    FileSink sink(workingPath);
    const QByteArray head = headerBlockBytes(headerText);
    sink.write(head.constData(), size_t(head.size()));
    if (!writeRecordTree(root, sink, hooks))
        return false;
    sink.finish();
    return true;
}

SaveOutcome saveListFile(const QString &listPath, QByteArrayView headerText, FileRecord *root,
                         const WriteHooks &hooks)
{
    SaveOutcome outcome;
    QString working;
    try {
        working = createWorkingFile(listPath);
        if (!writeWorkingFile(working, headerText, root, hooks)) {
            QFile::remove(working);
            outcome.status = SaveOutcome::Cancelled;
            return outcome;
        }
        repackListFile(working, listPath, workingFileName(listPath));
        outcome.status = SaveOutcome::Saved;
    } catch (const std::exception &e) {
        outcome.status = SaveOutcome::Failed;
        outcome.detail = QString::fromLocal8Bit(e.what());
    }
    if (!working.isEmpty())
        QFile::remove(working);
    return outcome;
}

}  // namespace quarvin
