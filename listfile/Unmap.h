// Large memory: taking down a large mapping without holding up the
// process's other threads, and filling a large array in few faults.
#pragma once

#include <sys/mman.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace quarvin {

// munmap() of gigabytes of resident pages holds the process's memory-map
// lock for as long as it takes to tear them down, and every other thread
// that maps memory or takes a fault waits that long (a window stops
// repainting). Dropping the pages first, a slice at a time, takes the lock
// only briefly for each slice; the final munmap() then has nothing left to
// tear down. The pages' contents stay in the file or the page cache; private
// changes are given up, as munmap() gives them up.
inline void unmapInSlices(void *address, size_t length)
{
    constexpr size_t kSlice = size_t(32) << 20;
    auto *p = static_cast<uint8_t *>(address);
    for (size_t done = 0; done + kSlice < length; done += kSlice)
        ::madvise(p + done, kSlice, MADV_DONTNEED);
    ::munmap(address, length);
}

// Asks for transparent huge pages over the whole 2 MiB blocks of [p, p + n):
// a large array that is filled right away then takes one fault per 2 MiB
// instead of one per 4 KiB page. On a virtual machine every fault is costly
// (on the development machine, filling 512 MiB took 1.5 s in 4 KiB faults
// and 0.15-0.4 s in 2 MiB ones), and the fewer, larger pages also spare the
// walks over the array address translations.
inline void adviseHugePages(void *p, size_t n)
{
    constexpr uintptr_t kHuge = uintptr_t(2) << 20;
    const uintptr_t from = (reinterpret_cast<uintptr_t>(p) + kHuge - 1) & ~(kHuge - 1);
    const uintptr_t to = (reinterpret_cast<uintptr_t>(p) + n) & ~(kHuge - 1);
    if (to > from)
        ::madvise(reinterpret_cast<void *>(from), to - from, MADV_HUGEPAGE);
}

}  // namespace quarvin
