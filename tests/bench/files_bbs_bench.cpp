// The FILES.BBS look-up as a process of its own, for timing side by side with other programs:
//   files_bbs_bench LIST NAME      looks NAME up in LIST the way the Files Bbs command does
//                                  (a reader made, one find, the reader gone) and prints the
//                                  result; exit code 0 found, 1 not found.
//   files_bbs_bench --read LIST    reads LIST with read(2) in 8192-byte pieces and nothing
//                                  else: the floor that the look-up's stream buffer sets.
//   files_bbs_bench --count LIST   the same reads, each piece's line feeds counted 32 bytes at
//                                  a time (AVX2; 16 with SSE2): about the floor of any scan
//                                  that looks at every byte of those pieces once.
//   files_bbs_bench --generate LIST MEGABYTES NAME [SHAPE]
//                                  writes a list of about that size with realistic entries
//                                  (name, size, date, description, indented continuation
//                                  lines, CR LF line ends) and NAME among the last entries.
// SHAPE says how the other names look beside NAME: "varied" (any letters and digits),
// "onekind" (each shares its first 8 characters with NAME, as in an area of one kind of file),
// "sameletter" (each starts with NAME's first letter) or "nodediff" (each is NAME with other
// digits, as NODEDIFF.001 to NODEDIFF.365 of a nodelist difference area; NAME needs one).
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "support/files_bbs.h"

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace {

constexpr int32_t DESCRIPTION_SIZE = 2048;
constexpr int32_t LINE_LENGTH = 256;
constexpr char CONT_CHAR = ' ';
constexpr int32_t CONT_COLUMN = 31;

struct Random {
  uint64_t state = 0x9E3779B97F4A7C15ULL;
  uint32_t next() {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return static_cast<uint32_t>(state >> 16);
  }
  uint32_t below(uint32_t n) { return next() % n; }
};

const char* const WORDS[] = {
    "utility", "archive", "update", "release",  "version", "manager", "editor",  "viewer",
    "network", "mailer",  "tosser", "nodelist", "weekly",  "segment", "for",     "the",
    "with",    "and",     "source", "docs",     "OS/2",    "DOS",     "Windows", "fixes",
    "new",     "fast",    "small",  "full",     "screen",  "text",    "files",   "echo",
};
constexpr uint32_t WORD_COUNT = sizeof WORDS / sizeof WORDS[0];
const char* const EXTENSIONS[] = {".ZIP", ".ARJ", ".LZH", ".RAR", ".TXT", ".EXE"};

void appendWords(std::string& out, Random& random, uint32_t words) {
  for (uint32_t i = 0; i < words; ++i) {
    if (i > 0) {
      out += ' ';
    }
    out += WORDS[random.below(WORD_COUNT)];
  }
}

enum class Shape { Varied, OneKind, SameLetter, NodeDiff };

char randomNameCharacter(Random& random) {
  const uint32_t pick = random.below(36);
  return static_cast<char>(pick < 26 ? 'A' + pick : '0' + (pick - 26));
}

// A name beside `sought` in the given shape; never `sought` itself.
void appendName(std::string& out, Random& random, const std::string& sought, Shape shape) {
  if (shape == Shape::NodeDiff) {
    for (;;) {
      std::string name = sought;
      for (char& c : name) {
        c = c >= '0' && c <= '9' ? static_cast<char>('0' + random.below(10)) : c;
      }
      if (name != sought) {
        out += name;
        return;
      }
    }
  }
  if (shape == Shape::OneKind) {
    // The first 8 characters of the sought name, then a varying tail of 1 to 4 characters.
    for (;;) {
      std::string name = sought.substr(0, 8);
      const uint32_t tail = 1 + random.below(4);
      name += '.';
      for (uint32_t i = 1; i < tail; ++i) {
        name += randomNameCharacter(random);
      }
      if (name != sought) {
        out += name;
        return;
      }
    }
  }
  const uint32_t length = 3 + random.below(6);
  for (uint32_t i = 0; i < length; ++i) {
    out += i == 0 && shape == Shape::SameLetter ? sought[0] : randomNameCharacter(random);
  }
  out += EXTENSIONS[random.below(6)];
}

void appendEntry(std::string& out, Random& random, const char* fixedName, const std::string& sought,
                 Shape shape) {
  char field[64];
  if (fixedName != nullptr) {
    out += fixedName;
  } else {
    appendName(out, random, sought, shape);
  }
  std::snprintf(field, sizeof field, " %u %02u-%02u-%02u ", 1000 + random.below(4000000),
                1 + random.below(12), 1 + random.below(28), random.below(100));
  out += field;
  appendWords(out, random, 4 + random.below(6));
  out += "\r\n";
  const uint32_t continuations = random.below(4);
  for (uint32_t i = 0; i < continuations; ++i) {
    out.append(CONT_COLUMN, ' ');
    appendWords(out, random, 3 + random.below(7));
    out += "\r\n";
  }
  if (random.below(50) == 0) {
    out += "-------------------------------------------------------------------------\r\n";
  }
}

int generate(const char* path, long megabytes, const std::string& name, Shape shape) {
  std::FILE* file = std::fopen(path, "wb");
  if (file == nullptr) {
    std::perror(path);
    return 1;
  }
  const uint64_t total = static_cast<uint64_t>(megabytes) * 1000000ULL;
  const uint64_t targetAt = total - total / 1000;  // near the end
  Random random;
  std::string chunk;
  chunk.reserve(1 << 20);
  uint64_t written = 0;
  bool placed = false;
  while (written < total) {
    chunk.clear();
    while (chunk.size() < (1U << 20) - 4096) {
      const bool here = !placed && written + chunk.size() >= targetAt;
      appendEntry(chunk, random, here ? name.c_str() : nullptr, name, shape);
      placed = placed || here;
    }
    if (std::fwrite(chunk.data(), 1, chunk.size(), file) != chunk.size()) {
      std::perror(path);
      std::fclose(file);
      return 1;
    }
    written += chunk.size();
  }
  return std::fclose(file) == 0 ? 0 : 1;
}

int lookUp(const char* list, const char* name) {
  static char description[DESCRIPTION_SIZE];
  int32_t result = 1;
  {
    FilesBbsReader reader(list, DESCRIPTION_SIZE, LINE_LENGTH, CONT_CHAR, CONT_COLUMN, 0);
    result = reader.find(name, description);
  }
  if (result != 0) {
    std::printf("find result %d\n", result);
    return result == 1 ? 1 : 2;
  }
  std::printf("found, description %zu characters\n", std::strlen(description));
  return 0;
}

int readAll(const char* list) {
  const int fd = open(list, O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    std::perror(list);
    return 2;
  }
  static char buffer[8192];
  uint64_t total = 0;
  ssize_t got = 0;
  while ((got = read(fd, buffer, sizeof buffer)) > 0) {
    total += static_cast<uint64_t>(got);
  }
  close(fd);
  std::printf("%llu bytes\n", static_cast<unsigned long long>(total));
  return got < 0 ? 2 : 0;
}

// The line feeds in buffer[0, n): 32 bytes a step with AVX2 where the processor has it, else
// 16 with SSE2, the byte counters summed before any of them can overflow.
#if defined(__SSE2__)
uint64_t sumCounters(__m128i counters) {
  const __m128i sums = _mm_sad_epu8(counters, _mm_setzero_si128());
  return static_cast<uint64_t>(_mm_cvtsi128_si64(sums)) +
         static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums)));
}
#endif

#if defined(__SSE2__) && defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define VELMO_COUNT_AVX2 1
__attribute__((target("avx2"))) uint64_t lineFeedsIn32s(const char* buffer, size_t n,
                                                        size_t* done) {
  uint64_t count = 0;
  size_t i = 0;
  const __m256i lineFeeds = _mm256_set1_epi8('\n');
  while (n - i >= 32) {
    __m256i counters = _mm256_setzero_si256();
    for (int step = 0; step < 255 && n - i >= 32; ++step, i += 32) {
      __m256i bytes;
      std::memcpy(&bytes, buffer + i, sizeof bytes);
      counters = _mm256_sub_epi8(counters, _mm256_cmpeq_epi8(bytes, lineFeeds));
    }
    count += sumCounters(_mm256_castsi256_si128(counters)) +
             sumCounters(_mm256_extracti128_si256(counters, 1));
  }
  *done = i;
  return count;
}
const bool avx2There = [] {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") != 0;
}();
#endif

uint64_t lineFeedsIn(const char* buffer, size_t n) {
  uint64_t count = 0;
  size_t i = 0;
#if defined(VELMO_COUNT_AVX2)
  if (avx2There) {
    count = lineFeedsIn32s(buffer, n, &i);
  }
#endif
#if defined(__SSE2__)
  const __m128i lineFeeds = _mm_set1_epi8('\n');
  while (n - i >= 16) {
    __m128i counters = _mm_setzero_si128();
    for (int step = 0; step < 255 && n - i >= 16; ++step, i += 16) {
      __m128i bytes;
      std::memcpy(&bytes, buffer + i, sizeof bytes);
      counters = _mm_sub_epi8(counters, _mm_cmpeq_epi8(bytes, lineFeeds));
    }
    count += sumCounters(counters);
  }
#endif
  for (; i < n; ++i) {
    count += buffer[i] == '\n' ? 1 : 0;
  }
  return count;
}

int countLines(const char* list) {
  const int fd = open(list, O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    std::perror(list);
    return 2;
  }
  static char buffer[8192];
  uint64_t lines = 0;
  ssize_t got = 0;
  while ((got = read(fd, buffer, sizeof buffer)) > 0) {
    lines += lineFeedsIn(buffer, static_cast<size_t>(got));
  }
  close(fd);
  std::printf("%llu lines\n", static_cast<unsigned long long>(lines));
  return got < 0 ? 2 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 5 && std::strcmp(argv[1], "--generate") == 0) {
    const std::string shapeName = argc > 5 ? argv[5] : "varied";
    Shape shape = Shape::Varied;
    if (shapeName == "onekind") {
      shape = Shape::OneKind;
    } else if (shapeName == "sameletter") {
      shape = Shape::SameLetter;
    } else if (shapeName == "nodediff") {
      shape = Shape::NodeDiff;
    } else if (shapeName != "varied") {
      std::fprintf(stderr, "unknown shape %s\n", shapeName.c_str());
      return 2;
    }
    const std::string name = argv[4];
    if (name.size() < 9) {
      std::fprintf(stderr, "the name needs at least 9 characters\n");
      return 2;
    }
    if (shape == Shape::NodeDiff && name.find_first_of("0123456789") == std::string::npos) {
      std::fprintf(stderr, "the nodediff shape needs a name with digits\n");
      return 2;
    }
    return generate(argv[2], std::atol(argv[3]), name, shape);
  }
  if (argc == 3 && std::strcmp(argv[1], "--read") == 0) {
    return readAll(argv[2]);
  }
  if (argc == 3 && std::strcmp(argv[1], "--count") == 0) {
    return countLines(argv[2]);
  }
  if (argc != 3) {
    std::fprintf(stderr,
                 "usage: %s LIST NAME\n"
                 "       %s --read LIST\n"
                 "       %s --count LIST\n"
                 "       %s --generate LIST MEGABYTES NAME [varied|onekind|sameletter|nodediff]\n",
                 argv[0], argv[0], argv[0], argv[0]);
    return 2;
  }
  return lookUp(argv[1], argv[2]);
}
