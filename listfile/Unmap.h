// Taking down a large mapping without holding up the process's other
// threads.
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

}  // namespace quarvin
