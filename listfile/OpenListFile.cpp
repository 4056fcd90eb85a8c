/*
 * Opens a list file in one call: unpackListFile extracts the member while feeding its bytes to a
 * StreamTreeReader, then the reader builds the record tree over the mapped unpacked bytes. Each
 * failure becomes an OpenStatus, with the library's message kept in detail.
 */
#include "OpenListFile.h"

#include "Container.h"

#include <QFile>

namespace quarvin {

void removeUnpackedFile(const QString &unpackedPath)
{
    QFile::remove(unpackedPath);
}

OpenedCatalogue openListFile(const QString &listPath)
{
    OpenedCatalogue result;
    QString unpacked;
    UnpackMethod method = UnpackMethod::None;
    StreamTreeReader reader;
    std::shared_ptr<StreamBuffer> mapped;
    try {
        unpacked = unpackListFile(listPath, &method, nullptr, &reader, &mapped);
    } catch (const ContainerOpenError &e) {
        result.status = OpenStatus::NotAnArchive;
        result.detail = QString::fromLocal8Bit(e.what());
        return result;
    } catch (const StreamError &e) {
        result.status = OpenStatus::CannotReadUnpacked;
        result.detail = QString::fromLocal8Bit(e.what());
        return result;
    }
    // An empty path, with no exception, means the container refused or extraction failed.
    if (unpacked.isEmpty()) {
        result.status = OpenStatus::UnpackFailed;
        return result;
    }
    result.unpackedPath = unpacked;
    result.readWhileUnpacking = true;
    // An empty unpacked file is reported without calling finish.
    if (mapped->size() == 0) {
        result.status = OpenStatus::EmptyFile;
    } else {
        try {
            result.tree = reader.finish(mapped);
            result.headerText = reader.headerText();
        } catch (const StreamError &e) {
            result.status = OpenStatus::Damaged;
            result.detail = QString::fromLocal8Bit(e.what());
        }
    }
    result.unpackMethod = method;
    // EmptyFile keeps the unpacked file on disk; the tree, when there is one, lives in the private
    // mapping.
    if (result.status == OpenStatus::Ok || result.status == OpenStatus::Damaged)
        removeUnpackedFile(unpacked);
    return result;
}

}  // namespace quarvin
