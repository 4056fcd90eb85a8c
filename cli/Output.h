// kvtool's standard output: terminal-safe texts, lines of TAB-separated
// fields, and the check that everything written really arrived.
#pragma once

#include "FileRecord.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace quarvin::cli {

// True when standard output is a terminal.
bool stdoutIsTerminal();

// On a terminal, every control character (C0, DEL, C1) becomes '?', as ls
// shows them, so that names and comments cannot move the cursor, retitle or
// recolour the terminal. Piped or redirected output keeps the exact text.
QString shownText(const QString &text);

// Writes the fields, each made terminal-safe, joined by TABs, and a newline.
void printFields(const QStringList &fields);
// Writes one text line, made terminal-safe.
void printLine(const QString &line);

// Flushes standard output; when anything written to it was lost (disk full,
// closed descriptor, I/O error) reports it on stderr and returns false.
bool finishStandardOutput();

// Where an OUT argument of "-" writes: standard output, unbuffered by stdio
// (the sink buffers itself); throws StreamError when a write fails.
class StdoutSink : public OutputSink {
public:
    ~StdoutSink() override;
    void write(const void *data, size_t n) override;
    void finish();

private:
    void flushBuffer();
    QByteArray buffer_;
};

// Reports "kvtool: COMMAND: MESSAGE" on stderr.
void complain(const char *command, const QString &message);

}  // namespace quarvin::cli
