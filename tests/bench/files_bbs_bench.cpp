// FILES.BBS lookup figures: files_bbs_bench LIST NAME [REPEATS] looks NAME up in LIST the
// way the Files Bbs command does (a reader made, one find, the reader gone), REPEATS times,
// and prints the median and the fastest time in milliseconds.
// files_bbs_bench --generate LIST MEGABYTES [NAME] writes a list of about that size with
// realistic entries (name, size, date, description, indented continuation lines, CR LF line
// ends) and puts NAME (default TARGET99.ZIP) among the last entries.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "support/files_bbs.h"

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
    "utility", "archive", "update",  "release", "version", "manager", "editor", "viewer",
    "network", "mailer",  "tosser",  "nodelist", "weekly", "segment", "for",    "the",
    "with",    "and",     "source",  "docs",    "OS/2",    "DOS",     "Windows", "fixes",
    "new",     "fast",    "small",   "full",    "screen",  "text",    "files",   "echo",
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

void appendEntry(std::string& out, Random& random, const char* fixedName) {
  char field[64];
  if (fixedName != nullptr) {
    out += fixedName;
  } else {
    const uint32_t length = 3 + random.below(6);
    for (uint32_t i = 0; i < length; ++i) {
      const uint32_t pick = random.below(36);
      out += static_cast<char>(pick < 26 ? 'A' + pick : '0' + (pick - 26));
    }
    out += EXTENSIONS[random.below(6)];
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

int generate(const char* path, long megabytes, const char* name) {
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
      appendEntry(chunk, random, here ? name : nullptr);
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

int lookUp(const char* list, const char* name, int repeats) {
  std::vector<double> times;
  int32_t result = 1;
  static char description[DESCRIPTION_SIZE];
  for (int i = 0; i < repeats; ++i) {
    const auto start = std::chrono::steady_clock::now();
    {
      FilesBbsReader reader(list, DESCRIPTION_SIZE, LINE_LENGTH, CONT_CHAR, CONT_COLUMN, 0);
      result = reader.find(name, description);
    }
    const auto stop = std::chrono::steady_clock::now();
    times.push_back(std::chrono::duration<double, std::milli>(stop - start).count());
  }
  std::sort(times.begin(), times.end());
  std::printf("find result %d, description %zu characters\n", result, std::strlen(description));
  std::printf("lookup median %.2f ms, fastest %.2f ms over %d runs\n", times[times.size() / 2],
              times.front(), repeats);
  return result == 0 ? 0 : 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 4 && std::strcmp(argv[1], "--generate") == 0) {
    return generate(argv[2], std::atol(argv[3]), argc > 4 ? argv[4] : "TARGET99.ZIP");
  }
  if (argc < 3) {
    std::fprintf(stderr,
                 "usage: %s LIST NAME [REPEATS]\n"
                 "       %s --generate LIST MEGABYTES [NAME]\n",
                 argv[0], argv[0]);
    return 1;
  }
  const int repeats = argc > 3 ? std::max(1, std::atoi(argv[3])) : 9;
  return lookUp(argv[1], argv[2], repeats);
}
