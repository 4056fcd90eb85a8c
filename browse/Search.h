// Search by mask without widgets: every record below the root whose name
// holds the mask, ignoring case, with its path; folders first.
#pragma once

#include "FileRecord.h"

#include <QByteArray>
#include <QByteArrayView>

#include <cstdint>
#include <vector>

namespace quarvin {

struct SearchResults {
    // The records found, in row order. A result's path (the base, then a
    // backslash and a name for each folder from the root's child down to
    // the entry) follows from its parents, so it is made when asked for:
    // storing every path would cost the sum of their lengths, which a deep
    // catalogue makes quadratic.
    std::vector<FileRecord *> records;
    // records[i]->kind(), taken beside each record as it is found, so that
    // putting the folders first need not go to the records again.
    std::vector<char> kinds;
    QByteArray base;  // the root's name without one final backslash
    // How the last search went: whether it scanned the packed names, and
    // how many child-list entries it went through one by one (those of
    // records whose subtree holds a reordered child list, or every entry
    // when it could not scan). All other results came from the scan in
    // stream order.
    struct Way {
        bool scannedNames = false;
        size_t entriesFollowed = 0;
    } way;
};

// The mask as the search uses it: the first '*' is removed; every other
// character, '*' and '?' included, is matched literally.
QByteArray searchMaskBytes(QByteArrayView mask);

// Appends every descendant of `record` whose name contains `mask` (both
// upper-cased by the code page; an empty mask matches nothing), in pre-order
// along the current child lists, and tells in `out.way` how it went.
void searchRecords(FileRecord *record, QByteArrayView mask, SearchResults &out);

// The whole search of a catalogue: base from the root's name, the mask's
// first '*' removed, the walk, then folders first (the same exchange order
// as a listing).
void searchCatalogue(FileRecord *root, QByteArrayView mask, SearchResults &out);

// The full path of result `i`, and its caption: the path below the base,
// without the backslash after it.
QByteArray resultPath(const SearchResults &results, size_t i);
QByteArray resultCaption(const SearchResults &results, size_t i);

}  // namespace quarvin
