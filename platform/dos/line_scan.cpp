// Line-start scan over buffered bytes: every line feed is tested together with the bytes of
// the word after it, a block of them at a time, and the rest of the run one byte at a time.
#include "platform/dos/line_scan.h"

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include "platform/dos/ascii_case.h"

// The word scan's AVX forms need their generic block loop inlined whole into the caller of
// their target (flatten), which GCC does when it optimises; elsewhere (clang, a build without
// optimisation, where a vector would cross a call between targets) it keeps to SSE2.
#if defined(__SSE2__) && (defined(__x86_64__) || defined(__i386__)) && !defined(__clang__) && \
    defined(__OPTIMIZE__)
#define VELMO_WORD_SCAN_AVX2 1
#endif

namespace {

constexpr char CTRL_Z = 26;
constexpr int MAX_PROBES = 3;

char foldFor(const LineWordSearch& search, char c) {
  return search.anyLetterCase ? asciiCaseBit(c) : 0;
}

// The word's bytes the block scan tests: the first, and up to three more (the second and
// the last two, as far as they stand within maxOffset of the line's start), each as fold
// and value.
struct Probes {
  char fold0;
  char value0;
  int count;
  ULONG offset[MAX_PROBES];
  char fold[MAX_PROBES];
  char value[MAX_PROBES];
};

Probes probesFor(const LineWordSearch& search, ULONG maxOffset) {
  Probes probes{};
  probes.fold0 = foldFor(search, search.word[0]);
  probes.value0 = static_cast<char>(search.word[0] | probes.fold0);
  const ULONG n = search.length;
  const ULONG wanted[MAX_PROBES] = {1, n >= 2 ? n - 2 : 0, n - 1};
  for (const ULONG offset : wanted) {
    if (offset == 0 || offset >= n || offset > maxOffset) {
      continue;
    }
    bool seen = false;
    for (int k = 0; k < probes.count; ++k) {
      seen = seen || probes.offset[k] == offset;
    }
    if (seen) {
      continue;
    }
    const char fold = foldFor(search, search.word[offset]);
    probes.offset[probes.count] = offset;
    probes.fold[probes.count] = fold;
    probes.value[probes.count] = static_cast<char>(search.word[offset] | fold);
    ++probes.count;
  }
  return probes;
}

// The vector operations of the block scan: V a block of bytes, M the mask of a comparison
// (a vector of 0 and 0xFF bytes, or with AVX-512 a bit mask), bits() one bit per byte.
#if defined(__SSE2__)
struct Sse2Ops {
  using V = __m128i;
  using M = __m128i;
  static constexpr ULONG WIDTH = 16;
  static V load(const char* at) {
    V v;
    std::memcpy(&v, at, sizeof v);
    return v;
  }
  static V all(char c) { return _mm_set1_epi8(c); }
  static V either(V a, V b) { return _mm_or_si128(a, b); }
  static M equal(V a, V b) { return _mm_cmpeq_epi8(a, b); }
  static M none() { return _mm_setzero_si128(); }
  static M orM(M a, M b) { return _mm_or_si128(a, b); }
  static M andM(M a, M b) { return _mm_and_si128(a, b); }
  static M andNotM(M a, M b) { return _mm_andnot_si128(a, b); }
  static bool empty(M a) { return _mm_movemask_epi8(a) == 0; }
  static uint64_t bits(M a) { return static_cast<uint32_t>(_mm_movemask_epi8(a)); }
};
#endif

#if defined(VELMO_WORD_SCAN_AVX2)
#define VELMO_AVX2 __attribute__((target("avx2")))
struct Avx2Ops {
  using V = __m256i;
  using M = __m256i;
  static constexpr ULONG WIDTH = 32;
  VELMO_AVX2 static V load(const char* at) {
    V v;
    std::memcpy(&v, at, sizeof v);
    return v;
  }
  VELMO_AVX2 static V all(char c) { return _mm256_set1_epi8(c); }
  VELMO_AVX2 static V either(V a, V b) { return _mm256_or_si256(a, b); }
  VELMO_AVX2 static M equal(V a, V b) { return _mm256_cmpeq_epi8(a, b); }
  VELMO_AVX2 static M none() { return _mm256_setzero_si256(); }
  VELMO_AVX2 static M orM(M a, M b) { return _mm256_or_si256(a, b); }
  VELMO_AVX2 static M andM(M a, M b) { return _mm256_and_si256(a, b); }
  VELMO_AVX2 static M andNotM(M a, M b) { return _mm256_andnot_si256(a, b); }
  VELMO_AVX2 static bool empty(M a) { return _mm256_testz_si256(a, a) != 0; }
  VELMO_AVX2 static uint64_t bits(M a) {
    return static_cast<uint32_t>(_mm256_movemask_epi8(a));
  }
};
#undef VELMO_AVX2

#define VELMO_AVX512 __attribute__((target("avx512f,avx512bw")))
struct Avx512Ops {
  using V = __m512i;
  using M = __mmask64;
  static constexpr ULONG WIDTH = 64;
  VELMO_AVX512 static V load(const char* at) { return _mm512_loadu_si512(at); }
  VELMO_AVX512 static V all(char c) { return _mm512_set1_epi8(c); }
  VELMO_AVX512 static V either(V a, V b) { return _mm512_or_si512(a, b); }
  VELMO_AVX512 static M equal(V a, V b) { return _mm512_cmpeq_epi8_mask(a, b); }
  static M none() { return 0; }
  static M orM(M a, M b) { return a | b; }
  static M andM(M a, M b) { return a & b; }
  static M andNotM(M a, M b) { return ~a & b; }
  static bool empty(M a) { return a == 0; }
  static uint64_t bits(M a) { return a; }
};
#undef VELMO_AVX512
#endif

// From p to end, where the block scan does not reach or a Ctrl-Z stands: the line feeds
// and (text mode) the first Ctrl-Z, found with memchr. found is set when it stopped at a
// line or a Ctrl-Z.
LineScanStop scanBytes(const char* data, ULONG p, ULONG end, ULONG filled,
                       const LineWordSearch& search, bool* found) {
  *found = true;
  ULONG limit = end;
  bool ctrlZ = false;
  if (search.text) {
    const void* z = std::memchr(data + p, CTRL_Z, end - p);
    if (z != nullptr) {
      limit = static_cast<ULONG>(static_cast<const char*>(z) - data);
      ctrlZ = true;
    }
  }
  while (p < limit) {
    const void* lf = std::memchr(data + p, '\n', limit - p);
    if (lf == nullptr) {
      break;
    }
    const auto q = static_cast<ULONG>(static_cast<const char*>(lf) - data);
    if (q + 1 == filled) {
      return LineScanStop{filled, true, false};
    }
    if (lineMayBeginWith(data, q + 1, filled, search)) {
      return LineScanStop{q + 1, false, false};
    }
    p = q + 1;
  }
  if (ctrlZ) {
    return LineScanStop{limit, false, true};
  }
  *found = false;
  return LineScanStop{filled, false, false};
}

// Blocks of WIDTH bytes while the bytes the probes reach are there too. A line start is
// tested on the word's first byte and on its byte at `last` (its last one within 16 bytes of
// the start), and then on its other probes. A block where a Ctrl-Z stands, or a carriage
// return that no line feed follows within it or the 16 bytes after it (which the probes of
// its last lines reach into), goes through scanBytes: elsewhere a carriage return ends its
// line, so a probe that lands past it finds a line shorter than the word. A Ctrl-Z in the
// next block that shortens a line passed over here shortens it below the word's length, and
// is found when that block is scanned. The wider forms are inlined whole into their callers
// of the same target (flatten), so no vector crosses a call.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"
template <class O>
LineScanStop scanBlocks(const char* data, ULONG from, ULONG filled,
                        const LineWordSearch& search) {
  using V = typename O::V;
  using M = typename O::M;
  constexpr ULONG W = O::WIDTH;
  constexpr ULONG REACH = 15;
  const Probes probes = probesFor(search, REACH);
  const ULONG last = search.length - 1 < REACH ? search.length - 1 : REACH;
  const char foldLastByte = foldFor(search, search.word[last]);
  const V lineFeeds = O::all('\n');
  const V returns = O::all('\r');
  const V ctrlZs = O::all(CTRL_Z);
  const V fold0 = O::all(probes.fold0);
  const V value0 = O::all(probes.value0);
  const V foldLast = O::all(foldLastByte);
  const V valueLast = O::all(static_cast<char>(search.word[last] | foldLastByte));
  ULONG p = from;
  bool found = false;
  while (filled - p > 2 * W) {
    const V here = O::load(data + p);
    const V next = O::load(data + p + 1);
    const M hits = O::andM(
        O::andM(O::equal(here, lineFeeds), O::equal(O::either(next, fold0), value0)),
        O::equal(O::either(O::load(data + p + 1 + last), foldLast), valueLast));
    M stops = O::none();
    if (search.text) {
      const V ahead = O::load(data + p + 16);
      const V aheadNext = O::load(data + p + 17);
      const M stray = O::orM(O::andNotM(O::equal(next, lineFeeds), O::equal(here, returns)),
                             O::andNotM(O::equal(aheadNext, lineFeeds),
                                        O::equal(ahead, returns)));
      stops = O::orM(O::equal(here, ctrlZs), stray);
    }
    if (O::empty(O::orM(hits, stops))) {
      p += W;
      continue;
    }
    if (!O::empty(stops)) {
      const LineScanStop stop = scanBytes(data, p, p + W, filled, search, &found);
      if (found) {
        return stop;
      }
      p += W;
      continue;
    }
    uint64_t passed = O::bits(hits);
    for (int k = 0; k < probes.count && passed != 0; ++k) {
      const V at = O::load(data + p + 1 + probes.offset[k]);
      passed &=
          O::bits(O::equal(O::either(at, O::all(probes.fold[k])), O::all(probes.value[k])));
    }
    for (; passed != 0; passed &= passed - 1) {
      const ULONG start = p + static_cast<ULONG>(__builtin_ctzll(passed)) + 1;
      if (lineMayBeginWith(data, start, filled, search)) {
        return LineScanStop{start, false, false};
      }
    }
    p += W;
  }
  return scanBytes(data, p, filled, filled, search, &found);
}
#pragma GCC diagnostic pop

#if defined(VELMO_WORD_SCAN_AVX2)
__attribute__((target("avx2"), flatten)) LineScanStop scanAvx2(const char* data, ULONG from,
                                                              ULONG filled,
                                                              const LineWordSearch& search) {
  return scanBlocks<Avx2Ops>(data, from, filled, search);
}

__attribute__((target("avx512f,avx512bw"), flatten)) LineScanStop scanAvx512(
    const char* data, ULONG from, ULONG filled, const LineWordSearch& search) {
  return scanBlocks<Avx512Ops>(data, from, filled, search);
}

// Asked while static objects are set up, so the processor's features are read here first.
const bool avx2There = [] {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") != 0;
}();
const bool avx512There = [] {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx512bw") != 0 && __builtin_cpu_supports("avx512f") != 0;
}();
ULONG wordScanBits = avx512There ? 512 : avx2There ? 256 : 128;
#endif

}  // namespace

bool lineMayBeginWith(const char* data, ULONG at, ULONG filled, const LineWordSearch& search) {
  const ULONG seen = search.wholeWord ? search.length + 1 : search.length;
  for (ULONG j = 0; j < seen; ++j) {
    if (at + j >= filled) {
      return true;
    }
    char b = data[at + j];
    if (search.text && b == CTRL_Z) {
      return true;
    }
    if (search.text && b == '\r') {
      // A carriage return before a line feed ends the line; any other one drops out of the
      // text and moves the bytes after it.
      if (at + j + 1 >= filled || data[at + j + 1] != '\n') {
        return true;
      }
      b = '\n';
    }
    if (j == search.length) {
      return b == ' ' || b == '\t' || b == '\n' || b == '\0';
    }
    const char fold = foldFor(search, search.word[j]);
    if (static_cast<char>(b | fold) != static_cast<char>(search.word[j] | fold)) {
      return false;
    }
  }
  return true;
}

LineScanStop findLineMayBeginWith(const char* data, ULONG from, ULONG filled,
                                  const LineWordSearch& search) {
  if (from >= filled) {
    return LineScanStop{filled, false, false};
  }
#if defined(VELMO_WORD_SCAN_AVX2)
  if (wordScanBits == 512) {
    return scanAvx512(data, from, filled, search);
  }
  if (wordScanBits == 256) {
    return scanAvx2(data, from, filled, search);
  }
#endif
#if defined(__SSE2__)
  return scanBlocks<Sse2Ops>(data, from, filled, search);
#else
  bool found = false;
  return scanBytes(data, from, filled, filled, search, &found);
#endif
}

ULONG wordScanWidth(ULONG maxBits) {
#if defined(VELMO_WORD_SCAN_AVX2)
  wordScanBits = maxBits >= 512 && avx512There ? 512 : maxBits >= 256 && avx2There ? 256 : 128;
  return wordScanBits;
#elif defined(__SSE2__)
  static_cast<void>(maxBits);
  return 128;
#else
  static_cast<void>(maxBits);
  return 8;
#endif
}
