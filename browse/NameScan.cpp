#include "NameScan.h"

#include <immintrin.h>

namespace quarvin::namescan {

namespace {

inline bool isSet(const uint64_t *bits, size_t i)
{
    return (bits[i / 64] >> (i % 64)) & 1;
}

inline void setBit(uint64_t *bits, size_t i)
{
    bits[i / 64] |= uint64_t(1) << (i % 64);
}

// What a vector kernel tests before comparing a position in full: the
// bytes whose upper case is the mask's byte at `offset`, for the first
// byte, the last and (for masks of three or more) the second. A byte with
// more than 8 such variants leaves the vector kernels out.
struct Filter {
    size_t offset = 0;
    uint8_t bytes[8] = {};
    int count = 0;
};

struct Prepared {
    const uint8_t *mask;
    size_t m;
    const uint8_t *up;
    Filter filters[3];
    int filterCount = 0;
    bool vectorOk = true;

    Prepared(QByteArrayView upperMask, const uint8_t *upper)
        : mask(reinterpret_cast<const uint8_t *>(upperMask.data())), m(size_t(upperMask.size())), up(upper)
    {
        const size_t offsets[3] = {0, m - 1, 1};
        const int wanted = m >= 3 ? 3 : int(m);
        for (int f = 0; f < wanted; ++f) {
            Filter &filter = filters[filterCount++];
            filter.offset = offsets[f];
            for (int c = 0; c < 256; ++c)
                if (up[c] == mask[filter.offset]) {
                    if (filter.count == 8) {
                        vectorOk = false;
                        break;
                    }
                    filter.bytes[filter.count++] = uint8_t(c);
                }
        }
    }

    bool matchesAt(const uint8_t *s) const
    {
        for (size_t j = 0; j < m; ++j)
            if (up[s[j]] != mask[j])
                return false;
        return true;
    }
};

// Byte by byte from `i` (with `zeros` zero bytes before it) to the end.
void scanTail(const Prepared &p, const uint8_t *data, size_t size, size_t i, size_t zeros, size_t firstRecord,
              uint64_t *bits)
{
    for (; i + p.m <= size; ++i) {
        if (data[i] == 0)
            ++zeros;
        else if (!isSet(bits, firstRecord + zeros) && p.matchesAt(data + i))
            setBit(bits, firstRecord + zeros);
    }
}

// The vector kernels. Each block of W bytes is tested at once for the
// filter bytes at every position; only positions passing all filters are
// compared in full. The zero bytes that end the names are counted in the
// same pass (per lane, summed when a block has candidates or a lane could
// overflow), so a match maps to its record, the run's first record plus
// the zeros before it, without going over the bytes again. The mask holds
// no zero byte and no other byte upper-cases to zero, so a match never
// crosses from one name into the next. The two kernels are the same code
// at two widths.

// The zero bytes counted in the 16 byte lanes, summed.
size_t laneSum(__m128i lanes)
{
    const __m128i sums = _mm_sad_epu8(lanes, _mm_setzero_si128());
    return size_t(_mm_cvtsi128_si64(sums)) + size_t(_mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums)));
}

void scanSse2(const Prepared &p, const uint8_t *data, size_t size, size_t firstRecord, uint64_t *bits)
{
    constexpr size_t W = 16;
    __m128i wanted[3][8];
    for (int f = 0; f < p.filterCount; ++f)
        for (int v = 0; v < 8; ++v)
            wanted[f][v] = _mm_set1_epi8(char(p.filters[f].bytes[v < p.filters[f].count ? v : 0]));
    const __m128i zero = _mm_setzero_si128();
    __m128i lanes = zero;
    unsigned blocksInLanes = 0;
    size_t zeros = 0;
    size_t i = 0;
    for (; i + p.m - 1 + W <= size; i += W) {
        __m128i all = _mm_set1_epi8(char(0xFF));
        for (int f = 0; f < p.filterCount; ++f) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + i + p.filters[f].offset));
            __m128i e = _mm_cmpeq_epi8(a, wanted[f][0]);
            for (int v = 1; v < p.filters[f].count; ++v)
                e = _mm_or_si128(e, _mm_cmpeq_epi8(a, wanted[f][v]));
            all = _mm_and_si128(all, e);
        }
        const __m128i z = _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(data + i)), zero);
        if (unsigned hits = unsigned(_mm_movemask_epi8(all))) {
            zeros += laneSum(lanes);
            lanes = zero;
            blocksInLanes = 0;
            const unsigned zeroAt = unsigned(_mm_movemask_epi8(z));
            do {
                const unsigned off = unsigned(__builtin_ctz(hits));
                hits &= hits - 1;
                const size_t entry = firstRecord + zeros + size_t(__builtin_popcount(zeroAt & ((1u << off) - 1)));
                if (!isSet(bits, entry) && p.matchesAt(data + i + off))
                    setBit(bits, entry);
            } while (hits);
        }
        lanes = _mm_sub_epi8(lanes, z);
        if (++blocksInLanes == 255) {
            zeros += laneSum(lanes);
            lanes = zero;
            blocksInLanes = 0;
        }
    }
    zeros += laneSum(lanes);
    scanTail(p, data, size, i, zeros, firstRecord, bits);
}

__attribute__((target("avx2,popcnt"))) size_t laneSum(__m256i lanes)
{
    const __m256i sums = _mm256_sad_epu8(lanes, _mm256_setzero_si256());
    const __m128i half = _mm_add_epi64(_mm256_castsi256_si128(sums), _mm256_extracti128_si256(sums, 1));
    return size_t(_mm_cvtsi128_si64(half)) + size_t(_mm_cvtsi128_si64(_mm_unpackhi_epi64(half, half)));
}

__attribute__((target("avx2,popcnt"))) void scanAvx2(const Prepared &p, const uint8_t *data, size_t size,
                                                      size_t firstRecord, uint64_t *bits)
{
    constexpr size_t W = 32;
    __m256i wanted[3][8];
    for (int f = 0; f < p.filterCount; ++f)
        for (int v = 0; v < 8; ++v)
            wanted[f][v] = _mm256_set1_epi8(char(p.filters[f].bytes[v < p.filters[f].count ? v : 0]));
    const __m256i zero = _mm256_setzero_si256();
    __m256i lanes = zero;
    unsigned blocksInLanes = 0;
    size_t zeros = 0;
    size_t i = 0;
    for (; i + p.m - 1 + W <= size; i += W) {
        __m256i all = _mm256_set1_epi8(char(0xFF));
        for (int f = 0; f < p.filterCount; ++f) {
            const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(data + i + p.filters[f].offset));
            __m256i e = _mm256_cmpeq_epi8(a, wanted[f][0]);
            for (int v = 1; v < p.filters[f].count; ++v)
                e = _mm256_or_si256(e, _mm256_cmpeq_epi8(a, wanted[f][v]));
            all = _mm256_and_si256(all, e);
        }
        const __m256i z = _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(data + i)), zero);
        if (uint32_t hits = uint32_t(_mm256_movemask_epi8(all))) {
            zeros += laneSum(lanes);
            lanes = zero;
            blocksInLanes = 0;
            const uint32_t zeroAt = uint32_t(_mm256_movemask_epi8(z));
            do {
                const unsigned off = unsigned(__builtin_ctz(hits));
                hits &= hits - 1;
                const size_t entry =
                    firstRecord + zeros + size_t(__builtin_popcount(zeroAt & ((uint32_t(1) << off) - 1)));
                if (!isSet(bits, entry) && p.matchesAt(data + i + off))
                    setBit(bits, entry);
            } while (hits);
        }
        lanes = _mm256_sub_epi8(lanes, z);
        if (++blocksInLanes == 255) {
            zeros += laneSum(lanes);
            lanes = zero;
            blocksInLanes = 0;
        }
    }
    zeros += laneSum(lanes);
    scanTail(p, data, size, i, zeros, firstRecord, bits);
}

}  // namespace

Kernel bestKernel()
{
    static const Kernel best =
        __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt") ? Kernel::Avx2 : Kernel::Sse2;
    return best;
}

void markMatchingNames(Kernel kernel, const char *data, size_t size, size_t firstRecord, QByteArrayView upperMask,
                       const uint8_t *up, uint64_t *bits)
{
    const Prepared p(upperMask, up);
    const auto *bytes = reinterpret_cast<const uint8_t *>(data);
    if (kernel == Kernel::Scalar || !p.vectorOk)
        scanTail(p, bytes, size, 0, 0, firstRecord, bits);
    else if (kernel == Kernel::Avx2)
        scanAvx2(p, bytes, size, firstRecord, bits);
    else
        scanSse2(p, bytes, size, firstRecord, bits);
}

}  // namespace quarvin::namescan
