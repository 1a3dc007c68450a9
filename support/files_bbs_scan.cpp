// The FILES.BBS line scan over a list stream's bytes in hand: every line feed is tested
// together with the bytes of the name after it, a block of them at a time, and the rest of
// the run one byte at a time.
#include "support/files_bbs_scan.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include "platform/dos/ascii_case.h"

// The word scan's AVX forms need their block loop inlined whole into the function of their
// target (flatten), which GCC does when it optimises; elsewhere (clang, a build without
// optimisation, where a vector would cross a call between targets) it keeps to SSE2.
#if defined(__SSE2__) && defined(__x86_64__) && !defined(__clang__) && defined(__OPTIMIZE__)
#define VELMO_WORD_SCAN_AVX2 1
#endif

namespace {

constexpr char CTRL_Z = 26;
// The probes stand within the first REACH + 1 bytes of a line; a block's loads reach that far
// past it, and the carriage returns that could move a probed byte are looked for there.
constexpr ULONG REACH = 15;
// What the block scan leaves at a buffer's end: the last REACH + 1 bytes and the REACH + 1
// before them, whose lines a stray carriage return among those may have hidden.
constexpr ULONG LAST_BYTES = 2 * (REACH + 1);

// The vector operations of the block scan: V a block of bytes, M the mask of a comparison
// (a vector of 0 and 0xFF bytes, or with AVX-512 a bit mask), bits() one bit per byte;
// differ() is 0 in the bytes that hold a probe, zeroIn() the bytes of a mask where a vector
// is 0, strayReturns() the carriage returns whose next byte is no line feed. The fast loop
// keeps to bytes that are 0 where something is found: apart(a, c) is 0 where a is c,
// unless(a, c, d) where besides d is 0, notAfter() where the next byte is no line feed;
// least() takes the smaller of each pair of bytes, so that whatever two blocks hold comes to
// one test, anyZero().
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
  static M orM(M a, M b) { return _mm_or_si128(a, b); }
  static bool empty(M a) { return _mm_movemask_epi8(a) == 0; }
  static uint64_t bits(M a) { return static_cast<uint32_t>(_mm_movemask_epi8(a)); }
  static V differ(V a, V fold, V value) { return _mm_xor_si128(_mm_or_si128(a, fold), value); }
  static M zeroIn(M within, V a) {
    return _mm_and_si128(within, _mm_cmpeq_epi8(a, _mm_setzero_si128()));
  }
  static M strayReturns(V here, V next, V returns, V lineFeeds) {
    return _mm_andnot_si128(_mm_cmpeq_epi8(next, lineFeeds), _mm_cmpeq_epi8(here, returns));
  }
  static V unless(V a, V c, V d) { return _mm_or_si128(_mm_xor_si128(a, c), d); }
  static V apart(V a, V c) { return _mm_xor_si128(a, c); }
  static V notAfter(V next, V lineFeeds, V ones) {
    return _mm_subs_epu8(ones, _mm_xor_si128(next, lineFeeds));
  }
  static V least(V a, V b) { return _mm_min_epu8(a, b); }
  static bool anyZero(V a) {
    return _mm_movemask_epi8(_mm_cmpeq_epi8(a, _mm_setzero_si128())) != 0;
  }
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
  VELMO_AVX2 static M orM(M a, M b) { return _mm256_or_si256(a, b); }
  VELMO_AVX2 static bool empty(M a) { return _mm256_testz_si256(a, a) != 0; }
  VELMO_AVX2 static uint64_t bits(M a) { return static_cast<uint32_t>(_mm256_movemask_epi8(a)); }
  VELMO_AVX2 static V differ(V a, V fold, V value) {
    return _mm256_xor_si256(_mm256_or_si256(a, fold), value);
  }
  VELMO_AVX2 static M zeroIn(M within, V a) {
    return _mm256_and_si256(within, _mm256_cmpeq_epi8(a, _mm256_setzero_si256()));
  }
  VELMO_AVX2 static M strayReturns(V here, V next, V returns, V lineFeeds) {
    return _mm256_andnot_si256(_mm256_cmpeq_epi8(next, lineFeeds),
                               _mm256_cmpeq_epi8(here, returns));
  }
  VELMO_AVX2 static V unless(V a, V c, V d) { return _mm256_or_si256(_mm256_xor_si256(a, c), d); }
  VELMO_AVX2 static V apart(V a, V c) { return _mm256_xor_si256(a, c); }
  VELMO_AVX2 static V notAfter(V next, V lineFeeds, V ones) {
    return _mm256_subs_epu8(ones, _mm256_xor_si256(next, lineFeeds));
  }
  VELMO_AVX2 static V least(V a, V b) { return _mm256_min_epu8(a, b); }
  VELMO_AVX2 static bool anyZero(V a) {
    return _mm256_movemask_epi8(_mm256_cmpeq_epi8(a, _mm256_setzero_si256())) != 0;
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
  static M orM(M a, M b) { return a | b; }
  static bool empty(M a) { return a == 0; }
  static uint64_t bits(M a) { return a; }
  // (a | fold) ^ value in one step.
  VELMO_AVX512 static V differ(V a, V fold, V value) {
    return _mm512_ternarylogic_epi32(a, fold, value, 0x56);
  }
  VELMO_AVX512 static M zeroIn(M within, V a) { return _mm512_mask_testn_epi8_mask(within, a, a); }
  VELMO_AVX512 static M strayReturns(V here, V next, V returns, V lineFeeds) {
    return _mm512_mask_cmpneq_epi8_mask(_mm512_cmpeq_epi8_mask(here, returns), next, lineFeeds);
  }
  // (a ^ c) | d in one step.
  VELMO_AVX512 static V unless(V a, V c, V d) { return _mm512_ternarylogic_epi32(a, c, d, 0xBE); }
  VELMO_AVX512 static V apart(V a, V c) { return _mm512_xor_si512(a, c); }
  VELMO_AVX512 static V notAfter(V next, V lineFeeds, V ones) {
    return _mm512_subs_epu8(ones, _mm512_xor_si512(next, lineFeeds));
  }
  VELMO_AVX512 static V least(V a, V b) { return _mm512_min_epu8(a, b); }
  VELMO_AVX512 static bool anyZero(V a) { return _mm512_testn_epi8_mask(a, a) != 0; }
};
#undef VELMO_AVX512
#endif

// Where lineMayBeginWith holds for the line at data[at]: in text mode a Ctrl-Z among the
// bytes the word needs ends the data before the word's end, so the line, cut short, lacks
// it; then the Ctrl-Z's index, else filled.
ULONG ctrlZCutting(const char* data, ULONG at, ULONG filled, const LineWordSearch& search) {
  if (!search.text) {
    return filled;
  }
  const ULONG seen = filled - at < search.length ? filled - at : search.length;
  const void* z = std::memchr(data + at, CTRL_Z, seen);
  return z != nullptr ? static_cast<ULONG>(static_cast<const char*>(z) - data) : filled;
}

// Where the scan stops for the line at data[at], for which lineMayBeginWith holds: at the line,
// or at a Ctrl-Z that cuts it short of the word (such a line lacks it, and the data ends
// there). Every path of the scan that finds such a line stops through here.
LineScanStop stopAtLine(const char* data, ULONG at, ULONG filled, const LineWordSearch& search) {
  const ULONG cut = ctrlZCutting(data, at, filled, search);
  return cut < filled ? LineScanStop{cut, false, true} : LineScanStop{at, false, false};
}

// From p to end, where the block scan does not reach: the line feeds and (text mode) the
// first Ctrl-Z, found with memchr, each line after a line feed judged by lineMayBeginWith.
#if defined(__SSE2__)
LineScanStop scanLastBytes(const char* data, ULONG p, ULONG filled, const LineWordSearch& search);
#endif

LineScanStop scanBytes(const char* data, ULONG p, ULONG filled, const LineWordSearch& search) {
#if defined(__SSE2__)
  if (filled >= LAST_BYTES && filled - p <= LAST_BYTES) {
    return scanLastBytes(data, p, filled, search);
  }
#endif
  ULONG limit = filled;
  bool ctrlZ = false;
  if (search.text) {
    const void* z = std::memchr(data + p, CTRL_Z, filled - p);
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
      return stopAtLine(data, q + 1, filled, search);
    }
    p = q + 1;
  }
  if (ctrlZ) {
    return LineScanStop{limit, false, true};
  }
  return LineScanStop{filled, false, false};
}

// scanBytes over data[p, filled) within the last LAST_BYTES of the data, which is the end of
// every buffer that the block scan passes to it: the line feeds and Ctrl-Zs found with two
// loads, without the calls of the general form.
#if defined(__SSE2__)
LineScanStop scanLastBytes(const char* data, ULONG p, ULONG filled, const LineWordSearch& search) {
  const ULONG base = filled - LAST_BYTES;
  __m128i low;
  __m128i high;
  std::memcpy(&low, data + base, sizeof low);
  std::memcpy(&high, data + base + 16, sizeof high);
  const auto where = [&](char c) {
    const __m128i all = _mm_set1_epi8(c);
    return static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(low, all))) |
           static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(high, all))) << 16;
  };
  const uint32_t after = ~uint32_t{0} << (p - base);
  uint32_t lineFeeds = where('\n') & after;
  const uint32_t ctrlZs = search.text ? where(CTRL_Z) & after : 0;
  if (ctrlZs != 0) {
    lineFeeds &= (uint32_t{1} << __builtin_ctz(ctrlZs)) - 1;
  }
  for (; lineFeeds != 0; lineFeeds &= lineFeeds - 1) {
    const ULONG q = base + static_cast<ULONG>(__builtin_ctz(lineFeeds));
    if (q + 1 == filled) {
      return LineScanStop{filled, true, false};
    }
    if (lineMayBeginWith(data, q + 1, filled, search)) {
      return stopAtLine(data, q + 1, filled, search);
    }
  }
  if (ctrlZs != 0) {
    return LineScanStop{base + static_cast<ULONG>(__builtin_ctz(ctrlZs)), false, true};
  }
  return LineScanStop{filled, false, false};
}
#endif

// What the block loop met: a line start that passed the probes, a carriage return that no
// line feed follows (text mode drops it, moving the bytes after it under the probes), a
// Ctrl-Z, or the end of the bytes a whole block needs.
enum class Met { Line, StrayReturn, CtrlZ, Tail };
struct BlockHit {
  Met met;
  ULONG at;
};

// Blocks of WIDTH bytes from p, while the bytes the probes reach are there too: each line
// feed is tested with the first two probes after it (lineWordProbes puts the most telling
// ones there), four blocks with one branch while none holds a line
// that passed those or (text mode) a Ctrl-Z or a stray carriage return; a block that does is
// tested with the other probes too, and goes on unless one of those things is still there.
// A probe holds where (byte | fold) ^ value is 0, a line feed where byte ^ '\n' is, and so
// on, so that the fast loop keeps every test of its blocks as bytes that are 0 where it
// holds, takes the smallest of them, and compares once for a 0: comparisons into masks cost
// several times what such byte operations do, and they bounded the loop when each test had
// its own. A block that holds something is tested again with masks, to find what and where.
// A probe that lands past a line's end (a line feed, a carriage return before one, a Ctrl-Z)
// finds a line shorter than the word, which lacks it too. Where too few bytes are left for another
// block at p, the last block is laid against the end of the bytes the probes reach, over bytes
// already tested, with the line feeds before p left out of it, so that only the last REACH + 1
// bytes remain for the caller's byte-wise scan. A stray carriage return moves the bytes of the
// lines that start up to REACH bytes before it, whose line feeds may stand in the block before; the
// caller judges those again. No call in the loop, so that the constants stay in registers: the
// wider forms are inlined whole, lambdas included, into the function of their target. Since
// no vector crosses a call there, the warning that passing one would change the calling
// convention is beside the point; GCC gives it for the lambdas at the end of the file, so it
// stays off from here on.
#pragma GCC diagnostic ignored "-Wpsabi"
template <class O, bool TEXT>
inline BlockHit scanBlocks(const char* data, ULONG p, ULONG filled, const LineWordProbes& probes) {
  using V = typename O::V;
  using M = typename O::M;
  constexpr ULONG W = O::WIDTH;
  const V lineFeeds = O::all('\n');
  const V returns = O::all('\r');
  const V ctrlZs = O::all(CTRL_Z);
  // The probes after the first; unused ones repeat it.
  const auto probe = [&](int k) { return k < probes.count ? k : 0; };
  const int k1 = probe(1);
  const int k2 = probe(2);
  const int k3 = probe(3);
  const int k4 = probe(4);
  const int k5 = probe(5);
  const ULONG at0 = probes.offset[0] + 1;
  const ULONG at1 = probes.offset[k1] + 1;
  const ULONG at2 = probes.offset[k2] + 1;
  const ULONG at3 = probes.offset[k3] + 1;
  const ULONG at4 = probes.offset[k4] + 1;
  const ULONG at5 = probes.offset[k5] + 1;
  const V fold0 = O::all(probes.fold[0]);
  const V value0 = O::all(probes.value[0]);
  const V fold1 = O::all(probes.fold[k1]);
  const V value1 = O::all(probes.value[k1]);
  const V fold2 = O::all(probes.fold[k2]);
  const V value2 = O::all(probes.value[k2]);
  const V fold3 = O::all(probes.fold[k3]);
  const V value3 = O::all(probes.value[k3]);
  const V fold4 = O::all(probes.fold[k4]);
  const V value4 = O::all(probes.value[k4]);
  const V fold5 = O::all(probes.fold[k5]);
  const V value5 = O::all(probes.value[k5]);
  // The first test: the line feed and the first two probes; and in text mode the Ctrl-Zs and
  // stray carriage returns. here is the block at `at`, next the one a byte after it.
  const auto firstProbes = [&](const char* at) {
    return O::either(O::differ(O::load(at + at0), fold0, value0),
                     O::differ(O::load(at + at1), fold1, value1));
  };
  const auto firstHits = [&](const char* at, V here) {
    return O::zeroIn(O::equal(here, lineFeeds), firstProbes(at));
  };
  const auto othersAt = [&](V here, V next) {
    return O::orM(O::equal(here, ctrlZs), O::strayReturns(here, next, returns, lineFeeds));
  };
  // The same tests for the fast loop, each as bytes that are 0 where it holds, for the two
  // blocks at `at` together.
  const V ones = O::all(1);
  const auto lineIn = [&](const char* at, V here) {
    return O::unless(here, lineFeeds, firstProbes(at));
  };
  const auto strayIn = [&](V here, V next) {
    return O::unless(here, returns, O::notAfter(next, lineFeeds, ones));
  };
  const auto zeroIn2 = [&](const char* at) {
    const V hereA = O::load(at);
    const V nextA = O::load(at + 1);
    const V hereB = O::load(at + W);
    const V nextB = O::load(at + W + 1);
    const V lines = O::least(lineIn(at, hereA), lineIn(at + W, hereB));
    if (!TEXT) {
      return lines;
    }
    const V ctrlZsOrStray = O::least(O::least(O::apart(hereA, ctrlZs), O::apart(hereB, ctrlZs)),
                                     O::least(strayIn(hereA, nextA), strayIn(hereB, nextB)));
    return O::least(ctrlZsOrStray, lines);
  };
  for (;;) {
    // Four blocks a step while none holds anything, one test and one branch for them all;
    // then two, where fewer bytes are left or the four hold something.
    while (filled - p >= 4 * W + REACH + 1 &&
           !O::anyZero(O::least(zeroIn2(data + p), zeroIn2(data + p + 2 * W)))) {
      p += 4 * W;
    }
    while (filled - p >= 2 * W + REACH + 1 && !O::anyZero(zeroIn2(data + p))) {
      p += 2 * W;
    }
    // The block at p, or the last one, laid against the end; its first `skip` line feeds
    // and the rest of its bytes before p were tested before.
    ULONG q = p;
    if (filled - p < W + REACH + 1) {
      if (filled < W + REACH + 1 || p >= filled - REACH - 1) {
        break;
      }
      q = filled - W - REACH - 1;
    }
    const ULONG skip = p - q;
    const char* const at = data + q;
    const V here = O::load(at);
    const V next = O::load(at + 1);
    M hits = firstHits(at, here);
    const M others = TEXT ? othersAt(here, next) : hits;
    if (skip == 0 && O::empty(O::orM(hits, others))) {
      p += W;
      continue;
    }
    hits = O::zeroIn(hits, O::either(O::either(O::differ(O::load(at + at2), fold2, value2),
                                               O::differ(O::load(at + at3), fold3, value3)),
                                     O::either(O::differ(O::load(at + at4), fold4, value4),
                                               O::differ(O::load(at + at5), fold5, value5))));
    const uint64_t kept = ~uint64_t{0} << skip;
    const uint64_t lines = O::bits(hits) & kept;
    const uint64_t ctrlZ = TEXT ? O::bits(O::equal(here, ctrlZs)) & kept : 0;
    const uint64_t stray = TEXT ? O::bits(others) & ~ctrlZ & kept : 0;
    if ((lines | ctrlZ | stray) == 0) {
      p = q + W;
      continue;
    }
    // The first of them in the data decides; a line passed at bit i starts at bit i + 1.
    const int line = lines != 0 ? __builtin_ctzll(lines) : 64;
    const int z = ctrlZ != 0 ? __builtin_ctzll(ctrlZ) : 64;
    const int r = stray != 0 ? __builtin_ctzll(stray) : 64;
    if (TEXT && r < line && r < z) {
      return BlockHit{Met::StrayReturn, q + static_cast<ULONG>(r)};
    }
    if (line < z) {
      return BlockHit{Met::Line, q + static_cast<ULONG>(line) + 1};
    }
    return BlockHit{Met::CtrlZ, q + static_cast<ULONG>(z)};
  }
  return BlockHit{Met::Tail, p};
}

// The line starts after the line feeds in data[p, end), judged one by one with
// lineMayBeginWith: the first that may begin with the word, or end. No Ctrl-Z stands there.
ULONG firstLineThatMay(const char* data, ULONG p, ULONG end, ULONG filled,
                       const LineWordSearch& search) {
  while (p < end) {
    const void* lf = std::memchr(data + p, '\n', end - p);
    if (lf == nullptr) {
      return end;
    }
    const auto q = static_cast<ULONG>(static_cast<const char*>(lf) - data);
    if (q + 1 < filled && lineMayBeginWith(data, q + 1, filled, search)) {
      return q + 1;
    }
    p = q + 1;
  }
  return end;
}

// The block loop's finds judged one by one: a line that passed the probes is compared whole
// with lineMayBeginWith, the lines that a stray carriage return may have hidden from the
// probes are judged again the same way, and the blocks go on after them. The bytes the
// block loop leaves at the end go through scanBytes, from REACH + 1 bytes back, whose lines
// a stray carriage return there may have hidden too.
template <BlockHit (*BLOCKS)(const char*, ULONG, ULONG, const LineWordProbes&)>
LineScanStop scanWith(const char* data, ULONG from, ULONG filled, const LineWordSearch& search,
                      const LineWordProbes& probes) {
  ULONG p = from;
  for (;;) {
    const BlockHit hit = BLOCKS(data, p, filled, probes);
    const ULONG back = hit.at - from > REACH ? hit.at - REACH - 1 : from;
    switch (hit.met) {
      case Met::CtrlZ:
        return LineScanStop{hit.at, false, true};
      case Met::Tail:
        return scanBytes(data, hit.at > from ? back : from, filled, search);
      case Met::StrayReturn: {
        const ULONG line = firstLineThatMay(data, back, hit.at + 1, filled, search);
        if (line <= hit.at) {
          return stopAtLine(data, line, filled, search);
        }
        p = hit.at + 1;
        break;
      }
      case Met::Line:
        if (lineMayBeginWith(data, hit.at, filled, search)) {
          return stopAtLine(data, hit.at, filled, search);
        }
        p = hit.at;
        break;
    }
  }
}

#if defined(__SSE2__)
BlockHit sse2Text(const char* data, ULONG p, ULONG filled, const LineWordProbes& probes) {
  return scanBlocks<Sse2Ops, true>(data, p, filled, probes);
}
BlockHit sse2Bytes(const char* data, ULONG p, ULONG filled, const LineWordProbes& probes) {
  return scanBlocks<Sse2Ops, false>(data, p, filled, probes);
}
#endif

#if defined(VELMO_WORD_SCAN_AVX2)
#define VELMO_AVX2_BLOCKS __attribute__((target("avx2"), flatten))
#define VELMO_AVX512_BLOCKS __attribute__((target("avx512f,avx512bw"), flatten))
VELMO_AVX2_BLOCKS BlockHit avx2Text(const char* data, ULONG p, ULONG filled,
                                    const LineWordProbes& probes) {
  return scanBlocks<Avx2Ops, true>(data, p, filled, probes);
}
VELMO_AVX2_BLOCKS BlockHit avx2Bytes(const char* data, ULONG p, ULONG filled,
                                     const LineWordProbes& probes) {
  return scanBlocks<Avx2Ops, false>(data, p, filled, probes);
}
VELMO_AVX512_BLOCKS BlockHit avx512Text(const char* data, ULONG p, ULONG filled,
                                        const LineWordProbes& probes) {
  return scanBlocks<Avx512Ops, true>(data, p, filled, probes);
}
VELMO_AVX512_BLOCKS BlockHit avx512Bytes(const char* data, ULONG p, ULONG filled,
                                         const LineWordProbes& probes) {
  return scanBlocks<Avx512Ops, false>(data, p, filled, probes);
}
#undef VELMO_AVX2_BLOCKS
#undef VELMO_AVX512_BLOCKS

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

LineWordProbes lineWordProbes(const LineWordSearch& search, const char* sample, ULONG sampleSize) {
  LineWordProbes probes{};
  const ULONG n = search.length;
  // Names of one kind of file differ in their last characters before and after the last '.'
  // (NODEDIFF.001 and NODEDIFF.365, NODE0101.ZIP and NODE0102.ZIP): the last byte within reach
  // and the one before it, the byte before the '.' and the one before that (without a '.',
  // the two bytes before the last two), besides the first and the second.
  const ULONG last = n - 1 < REACH ? n - 1 : REACH;
  ULONG dot = n;
  for (ULONG i = n; i > 0 && dot == n; --i) {
    dot = search.word[i - 1] == '.' ? i - 1 : n;
  }
  const ULONG stemEnd = dot < n ? dot : n >= 2 ? n - 2 : 0;
  const auto before = [](ULONG at, ULONG k) { return at >= k ? at - k : 0; };
  const ULONG wanted[LineWordProbes::MAX] = {
      0, last, before(last, 1), before(stemEnd, 1), before(stemEnd, 2), 1};
  for (int w = 0; w < LineWordProbes::MAX; ++w) {
    const ULONG offset = wanted[w];
    if ((w > 0 && offset == 0) || offset >= n || offset > REACH) {
      continue;
    }
    bool seen = false;
    for (int k = 0; k < probes.count; ++k) {
      seen = seen || probes.offset[k] == offset;
    }
    if (seen) {
      continue;
    }
    const AsciiFoldProbe fold = asciiFoldProbe(search.word[offset], search.anyLetterCase);
    probes.offset[probes.count] = offset;
    probes.fold[probes.count] = fold.fold;
    probes.value[probes.count] = fold.value;
    ++probes.count;
  }
  // The sample's lines, each as the set of probes that hold at its start.
  ULONG linesWith[1U << LineWordProbes::MAX] = {};
  for (ULONG at = 0; sample != nullptr && at < sampleSize;) {
    unsigned holding = 0;
    for (int k = 0; k < probes.count; ++k) {
      const ULONG byte = at + probes.offset[k];
      if (byte < sampleSize &&
          static_cast<char>(sample[byte] | probes.fold[k]) == probes.value[k]) {
        holding |= 1U << k;
      }
    }
    ++linesWith[holding];
    const void* lf = std::memchr(sample + at, '\n', sampleSize - at);
    at = lf != nullptr ? static_cast<ULONG>(static_cast<const char*>(lf) - sample) + 1 : sampleSize;
  }
  // The probe that the fewest of those lines pass, then the one that the fewest of those
  // that pass it pass as well (of those alike, the one the fewest pass alone, since a sample
  // that none passes tells nothing about them together); the order stays as above where the
  // sample does not tell them apart.
  const auto passing = [&](unsigned all) {
    ULONG lines = 0;
    for (unsigned set = 0; set < (1U << LineWordProbes::MAX); ++set) {
      lines += (set & all) == all ? linesWith[set] : 0;
    }
    return lines;
  };
  int order[LineWordProbes::MAX] = {0, 1, 2, 3, 4, 5};
  unsigned chosen = 0;
  for (int slot = 0; slot < 2 && slot < probes.count; ++slot) {
    int best = slot;
    for (int k = slot + 1; k < probes.count; ++k) {
      const ULONG together = passing(chosen | 1U << order[k]);
      const ULONG bestTogether = passing(chosen | 1U << order[best]);
      if (together < bestTogether ||
          (together == bestTogether && passing(1U << order[k]) < passing(1U << order[best]))) {
        best = k;
      }
    }
    std::rotate(order + slot, order + best, order + best + 1);
    chosen |= 1U << order[slot];
  }
  // The first byte and the last stay first unless the sample shows a pair that lets fewer
  // lines by: a few kilobytes cannot tell apart pairs that all let none of them by.
  if (probes.count < 2 || passing(3U) <= passing(chosen)) {
    return probes;
  }
  LineWordProbes ranked = probes;
  for (int k = 0; k < probes.count; ++k) {
    ranked.offset[k] = probes.offset[order[k]];
    ranked.fold[k] = probes.fold[order[k]];
    ranked.value[k] = probes.value[order[k]];
  }
  return ranked;
}

LineWordProbes lineWordProbes(const LineWordSearch& search) {
  return lineWordProbes(search, nullptr, 0);
}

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
    const AsciiFoldProbe probe = asciiFoldProbe(search.word[j], search.anyLetterCase);
    if (static_cast<char>(b | probe.fold) != probe.value) {
      return false;
    }
  }
  return true;
}

LineScanStop findLineMayBeginWith(const char* data, ULONG from, ULONG filled,
                                  const LineWordSearch& search, const LineWordProbes& probes) {
  if (from >= filled) {
    return LineScanStop{filled, false, false};
  }
#if defined(VELMO_WORD_SCAN_AVX2)
  if (wordScanBits == 512) {
    return search.text ? scanWith<avx512Text>(data, from, filled, search, probes)
                       : scanWith<avx512Bytes>(data, from, filled, search, probes);
  }
  if (wordScanBits == 256) {
    return search.text ? scanWith<avx2Text>(data, from, filled, search, probes)
                       : scanWith<avx2Bytes>(data, from, filled, search, probes);
  }
#endif
#if defined(__SSE2__)
  return search.text ? scanWith<sse2Text>(data, from, filled, search, probes)
                     : scanWith<sse2Bytes>(data, from, filled, search, probes);
#else
  static_cast<void>(probes);
  return scanBytes(data, from, filled, search);
#endif
}

LineScanStop findLineMayBeginWith(const char* data, ULONG from, ULONG filled,
                                  const LineWordSearch& search) {
  return findLineMayBeginWith(data, from, filled, search, lineWordProbes(search));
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

void passLinesNotBeginningWith(DosStream* stream, const LineWordSearch& search,
                               const LineWordProbes& probes) {
  if (search.word == nullptr || search.length == 0) {
    return;
  }
  LineWordSearch inStream = search;
  bool atLineStart = true;
  for (;;) {
    const DosStreamBytes in = dosStreamBytesInHand(stream);
    if (in.count == 0) {
      return;
    }
    inStream.text = in.text;
    if (atLineStart && lineMayBeginWith(in.bytes, 0, in.count, inStream)) {
      return;
    }
    const LineScanStop stop = findLineMayBeginWith(in.bytes, 0, in.count, inStream, probes);
    if (stop.ctrlZ) {
      dosEndStreamAt(stream, stop.next);
      dosPassStreamBytes(stream, stop.next);
      return;
    }
    dosPassStreamBytes(stream, stop.next);
    if (stop.next < in.count) {
      return;
    }
    atLineStart = stop.endsAtLineFeed;
  }
}
