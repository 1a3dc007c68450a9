// The hatch figures: whole velmo-hatch processes on a node of three links, every run from the
// same start (the area, the outbound and the spool made anew, then everything synced).
//
//   hatch_bench --big VELMO_HATCH CRC32_PASS MIB RUNS
//     One MIB file hatched by copy, against `crc32_pass --cp` (cp of the file into the area's
//     directory, then zlib's CRC-32 over the copy), the same with the copy synced, and the
//     bare copy of a hatch (`crc32_pass ROUTINE --copy`: read, CRC and write in one pass,
//     synced) with zlib's CRC and with libdeflate's, the contenders taking turns run by run
//     after a warm-up round; the median of the per-run ratios with their spread, and
//     velmo-hatch's peak resident memory.
//   hatch_bench --spool VELMO_HATCH REQUESTS RUNS
//     A spool of REQUESTS small files hatched by copy in one run: the time per request.
//
// The peak is the child's ru_maxrss from wait4: the larger of the forked image before exec and
// the program's own peak, so a figure above that of /bin/true, started the same way, is the
// program's own.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/bench/figures_fixture.h"
#include "tests/common/node_config_fixture.h"

namespace {

constexpr int LINKS = 3;
constexpr std::size_t SMALL_FILE_SIZE = 4096;

struct Run {
  double ms = -1;  // -1: it could not be started, or failed
  long peakKiB = 0;
};

double nowMs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// Runs `argv` as a process of its own, its output into `log`; the time from fork to reaping.
Run runProcess(const std::vector<std::string>& argv, const std::string& log) {
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  Run run;
  const double start = nowMs();
  const pid_t pid = fork();
  if (pid < 0) return run;
  if (pid == 0) {
    const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (out >= 0) {
      dup2(out, 1);
      dup2(out, 2);
    }
    execv(args[0], args.data());
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  while (wait4(pid, &status, 0, &usage) < 0) {
  }
  const double elapsed = nowMs() - start;
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
    run.ms = elapsed;
    run.peakKiB = usage.ru_maxrss;
  }
  return run;
}

bool writeBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  return static_cast<bool>(out);
}

// A file of `mib` MiB that no compression or sparse allocation shrinks.
bool writeNoise(const std::string& path, long mib) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  std::mt19937_64 random(1073741824);
  std::vector<std::uint64_t> block((1 << 20) / sizeof(std::uint64_t));
  for (long i = 0; i < mib && out; ++i) {
    for (auto& word : block) word = random();
    out.write(reinterpret_cast<const char*>(block.data()), 1 << 20);
  }
  out.close();
  return static_cast<bool>(out);
}

// The node: main address 2:5020/1, one area BENCH with three links of normal flavour.
class Node {
 public:
  explicit Node(const bench::ScratchDir& dir)
      : dir_(dir),
        area_(dir.addDirectory("area")),
        outbound_(dir.addDirectory("outbound")),
        spool_(dir.path("spool/requests.jsonl")),
        config_(dir.path("node.conf")) {
    dir.addDirectory("spool");
    dir.addDirectory("pass");
    velmo_test::ConfigNode node;
    node.address = "2:5020/1";
    node.outbound = dir.path("outbound");
    node.passDir = dir.path("pass/");
    velmo_test::ConfigArea area{"BENCH", area_, "", "The figures' area", {}};
    for (int i = 0; i < LINKS; ++i) {
      const std::string aka = "2:5020/" + std::to_string(i + 2);
      node.links.push_back({"Link" + std::to_string(i + 2), aka, "2:5020/1",
                            "PW" + std::to_string(i + 2), "", "normal"});
      area.links.push_back(aka);
    }
    node.areas.push_back(area);
    configWritten_ = writeBytes(config_, velmo_test::fidoconfigText(node));
  }

  // How long each reset waits after its sync (0 for the spool's small files).
  void settle(int ms) { settleMs_ = ms; }
  // false when the node's configuration could not be written.
  bool ready() const { return configWritten_; }
  const std::string& area() const { return area_; }
  std::vector<std::string> hatchCommand(const std::string& velmoHatch) const {
    return {velmoHatch, "--config", config_, spool_};
  }
  std::string log() const { return dir_.path("run.log"); }

  // The area, the outbound and the spool's directory emptied, the spool written with one
  // copy request per file, and everything synced, so that no run pays for another's writes.
  bool reset(const std::vector<std::string>& files) const {
    for (const std::string& directory : {area_, outbound_, dir_.path("spool/")}) {
      std::error_code ignored;
      for (const auto& entry : std::filesystem::directory_iterator(directory, ignored)) {
        std::filesystem::remove_all(entry.path(), ignored);
      }
    }
    std::string spool;
    for (const std::string& file : files) {
      spool += "{\"area\":\"BENCH\",\"file\":\"" + file +
               "\",\"replaces\":\"\",\"shortDesc\":\"A file of the figures\",\"longDesc\":"
               "\"\",\"type\":\"copy\",\"noloc\":false}\n";
    }
    const bool written = writeBytes(spool_, spool);
    ::sync();
    // A file system mounted with online discard trims the blocks of the removed copy after
    // the sync; the pause lets that end before the next run writes.
    std::this_thread::sleep_for(std::chrono::milliseconds(settleMs_));
    return written;
  }

  // How many of the hatched files the area holds (its file list left out).
  std::size_t filesInArea() const {
    std::size_t count = 0;
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(area_, ignored)) {
      std::string name = entry.path().filename().string();
      if (entry.is_regular_file(ignored) && name.size() == 10 && name.compare(6, 4, ".ZIP") == 0)
        ++count;
    }
    return count;
  }

 private:
  const bench::ScratchDir& dir_;
  std::string area_, outbound_, spool_, config_;
  bool configWritten_ = false;
  int settleMs_ = 0;
};

void printRatio(const char* label, const std::vector<double>& first,
                const std::vector<double>& other) {
  std::vector<double> ratios;
  for (std::size_t i = 0; i < first.size(); ++i) ratios.push_back(first[i] / other[i]);
  const auto [low, high] = std::minmax_element(ratios.begin(), ratios.end());
  std::printf("ratio %s median %.2f (min %.2f, max %.2f)\n", label, bench::median(ratios), *low,
              *high);
}

// Names what failed, with the last lines of the failed run's output.
int fail(const char* what, const Node& node) {
  std::fprintf(stderr, "hatch_bench: %s failed; the end of its output:\n", what);
  std::ifstream log(node.log());
  std::vector<std::string> lines;
  for (std::string line; std::getline(log, line);) lines.push_back(line);
  const std::size_t from = lines.size() > 20 ? lines.size() - 20 : 0;
  for (std::size_t i = from; i < lines.size(); ++i)
    std::fprintf(stderr, "  %s\n", lines[i].c_str());
  return 1;
}

long trueFloorKiB(const std::string& log) { return runProcess({"/bin/true"}, log).peakKiB; }

void printPeak(const std::vector<long>& peaks, long floor) {
  std::vector<double> values(peaks.begin(), peaks.end());
  std::printf("peak RSS velmo-hatch median %.0f KiB, max %ld KiB (/bin/true: %ld KiB)\n",
              bench::median(values), *std::max_element(peaks.begin(), peaks.end()), floor);
}

int bigFile(const std::string& velmoHatch, const std::string& crc32Pass, long mib, int runs) {
  bench::ScratchDir dir;
  Node node(dir);
  if (!node.ready()) return fail("writing the node's configuration", node);
  node.settle(2000);
  const std::string source = dir.path("src/BIG.BIN");
  dir.addDirectory("src");
  if (!writeNoise(source, mib)) {
    std::fprintf(stderr, "hatch_bench: cannot write %s\n", source.c_str());
    return 1;
  }
  const std::string copy = node.area() + "BIG.BIN";
  const std::vector<std::pair<std::string, std::vector<std::string>>> contenders = {
      {"velmo-hatch", node.hatchCommand(velmoHatch)},
      {"cp + zlib crc32", {crc32Pass, "--cp", source, copy}},
      {"cp + zlib crc32 + fsync", {crc32Pass, "--cp", source, copy, "--sync"}},
      {"copy with zlib crc32", {crc32Pass, "zlib", "--copy", source, copy}},
      {"copy with libdeflate crc32", {crc32Pass, "libdeflate", "--copy", source, copy}},
  };
  const std::size_t count = contenders.size();
  std::vector<std::vector<double>> times(count);
  std::vector<long> peaks;
  for (int round = -1; round < runs; ++round) {  // round -1 warms up, uncounted
    for (std::size_t k = 0; k < count; ++k) {
      const std::size_t c = (k + static_cast<std::size_t>(std::max(round, 0))) % count;
      if (!node.reset({source})) return fail("writing the spool", node);
      const Run run = runProcess(contenders[c].second, node.log());
      struct stat placed {};
      if (run.ms < 0 || ::stat(copy.c_str(), &placed) != 0 || placed.st_size != mib << 20) {
        return fail(contenders[c].first.c_str(), node);
      }
      if (round < 0) continue;
      times[c].push_back(run.ms);
      if (c == 0) peaks.push_back(run.peakKiB);
    }
  }
  std::printf("%ld MiB hatched by copy to %d links\n", mib, LINKS);
  for (std::size_t c = 0; c < count; ++c) {
    std::printf("%-28s median %9.2f ms over %d runs\n", contenders[c].first.c_str(),
                bench::median(times[c]), runs);
  }
  for (std::size_t c = 1; c < count; ++c) {
    printRatio(("velmo-hatch/(" + contenders[c].first + ")").c_str(), times[0], times[c]);
  }
  // What the bare copy reaches against the yardstick: the floor of a hatch that copies so.
  printRatio("(copy with libdeflate crc32)/(cp + zlib crc32)", times[count - 1], times[1]);
  printPeak(peaks, trueFloorKiB(node.log()));
  return 0;
}

int spool(const std::string& velmoHatch, int requests, int runs) {
  bench::ScratchDir dir;
  Node node(dir);
  if (!node.ready()) return fail("writing the node's configuration", node);
  dir.addDirectory("src");
  std::vector<std::string> files;
  std::mt19937 random(4096);
  for (int i = 0; i < requests; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "src/F%05d.ZIP", i + 1);
    std::string bytes(SMALL_FILE_SIZE, '\0');
    for (char& c : bytes) c = static_cast<char>(random() & 0xFF);
    files.push_back(dir.addFile(name, bytes));
  }
  std::vector<double> perRequest;
  std::vector<long> peaks;
  for (int round = -1; round < runs; ++round) {
    if (!node.reset(files)) return fail("writing the spool", node);
    const Run run = runProcess(node.hatchCommand(velmoHatch), node.log());
    if (run.ms < 0 || node.filesInArea() != files.size()) {
      return fail("velmo-hatch", node);
    }
    if (round < 0) continue;
    perRequest.push_back(run.ms / requests);
    peaks.push_back(run.peakKiB);
  }
  const auto [low, high] = std::minmax_element(perRequest.begin(), perRequest.end());
  std::printf("%d requests of %zu bytes by copy to %d links, %d runs\n", requests, SMALL_FILE_SIZE,
              LINKS, runs);
  std::printf("per request velmo-hatch median %.3f ms (min %.3f, max %.3f)\n",
              bench::median(perRequest), *low, *high);
  printPeak(peaks, trueFloorKiB(node.log()));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 6 && std::strcmp(argv[1], "--big") == 0) {
    return bigFile(argv[2], argv[3], std::max(1L, std::atol(argv[4])),
                   std::max(1, std::atoi(argv[5])));
  }
  if (argc == 5 && std::strcmp(argv[1], "--spool") == 0) {
    return spool(argv[2], std::max(1, std::atoi(argv[3])), std::max(1, std::atoi(argv[4])));
  }
  std::fprintf(stderr,
               "usage: hatch_bench --big VELMO_HATCH CRC32_PASS MIB RUNS\n"
               "       hatch_bench --spool VELMO_HATCH REQUESTS RUNS\n");
  return 2;
}
