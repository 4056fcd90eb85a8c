/*
 * Saves a catalogue back into its list file. DescriptorSink buffers the stream and writes it
 * through a descriptor it does not own. ListFileSave runs the steps in this order: the constructor
 * takes the lock, refusal() checks and records the list file's state, write() fills a working
 * file, and pack() replaces the list file. saveListFile runs those steps without a window and
 * turns refusals and exceptions into a SaveOutcome. The two text functions turn refusals and
 * errors into the user's words.
 */
#include "Saving.h"

#include "Container.h"
#include "OwnTexts.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace quarvin {

namespace {

// Writes through a descriptor the caller keeps; never opens anything.
class DescriptorSink : public OutputSink {
public:
    explicit DescriptorSink(int fd) : fd_(fd), buffer_(1 << 20) {}
    void write(const void *data, size_t n) override
    {
        if (used_ + n > buffer_.size())
            flush();
        // As in the export file, a block larger than the buffer is written straight after a flush.
        if (n > buffer_.size()) {
            writeRaw(static_cast<const char *>(data), n);
            return;
        }
        std::memcpy(buffer_.data() + used_, data, n);
        used_ += n;
    }
    void flush()
    {
        writeRaw(buffer_.data(), used_);
        used_ = 0;
    }

private:
    void writeRaw(const char *p, size_t n)
    {
        // The loop resumes after partial writes and retries writes interrupted by a signal
        // (EINTR). Any other error throws with the system's message.
        while (n > 0) {
            const ssize_t w = ::write(fd_, p, n);
            if (w < 0) {
                if (errno == EINTR)
                    continue;
                throw StreamError(std::string("cannot write the working file: ") + std::strerror(errno));
            }
            p += w;
            n -= size_t(w);
        }
    }
    int fd_;
    std::vector<char> buffer_;
    size_t used_ = 0;
};

}  // namespace

QString saveRefusalText(SaveRefusal why, const QString &tag)
{
    switch (why) {
    // No refusal gives an empty string.
    case SaveRefusal::None:
        break;
    case SaveRefusal::ReadOnly:
        return ownText(OwnText::ReadOnly, tag);
    case SaveRefusal::HardLinks:
        return ownText(OwnText::HardLinks, tag);
    case SaveRefusal::ChangedOnDisk:
        return ownText(OwnText::ChangedOnDisk, tag);
    case SaveRefusal::Missing:
        return ownText(OwnText::LinkLeadsNowhere, tag);
    case SaveRefusal::NoSpace:
        return ownText(OwnText::NoSpace, tag);
    }
    return QString();
}

QString saveFailureText(const std::exception &e, const QString &tag)
{
    const auto *refused = dynamic_cast<const SaveRefusedError *>(&e);
    // An exception that is not a refusal is shown as its what() text, decoded in the local 8-bit
    // encoding.
    if (!refused)
        return QString::fromLocal8Bit(e.what());
    const QString text = saveRefusalText(refused->refusal, tag);
    if (refused->refusal == SaveRefusal::NoSpace)
        return text.arg((refused->bytesNeeded + (1 << 20) - 1) >> 20);
    return text;
}

bool writeWorkingFile(int fd, QByteArrayView headerText, FileRecord *root, const WriteHooks &hooks)
{
    // Truncating and rewinding means a descriptor that already holds a stream is rewritten from
    // the start.
    if (::ftruncate(fd, 0) != 0 || ::lseek(fd, 0, SEEK_SET) != 0)
        throw StreamError(std::string("cannot write the working file: ") + std::strerror(errno));
    DescriptorSink sink(fd);
    const QByteArray head = headerBlockBytes(headerText);
    sink.write(head.constData(), size_t(head.size()));
    // On cancel the buffered rest is not flushed. The working file is left incomplete and not
    // packed.
    if (!writeRecordTree(root, sink, hooks))
        return false;
    sink.flush();
    return true;
}

ListFileSave::ListFileSave(const QString &listPath) : listPath_(listPath), lock_(listPath)
{
}

ListFileSave::~ListFileSave() = default;

SaveRefusal ListFileSave::refusal(const ListFileState &readAs)
{
    // This state is what pack() compares against later.
    checked_ = listFileState(listPath_);
    wasChecked_ = true;
    const SaveRefusal now = replaceRefusalFor(listPath_);
    // ReadOnly and Missing win over ChangedOnDisk. Any other refusal, or none, is returned only
    // when the file has not changed.
    if (now == SaveRefusal::ReadOnly || now == SaveRefusal::Missing)
        return now;
    // When readAs does not exist, no comparison is made.
    if (readAs.exists && !(checked_ == readAs))
        return SaveRefusal::ChangedOnDisk;
    return now;
}

bool ListFileSave::write(QByteArrayView headerText, FileRecord *root, const WriteHooks &hooks)
{
    working_ = std::make_unique<WorkingFile>(listPath_);
    // The stream's size is known from the tree: a disk without room for it
    // refuses at once, before anything is written.
    const RecordCounts counts = countBelow(*root);
    // The 1 counts the root record itself.
    const uint64_t size = catalogueStreamSize(1 + counts.folders + counts.files);
    if (!working_->reserve(size))
        throw SaveRefusedError(SaveRefusal::NoSpace, "not enough free disk space for the working file", size);
    return writeWorkingFile(working_->descriptor(), headerText, root, hooks);
}

QString ListFileSave::workingPath() const
{
    return working_ ? working_->path() : QString();
}

void ListFileSave::pack()
{
    // pack() before write() throws, because there is nothing to pack.
    if (!working_)
        throw ContainerWriteError("nothing was written");
    // Writers that take the lock wait for this save; any other program that
    // replaced the list file while the catalogue was written is not
    // overwritten.
    if (wasChecked_ && !(listFileState(listPath_) == checked_))
        throw SaveRefusedError(SaveRefusal::ChangedOnDisk, ownText(OwnText::ChangedOnDisk, QStringLiteral("eng")).toStdString());
    repackListFile(working_->descriptor(), listPath_, workingFileName(listPath_));
}

SaveOutcome saveListFile(const QString &listPath, QByteArrayView headerText, FileRecord *root,
                         const WriteHooks &hooks)
{
    SaveOutcome outcome;
    try {
        ListFileSave save(listPath);
        // The file is compared with how it was when this process first locked it.
        outcome.refusal = save.refusal(save.stateWhenLocked());
        if (outcome.refusal != SaveRefusal::None) {
            outcome.detail = saveRefusalText(outcome.refusal, QStringLiteral("eng"));
            return outcome;
        }
        if (!save.write(headerText, root, hooks)) {
            outcome.status = SaveOutcome::Cancelled;
            return outcome;
        }
        save.pack();
        outcome.status = SaveOutcome::Saved;
    } catch (const SaveRefusedError &e) {
        // A refusal keeps its kind in the outcome. Other exceptions leave the refusal None with
        // status Failed.
        outcome.refusal = e.refusal;
        outcome.detail = saveFailureText(e, QStringLiteral("eng"));
    } catch (const std::exception &e) {
        outcome.detail = saveFailureText(e, QStringLiteral("eng"));
    }
    return outcome;
}

}  // namespace quarvin
