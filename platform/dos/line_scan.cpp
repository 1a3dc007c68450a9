// Line-start scan over buffered bytes: every line feed is tested together with the byte
// after it, a block of them at a time, and the rest of the run one byte at a time.
#include "platform/dos/line_scan.h"

#include <cstring>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace {

#if defined(__SSE2__)
// From p on, while more than one block is left before filled (the byte after the block is
// read too): the index after the first line feed a wanted byte follows, or 0 (no line ever
// starts at 0 after a line feed) with p at the first byte not looked at.
ULONG scan16(const char* data, ULONG& p, ULONG filled, const LineStartSearch& search) {
  const __m128i lineFeeds = _mm_set1_epi8('\n');
  const __m128i fold = _mm_set1_epi8(search.fold);
  const __m128i value = _mm_set1_epi8(search.value);
  const __m128i other = _mm_set1_epi8(search.other);
  const auto hitsIn16 = [&](const char* at) {
    __m128i here;
    __m128i next;
    std::memcpy(&here, at, sizeof here);
    std::memcpy(&next, at + 1, sizeof next);
    const __m128i wanted = _mm_or_si128(_mm_cmpeq_epi8(_mm_or_si128(next, fold), value),
                                        _mm_cmpeq_epi8(next, other));
    return static_cast<unsigned>(
        _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(here, lineFeeds), wanted)));
  };
  while (filled - p > 32) {
    const unsigned hits = hitsIn16(data + p) | (hitsIn16(data + p + 16) << 16);
    if (hits != 0) {
      return p + static_cast<ULONG>(__builtin_ctz(hits)) + 1;
    }
    p += 32;
  }
  return 0;
}
#endif

#if defined(__SSE2__) && (defined(__x86_64__) || defined(__i386__))
#define VELMO_LINE_SCAN_AVX2 1

__attribute__((target("avx2"))) ULONG scan32(const char* data, ULONG& p, ULONG filled,
                                             const LineStartSearch& search) {
  const __m256i lineFeeds = _mm256_set1_epi8('\n');
  const __m256i fold = _mm256_set1_epi8(search.fold);
  const __m256i value = _mm256_set1_epi8(search.value);
  const __m256i other = _mm256_set1_epi8(search.other);
  while (filled - p > 32) {
    __m256i here;
    __m256i next;
    std::memcpy(&here, data + p, sizeof here);
    std::memcpy(&next, data + p + 1, sizeof next);
    const __m256i wanted = _mm256_or_si256(
        _mm256_cmpeq_epi8(_mm256_or_si256(next, fold), value), _mm256_cmpeq_epi8(next, other));
    const auto hits = static_cast<unsigned>(_mm256_movemask_epi8(
        _mm256_and_si256(_mm256_cmpeq_epi8(here, lineFeeds), wanted)));
    if (hits != 0) {
      return p + static_cast<ULONG>(__builtin_ctz(hits)) + 1;
    }
    p += 32;
  }
  return 0;
}

// Asked while static objects are set up, so the processor's features are read here first.
const bool avx2There = [] {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") != 0;
}();
bool avx2Used = avx2There;
#endif

}  // namespace

bool lineScanUsesAvx2(bool allowed) {
#if defined(VELMO_LINE_SCAN_AVX2)
  avx2Used = allowed && avx2There;
  return avx2Used;
#else
  static_cast<void>(allowed);
  return false;
#endif
}

ULONG findWantedLineStart(const char* data, ULONG from, ULONG filled,
                          const LineStartSearch& search, bool* endsAtLineFeed) {
  ULONG p = from;
  *endsAtLineFeed = false;
#if defined(VELMO_LINE_SCAN_AVX2)
  const ULONG found = avx2Used ? scan32(data, p, filled, search) : scan16(data, p, filled, search);
#elif defined(__SSE2__)
  const ULONG found = scan16(data, p, filled, search);
#else
  const ULONG found = 0;
#endif
  if (found != 0) {
    return found;
  }
  for (; p < filled; ++p) {
    if (data[p] != '\n') {
      continue;
    }
    if (p + 1 == filled) {
      *endsAtLineFeed = true;
      return filled;
    }
    if (search.wanted(data[p + 1])) {
      return p + 1;
    }
  }
  return filled;
}
