/*
 * Collects the print lines of a folder's entries and lays them out on a PrintCanvas.
 * collectPrintLines walks the entries depth first with an explicit stack of child spans, each
 * carrying its path prefix. printLines decodes each line, splits any line that is too wide, and
 * starts new pages.
 */
#include "Printing.h"

#include "CodePage.h"

#include <vector>

namespace quarvin {

QList<QByteArray> collectPrintLines(std::span<FileRecord *const> records, QByteArrayView prefix)
{
    QList<QByteArray> lines;
    struct Frame {
        std::span<FileRecord *const> list;
        size_t next;
        QByteArray prefix;
    };
    std::vector<Frame> stack{{records, 0, prefix.toByteArray()}};
    while (!stack.empty()) {
        Frame &top = stack.back();
        if (top.next >= top.list.size()) {
            stack.pop_back();
            continue;
        }
        const FileRecord *r = top.list[top.next++];
        const QByteArrayView name = r->name();
        if (r->kind() == 'D') {
            // For example, prefix "A" and folder "B" give "A\B". An empty prefix gives just "B".
            QByteArray inner = top.prefix.isEmpty() ? name.toByteArray() : top.prefix + '\\' + name.toByteArray();
            stack.push_back({r->children(), 0, std::move(inner)});
            continue;
        }
        QByteArray line;
        // Only the damaged star is printed here; a struck-out entry gets no star.
        if (r->isDamaged())
            line += '*';
        if (!top.prefix.isEmpty())
            line += top.prefix + '\\';
        line += name;
        lines << line;
    }
    return lines;
}

void printLines(PrintCanvas &canvas, const QList<QByteArray> &lines)
{
    canvas.setFontName(QStringLiteral("Times New Roman"));
    const int x = 100;
    int y = 100;
    // The usable width leaves 100 pixels on each side, matching x = 100.
    const int usable = canvas.pageWidth() - 200;
    for (const QByteArray &bytes : lines) {
        const QString text = decodeCatalogueText(bytes);
        if (canvas.textWidth(text) <= usable) {
            canvas.drawText(x, y, text);
            y += canvas.textHeight(text);
        } else {
            // Cut 2, 4, 6 ... characters off the end until the head fits;
            // at worst the head is empty and the whole line is the tail.
            qsizetype k = 2;
            // For example, with a 20-character text whose first 16 characters fit, k goes 2, 4 and
            // stops at 4. If nothing fits, k passes the size and is capped at 743.
            while (k < text.size() && canvas.textWidth(text.left(text.size() - k)) > usable)
                k += 2;
            k = std::min(k, text.size());
            const QString head = text.left(text.size() - k);
            const QString tail = text.right(k);
            canvas.drawText(x, y, head);
            y += canvas.textHeight(head);
            canvas.drawText(x, y, tail);
            y += canvas.textHeight(tail);
        }
        // The page check runs once per line, after both halves of a split line are drawn.
        if (y > canvas.pageHeight() - 200) {
            canvas.newPage();
            y = 100;
        }
    }
}

}  // namespace quarvin
