// Printing the folder shown: one line per file entry in it and below it,
// its path relative to the folder, a star for a damaged entry; laid out on
// a printer canvas in device pixels.
#pragma once

#include "FileRecord.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <span>

namespace quarvin {

// What printing needs of a printer: measuring and drawing text in device
// pixels, the page size, and pages. The viewer's canvas is a QPainter on a
// QPrinter; tests record the calls.
class PrintCanvas {
public:
    virtual ~PrintCanvas() = default;
    virtual void setFontName(const QString &name) = 0;
    virtual int textWidth(const QString &text) = 0;
    virtual int textHeight(const QString &text) = 0;
    // Draws `text` with its top-left corner at (x, y).
    virtual void drawText(int x, int y, const QString &text) = 0;
    virtual int pageWidth() = 0;
    virtual int pageHeight() = 0;
    virtual void newPage() = 0;
};

// The print lines of `records` (the folder's entries, in row order) and
// everything below them, depth first in the stored order, as stored bytes.
QList<QByteArray> collectPrintLines(std::span<FileRecord *const> records, QByteArrayView prefix = {});

// Lays the lines out: x 100, first y 100, a line wider than the page width
// less 200 split into a head that fits (its last 2, 4, 6 ... characters cut)
// and the rest on the next line, a new page once y passes the page height
// less 200. Draws on a canvas whose document has begun.
void printLines(PrintCanvas &canvas, const QList<QByteArray> &lines);

}  // namespace quarvin
