// What long work on a worker thread shares with the window that waits for
// it: how far it has got, in thousandths of the whole, and whether the user
// asked it to stop.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <stdexcept>

namespace quarvin {

struct WorkProgress {
    std::atomic<bool> cancel{false};
    std::atomic<uint32_t> permille{0};
    // The share of the whole that the stage now running covers: a stage
    // reports its own fraction and it lands in [stageFrom, stageTo].
    uint32_t stageFrom = 0, stageTo = 1000;

    void stage(uint32_t from, uint32_t to)
    {
        stageFrom = from;
        stageTo = to;
        permille.store(from, std::memory_order_relaxed);
    }
    void report(uint64_t done, uint64_t total)
    {
        const uint64_t span = stageTo - stageFrom;
        const uint64_t part = total ? std::min(done, total) * span / total : span;
        permille.store(stageFrom + uint32_t(part), std::memory_order_relaxed);
    }
    bool cancelled() const { return cancel.load(std::memory_order_relaxed); }
};

// Thrown out of a read that was asked to stop; nothing of it remains.
struct WorkCancelled : std::runtime_error {
    WorkCancelled() : std::runtime_error("cancelled") {}
};

}  // namespace quarvin
