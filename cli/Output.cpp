/*
 * Puts kvtool's text on standard output and standard error. printFields and printLine go through
 * stdio and replace control characters when standard output is a terminal. StdoutSink keeps its
 * own buffer and writes it with write(2), flushing stdio first so that both kinds of output keep
 * their order. finishStandardOutput uses stdio's flush result and error flag to tell whether
 * anything written was lost, and complain writes the prefixed messages to stderr.
 */
#include "Output.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace quarvin::cli {

bool stdoutIsTerminal()
{
    // Asked once per process and then cached.
    static const bool terminal = ::isatty(STDOUT_FILENO) == 1;
    return terminal;
}

namespace {

QString withoutControls(const QString &text)
{
    QString shown = text;
    for (QChar &c : shown) {
        const char16_t u = c.unicode();
        // Each UTF-16 unit is checked on its own; surrogate halves lie above these ranges and pass
        // unchanged.
        if (u < 0x20 || u == 0x7F || (u >= 0x80 && u < 0xA0))
            c = QLatin1Char('?');
    }
    return shown;
}

}  // namespace

QString shownText(const QString &text)
{
    return stdoutIsTerminal() ? withoutControls(text) : text;
}

void printFields(const QStringList &fields)
{
    QString line;
    for (qsizetype i = 0; i < fields.size(); ++i) {
        if (i)
            line += QLatin1Char('\t');
        line += shownText(fields[i]);
    }
    line += QLatin1Char('\n');
    const QByteArray bytes = line.toUtf8();
    // The result of fwrite is not checked here; a failed write sets stdout's error flag, which
    // finishStandardOutput reads.
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
}

void printLine(const QString &line)
{
    printFields({line});
}

bool finishStandardOutput()
{
    // Told once, however often asked.
    static bool reported = false;
    if (reported)
        return false;
    // errno is cleared so that an earlier failed write, seen only through ferror, is reported as
    // "write error" rather than with a stale errno.
    errno = 0;
    const bool flushed = std::fflush(stdout) == 0;
    const int flushError = errno;
    if (flushed && !std::ferror(stdout))
        return true;
    std::fprintf(stderr, "kvtool: cannot write to standard output: %s\n",
                 flushError ? std::strerror(flushError) : "write error");
    // Later calls return false at once without printing again.
    reported = true;
    return false;
}

StdoutSink::~StdoutSink() = default;

void StdoutSink::write(const void *data, size_t n)
{
    buffer_.append(static_cast<const char *>(data), qsizetype(n));
    if (buffer_.size() >= (1 << 20))
        flushBuffer();
}

void StdoutSink::flushBuffer()
{
    // Whatever stdio still holds goes first.
    if (std::fflush(stdout) != 0)
        throw StreamError(std::string("standard output: ") + std::strerror(errno));
    const char *p = buffer_.constData();
    size_t left = size_t(buffer_.size());
    while (left > 0) {
        const ssize_t n = ::write(STDOUT_FILENO, p, left);
        if (n < 0 && errno == EINTR)
            continue;
        // A write that takes no bytes is reported as EIO.
        if (n <= 0)
            throw StreamError(std::string("standard output: ") + std::strerror(n < 0 ? errno : EIO));
        p += n;
        left -= size_t(n);
    }
    // Cleared only after every byte is written; if a write throws, the buffer keeps its data.
    buffer_.clear();
}

void StdoutSink::finish()
{
    flushBuffer();
}

void complain(const char *command, const QString &raw)
{
    // Messages name paths and entries: safe on a terminal too.
    static const bool terminal = ::isatty(STDERR_FILENO) == 1;
    // stderr is checked on its own, since standard output may be redirected while stderr stays on
    // the terminal.
    const QString message = terminal ? withoutControls(raw) : raw;
    if (command && *command)
        std::fprintf(stderr, "kvtool: %s: %s\n", command, message.toLocal8Bit().constData());
    else
        std::fprintf(stderr, "kvtool: %s\n", message.toLocal8Bit().constData());
}

}  // namespace quarvin::cli
