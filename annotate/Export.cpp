/*
 * Writes the text export. ExportFile gathers writes in a 1 MiB buffer and sends them either to a
 * QSaveFile or, for a path that is not a regular file, straight to a QFile. Its calls run in the
 * order: construct, any number of write calls, then finish. Destroying it without finish cancels
 * the save file. writeExportLines walks the tree with an explicit stack instead of recursion and
 * sends its lines to any OutputSink.
 */
#include "Export.h"

#include <QFileInfo>

#include <cstring>
#include <string>
#include <vector>

namespace quarvin {

ExportFile::ExportFile(const QString &path) : file_(path), direct_(path), buffer_(1 << 20)
{
    const QFileInfo target(path);
    // A path that exists but is not a regular file is opened directly. Anything else, including a
    // path that does not exist yet, goes through the save file.
    out_ = target.exists() && !target.isFile() ? static_cast<QFileDevice *>(&direct_) : &file_;
    if (!out_->open(QIODevice::WriteOnly))
        throw StreamError("cannot create " + path.toStdString() + ": " + out_->errorString().toStdString());
}

ExportFile::~ExportFile()
{
    // After a successful commit the save file is closed, so only an unfinished export is cancelled
    // here.
    if (file_.isOpen())
        file_.cancelWriting();
}

void ExportFile::flushBuffer()
{
    // A short write throws before used_ is reset, so the buffered bytes are not counted as
    // written.
    if (used_ > 0 && out_->write(buffer_.data(), qint64(used_)) != qint64(used_))
        throw StreamError("cannot write " + out_->fileName().toStdString() + ": " + out_->errorString().toStdString());
    used_ = 0;
}

void ExportFile::write(const void *data, size_t n)
{
    if (used_ + n > buffer_.size())
        flushBuffer();
    // A block larger than the whole buffer, such as 2 MiB, is written straight after the flush,
    // which keeps the bytes in order.
    if (n > buffer_.size()) {
        if (out_->write(static_cast<const char *>(data), qint64(n)) != qint64(n))
            throw StreamError("cannot write " + out_->fileName().toStdString() + ": "
                              + out_->errorString().toStdString());
        return;
    }
    std::memcpy(buffer_.data() + used_, data, n);
    used_ += n;
}

void ExportFile::finish()
{
    flushBuffer();
    // Only the save file is committed into place. The direct device is just flushed and closed.
    const bool done = out_ == &file_ ? file_.commit() : direct_.flush();
    if (out_ == &direct_)
        direct_.close();
    if (!done)
        throw StreamError("cannot write " + out_->fileName().toStdString() + ": " + out_->errorString().toStdString());
}

QString exportBaseName(const QString &fileName)
{
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? fileName : fileName.left(dot);
}

QString exportFileName(const QString &chosen)
{
    // Only the last path component is checked for a dot, so "dir.v/list" becomes "dir.v/list.txt".
    // Without a '/', lastIndexOf gives -1 and mid(0) keeps the whole name.
    const QString name = chosen.mid(chosen.lastIndexOf(QLatin1Char('/')) + 1);
    return name.contains(QLatin1Char('.')) ? chosen : chosen + QLatin1String(".txt");
}

bool writeExportLines(const FileRecord *root, OutputSink &out, const WriteHooks &hooks)
{
    // `path` holds the folder path of the frame on top (its first
    // `pathLength` bytes); a subfolder's frame extends it.
    struct Frame {
        const FileRecord *folder;
        size_t next;
        size_t pathLength;
    };
    // lastExportFolder starts empty, so files directly under the root get no empty line before
    // them when they come first.
    std::string path, lastExportFolder, line;
    std::vector<Frame> stack{{root, 0, 0}};
    while (!stack.empty()) {
        Frame &top = stack.back();
        const auto kids = top.folder->children();
        if (top.next >= kids.size()) {
            stack.pop_back();
            continue;
        }
        const FileRecord *child = kids[top.next++];
        if (hooks.progressStep)
            hooks.progressStep(hooks.context);
        // Progress is stepped and the cancel flag read for each child before its line is written,
        // so a cancel never leaves half a line.
        if (hooks.cancelFlag && *hooks.cancelFlag)
            return false;
        // Truncating to the frame's length undoes the name that a sibling folder appended.
        path.resize(top.pathLength);
        const QByteArrayView name = child->name();
        if (child->kind() == 'D') {
            if (!path.empty())
                path += '\\';
            path.append(name.data(), size_t(name.size()));
            stack.push_back({child, 0, path.size()});
            continue;
        }
        // The folder is compared per file. Coming back to a parent folder after its subfolders
        // also starts a new block.
        if (path != lastExportFolder) {
            out.write("\r\n", 2);
            lastExportFolder = path;
        }
        line.clear();
        if (child->isStruckOut())
            line += '*';
        if (child->isDamaged())
            line += '*';
        if (!path.empty()) {
            line += path;
            line += '\\';
        }
        line.append(name.data(), size_t(name.size()));
        line += "\r\n";
        out.write(line.data(), line.size());
    }
    return true;
}

}  // namespace quarvin
