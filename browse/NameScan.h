// The scan of a run of packed names (each followed by a zero byte) for a
// mask, ignoring case: the core of the search, with one kernel per vector
// width the processor may offer.
#pragma once

#include <QByteArrayView>

#include <cstddef>
#include <cstdint>

namespace quarvin::namescan {

enum class Kernel {
    Scalar,  // byte by byte (what the vector kernels do at the end of a run)
    Sse2,    // 16 bytes at a time; every x86-64 processor has it
    Avx2,    // 32 bytes at a time
};

// The widest kernel this processor runs.
Kernel bestKernel();

// For every name of the run `data` (`size` bytes) that holds `upperMask`
// (already upper-cased by `up`, not empty, holding no zero byte; `up` maps
// only the zero byte to zero), sets bit firstRecord + k of `bits`, k being
// the name's place in the run.
void markMatchingNames(Kernel kernel, const char *data, size_t size, size_t firstRecord, QByteArrayView upperMask,
                       const uint8_t *up, uint64_t *bits);

}  // namespace quarvin::namescan
