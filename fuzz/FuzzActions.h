// What both fuzz targets do with a catalogue that was read.
#pragma once

#include "Export.h"
#include "Listing.h"
#include "Marks.h"
#include "Printing.h"
#include "Search.h"

namespace quarvin::fuzz {

// Counts the bytes written and discards them, so the export runs without any output.
class NullSink : public OutputSink {
public:
    void write(const void *, size_t n) override { bytes += n; }
    size_t bytes = 0;
};

// Lists the root as the viewer does, reads every cell, builds the print lines, and then marks and
// clears the first row. It then searches for "a", resolves up to 64 result paths, exports,
// serializes the header and tree into memory, and counts the records.
inline void exercise(RecordTree &tree, const QByteArray &header)
{
    FileRecord *root = tree.root();
    bool parentRow = false;
    const QByteArray mask = root->name().toByteArray() + '*';
    if (const auto rows = listFolder(mask, root, root, &parentRow)) {
        for (FileRecord *r : *rows) {
            for (int c = 0; c < ColumnCount; ++c)
                (void)cellText(*r, c);
        }
        (void)collectPrintLines(*rows);
        if (!rows->empty()) {
            FileRecord *first = (*rows)[0];
            (void)displayPathOf(maskPathOf(first));
            // Both calls act on the same first row, so marking and clearing are both run.
            applyMarkAction(first, MarkAction::Needed);
            applyMarkAction(first, MarkAction::Clear);
        }
    }
    SearchResults results;
    searchCatalogue(root, "a", results);
    // Stops after 64 paths, however many results were found.
    for (size_t i = 0; i < results.records.size() && i < 64; ++i)
        (void)resultPath(results, i);
    NullSink exported;
    writeExportLines(root, exported);
    ByteArraySink written;
    const QByteArray head = headerBlockBytes(header);
    written.write(head.constData(), size_t(head.size()));
    writeRecordTree(root, written);
    (void)countBelow(*root);
}

}  // namespace quarvin::fuzz
