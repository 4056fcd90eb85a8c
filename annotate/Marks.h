// Marks on catalogue entries (needed, not needed, none) and the markedBelow
// counters of their ancestors.
#pragma once

#include "FileRecord.h"

namespace quarvin {

enum class MarkAction { Needed, NotNeeded, Clear };

// Applies an action to one entry: a file's mark follows the action and its
// current mark, with the counters of its ancestors adjusted by one (or not);
// a folder gets a value chosen from its own mark, given to it and to
// everything below it.
// `counter`, when given, gains one for every record given a mark (work on a
// worker thread shows it as its progress).
void applyMarkAction(FileRecord *record, MarkAction action, std::atomic<uint64_t> *counter = nullptr);

// Gives `record` and every record below it `value`; each of them adds one to
// the counter of each of its ancestors, up to the first ancestor with an
// empty name. Linear in the size of the subtree, whatever its depth.
void markSubtree(FileRecord *record, uint8_t value, std::atomic<uint64_t> *counter = nullptr);

// Add or subtract one on every ancestor of `record`, from its parent up to
// the first ancestor with an empty name (not included).
void incrementMarkedBelow(FileRecord *record);
void decrementMarkedBelow(FileRecord *record);

}  // namespace quarvin
