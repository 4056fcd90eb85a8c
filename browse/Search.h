// Search by mask without widgets: every record below the root whose name
// holds the mask, ignoring case, with its path; folders first.
#pragma once

#include "FileRecord.h"

#include <QByteArray>
#include <QByteArrayView>

#include <cstdint>
#include <vector>

namespace quarvin {

// The full paths of the results, packed into one buffer: no allocation per
// result. Entry i is the path of result i.
class ResultPaths {
public:
    void clear()
    {
        bytes_.clear();
        spans_.clear();
    }
    size_t size() const { return spans_.size(); }
    QByteArrayView at(size_t i) const
    {
        return QByteArrayView(bytes_.constData() + spans_[i].offset, qsizetype(spans_[i].length));
    }
    void append(QByteArrayView path)
    {
        spans_.push_back({uint64_t(bytes_.size()), uint32_t(path.size())});
        bytes_.append(path);
    }
    void swap(size_t i, size_t j) { std::swap(spans_[i], spans_[j]); }

private:
    struct Span {
        uint64_t offset;
        uint32_t length;
    };
    QByteArray bytes_;
    std::vector<Span> spans_;
};

struct SearchResults {
    std::vector<FileRecord *> records;
    ResultPaths paths;
    QByteArray base;  // the root's name without one final backslash
};

// The mask as the search uses it: the first '*' is removed; every other
// character, '*' and '?' included, is matched literally.
QByteArray searchMaskBytes(QByteArrayView mask);

// Appends every descendant of `record` whose name contains `mask` (both
// upper-cased by the code page; an empty mask matches nothing), in pre-order
// along the current child lists, with `path` + "\" + name ... as its path.
void searchRecords(FileRecord *record, QByteArrayView mask, QByteArrayView path, SearchResults &out);

// The whole search of a catalogue: base from the root's name, the mask's
// first '*' removed, the walk, then folders first (the same exchange order
// as a listing, applied to the records and their paths together).
void searchCatalogue(FileRecord *root, QByteArrayView mask, SearchResults &out);

// The caption of result `i`: its path below the base, without the
// backslash after it.
QByteArrayView resultCaption(const SearchResults &results, size_t i);

}  // namespace quarvin
