// Times whole processes side by side: every contender is started as a process of its own
// (fork, exec, wait; its output to /dev/null), the contenders take turns run by run, and the
// figure for each contender after the first is the median of the ratios first/contender
// taken run by run, with the spread of those ratios. Nothing is compared with a time taken
// inside a process.
//
//   race_bench RUNS LABEL -- COMMAND... [::: LABEL -- COMMAND...]...
//
// Prints one line per contender (median milliseconds) and then, per contender after the
// first, "ratio FIRST/OTHER median M (min A, max B)". A contender that fails (exit code not 0
// or 1, so that a grep that counts nothing still counts) ends the run with code 1.
#include <fcntl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Contender {
  std::string label;
  std::vector<char*> argv;
  std::vector<double> times;
};

double nowMs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t mid = v.size() / 2;
  return v.size() % 2 != 0 ? v[mid] : (v[mid - 1] + v[mid]) / 2;
}

// One run of the contender; -1 when it could not be run or failed.
double runOnce(const Contender& c) {
  const double start = nowMs();
  const pid_t pid = fork();
  if (pid < 0) {
    return -1;
  }
  if (pid == 0) {
    const int devNull = open("/dev/null", O_WRONLY);
    if (devNull >= 0) {
      dup2(devNull, 1);
    }
    execvp(c.argv[0], c.argv.data());
    _exit(127);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
  }
  const double elapsed = nowMs() - start;
  if (!WIFEXITED(status) || WEXITSTATUS(status) > 1) {
    return -1;
  }
  return elapsed;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: %s RUNS LABEL -- COMMAND... [::: LABEL -- COMMAND...]...\n",
                 argv[0]);
    return 2;
  }
  const int runs = std::max(1, std::atoi(argv[1]));
  std::vector<Contender> contenders;
  for (int i = 2; i < argc;) {
    Contender c;
    c.label = argv[i++];
    if (i >= argc || std::strcmp(argv[i], "--") != 0) {
      std::fprintf(stderr, "expected -- after %s\n", c.label.c_str());
      return 2;
    }
    ++i;
    while (i < argc && std::strcmp(argv[i], ":::") != 0) {
      c.argv.push_back(argv[i++]);
    }
    if (i < argc) {
      ++i;
    }
    if (c.argv.empty()) {
      std::fprintf(stderr, "%s has no command\n", c.label.c_str());
      return 2;
    }
    c.argv.push_back(nullptr);
    contenders.push_back(std::move(c));
  }
  // One warm-up round, not counted: files in the page cache, programs loaded once.
  for (Contender& c : contenders) {
    if (runOnce(c) < 0) {
      std::fprintf(stderr, "%s failed\n", c.label.c_str());
      return 1;
    }
  }
  for (int r = 0; r < runs; ++r) {
    // The order rotates, so that no contender always runs right after the same one.
    for (std::size_t k = 0; k < contenders.size(); ++k) {
      Contender& c = contenders[(k + static_cast<std::size_t>(r)) % contenders.size()];
      const double t = runOnce(c);
      if (t < 0) {
        std::fprintf(stderr, "%s failed\n", c.label.c_str());
        return 1;
      }
      c.times.push_back(t);
    }
  }
  for (const Contender& c : contenders) {
    std::printf("%-28s median %9.2f ms over %d runs\n", c.label.c_str(), median(c.times), runs);
  }
  const Contender& first = contenders.front();
  for (std::size_t k = 1; k < contenders.size(); ++k) {
    std::vector<double> ratios;
    for (int r = 0; r < runs; ++r) {
      ratios.push_back(first.times[static_cast<std::size_t>(r)] /
                       contenders[k].times[static_cast<std::size_t>(r)]);
    }
    const auto [low, high] = std::minmax_element(ratios.begin(), ratios.end());
    std::printf("ratio %s/%s median %.2f (min %.2f, max %.2f)\n", first.label.c_str(),
                contenders[k].label.c_str(), median(ratios), *low, *high);
  }
  return 0;
}
