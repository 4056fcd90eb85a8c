#include "Marks.h"

#include <utility>
#include <vector>

namespace quarvin {

namespace {

// Counters wrap around like the stored 32-bit integers they are.
void addToMarkedBelow(FileRecord *r, uint32_t delta)
{
    r->setMarkedBelow(int32_t(uint32_t(r->markedBelow()) + delta));
}

void addAlongAncestors(FileRecord *record, uint32_t delta)
{
    for (FileRecord *a = record->parent(); a && !a->name().isEmpty(); a = a->parent())
        addToMarkedBelow(a, delta);
}

}  // namespace

void incrementMarkedBelow(FileRecord *record)
{
    addAlongAncestors(record, 1);
}

void decrementMarkedBelow(FileRecord *record)
{
    addAlongAncestors(record, uint32_t(-1));
}

void markSubtree(FileRecord *record, uint8_t value, std::atomic<uint64_t> *counter)
{
    // Every record of the subtree walks up from its parent until an empty
    // name. Instead of walking (quadratic on a deep chain), count in one
    // post-order pass how many walks reach each record: `reach` of a record
    // is the number of records below it whose walk gets to it, which is what
    // its counter gains. Walks that get through the subtree's top go on above
    // it as one walk of that many.
    struct Frame {
        FileRecord *record;
        size_t next;
        uint32_t reach;
    };
    std::vector<Frame> stack{{record, 0, 0}};
    record->setMark(value);
    uint32_t throughTop = 0;
    // The counter is told in batches: one shared write per record would cost
    // more than the marking.
    uint64_t uncounted = 1;
    while (!stack.empty()) {
        if (counter && uncounted >= 4096)
            counter->fetch_add(std::exchange(uncounted, 0), std::memory_order_relaxed);
        Frame &top = stack.back();
        const auto kids = top.record->children();
        if (top.next < kids.size()) {
            FileRecord *child = kids[top.next++];
            child->setMark(value);
            ++uncounted;
            stack.push_back({child, 0, 0});
            continue;
        }
        // All of this record's subtree is done: its counter gains `reach`,
        // and the walks that pass it (its own, and those through it when its
        // name is not empty) go on to its parent.
        FileRecord *done = top.record;
        const uint32_t passing = 1 + (done->name().isEmpty() ? 0 : top.reach);
        if (!done->name().isEmpty())
            addToMarkedBelow(done, top.reach);
        stack.pop_back();
        if (stack.empty())
            throughTop = passing;
        else
            stack.back().reach += passing;
    }
    addAlongAncestors(record, throughTop);
    if (counter)
        counter->fetch_add(uncounted, std::memory_order_relaxed);
}

void applyMarkAction(FileRecord *record, MarkAction action, std::atomic<uint64_t> *counter)
{
    const uint8_t current = record->mark();
    if (record->kind() == 'D') {
        switch (action) {
        case MarkAction::Needed:
            markSubtree(record, current == MarkNeeded ? MarkNone : MarkNeeded, counter);
            break;
        case MarkAction::NotNeeded:
            markSubtree(record, current == MarkNone || current == MarkNeeded ? MarkNotNeeded : MarkNone, counter);
            break;
        case MarkAction::Clear:
            if (current != MarkNone)
                markSubtree(record, MarkNone, counter);
            break;
        }
        return;
    }
    if (counter)
        counter->fetch_add(1, std::memory_order_relaxed);
    // A file: the new mark and the counter change, by its current mark.
    switch (action) {
    case MarkAction::Needed:
        if (current == MarkNone) {
            record->setMark(MarkNeeded);
            incrementMarkedBelow(record);
        } else if (current == MarkNeeded) {
            record->setMark(MarkNone);
            decrementMarkedBelow(record);
        } else if (current == MarkNotNeeded) {
            record->setMark(MarkNeeded);
        }
        break;
    case MarkAction::NotNeeded:
        if (current == MarkNone) {
            record->setMark(MarkNotNeeded);
            incrementMarkedBelow(record);
        } else if (current == MarkNeeded) {
            record->setMark(MarkNotNeeded);
            decrementMarkedBelow(record);
        } else if (current == MarkNotNeeded) {
            record->setMark(MarkNone);
        }
        break;
    case MarkAction::Clear:
        record->setMark(MarkNone);
        decrementMarkedBelow(record);
        break;
    }
}

}  // namespace quarvin
