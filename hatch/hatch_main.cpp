// velmo-hatch's run: options, configuration, the spool taken, the work files worked through.
#include "hatch/hatch_main.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "hatch/command_run.h"
#include "hatch/crash_points.h"
#include "hatch/hatch_options.h"
#include "hatch/hatch_signals.h"
#include "hatch/report.h"
#include "hatch/requeue.h"
#include "hatch/spool_take.h"
#include "hatch/whole_file.h"
#include "hatch/work_run.h"
#include "host/options.h"
#include "nodeconfig/config_reader.h"
#include "nodeconfig/files_bbs_layout.h"

#ifndef VELMO_VERSION
#define VELMO_VERSION "unknown"
#endif

namespace hatch {
namespace {

// A closed standard handle would let a file opened later take its number and get our
// messages written into it.
void ensureStandardHandles() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) < 0) {
      const int nul = ::open("/dev/null", O_RDWR);
      if (nul >= 0 && nul != fd) {
        ::close(nul);
      }
    }
  }
}

std::string countText(const RunCounts& counts) {
  std::string text = "velmo-hatch: " + std::to_string(counts.hatched) + " hatched, " +
                     std::to_string(counts.failed) + " failed";
  if (counts.setAside > 0) {
    text += ", " + std::to_string(counts.setAside) + " set aside";
  }
  if (counts.failed + counts.setAside > 0) {
    text += " (kept in " + shownText(counts.failedFile) + ")";
  }
  return text;
}

// --dry-run: what each request still to be hatched would do, from the spool and the work
// files left, none of them taken, locked or changed.
void dryRun(const RunSetup& setup) {
  std::vector<std::string> files = listWorkFiles(setup.spool);
  files.push_back(setup.spool);
  int requests = 0;
  for (const std::string& file : files) {
    std::string text;
    std::string error;
    struct stat info {};
    if (::lstat(file.c_str(), &info) != 0 && errno == ENOENT) {
      continue;
    }
    if (!readGuardedFile(file, text, error)) {
      report(stderr, "velmo-hatch: " + error);
      continue;
    }
    const std::vector<std::string> lines = workLines(text);
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (lines[i].empty()) {
        continue;
      }
      ++requests;
      const std::string place = shownText(file) + ":" + std::to_string(i + 1) + ":";
      SpoolRequest request;
      if (!parseSpoolRequest(lines[i], *setup.page, request, error)) {
        report(stdout, place + " would fail: " + error);
        continue;
      }
      report(stdout, place + " " + shownText(request.areaUtf8) + " <- " + shownText(request.file) +
                         " (" + hatchTypeName(request.type) + (request.noloc ? ", noloc" : "") +
                         ")");
      if (!setup.command.empty()) {
        std::string call = "  run " + shownText(setup.command);
        const std::string descFile = request.longDescUtf8.empty() ? "" : "DESC-FILE";
        for (const std::string& arg : commandArguments(request, descFile)) {
          call += " " + shownText(arg);
        }
        report(stdout, call);
        continue;
      }
      for (const std::string& step : describeNativeHatch(*setup.native, request)) {
        report(stdout, "  " + step);
      }
    }
  }
  report(stdout, "velmo-hatch: " + std::to_string(requests) +
                     (requests == 1 ? " request" : " requests") +
                     " would be hatched; nothing was changed");
}

}  // namespace

int runHatch(int argc, char** argv) {
  ensureStandardHandles();
  HatchOptions options;
  const std::string problem = parseHatchOptions(argc, argv, options);
  if (!problem.empty()) {
    report(stderr, "velmo-hatch: " + problem);
    report(stderr, "Try velmo-hatch --help.");
    return EXIT_USAGE;
  }
  if (options.help) {
    std::fputs(hatchUsageText(), stdout);
    return std::fflush(stdout) == 0 ? EXIT_ALL_HATCHED : EXIT_SOME_FAILED;
  }
  if (options.version) {
    std::puts("velmo-hatch " VELMO_VERSION);
    return std::fflush(stdout) == 0 ? EXIT_ALL_HATCHED : EXIT_SOME_FAILED;
  }
  installHatchSignals();
  loadCrashPoint();

  if (options.requeue) {
    RequeueCounts counts;
    std::string error;
    if (!requeueFailed(options.spool, counts, error)) {
      report(stderr, "velmo-hatch: " + error);
      return EXIT_SOME_FAILED;
    }
    std::string text = "velmo-hatch: " + std::to_string(counts.requeued) +
                       (counts.requeued == 1 ? " request" : " requests") + " put back into " +
                       shownText(options.spool);
    if (counts.kept > 0) {
      text += "; " + std::to_string(counts.kept) + " left in " +
              shownText(options.spool + ".failed") +
              " (interrupted while being hatched, or no request: check them by hand)";
    }
    report(stdout, text);
    return counts.kept > 0 ? EXIT_SOME_FAILED : EXIT_ALL_HATCHED;
  }

  std::string error;
  const term::Codepage* page =
      host::resolveCodepage(options.codepage, std::getenv("VELMO_CODEPAGE"), error);
  if (page == nullptr) {
    report(stderr, "velmo-hatch: " + error);
    return EXIT_USAGE;
  }
  nodeconfig::NodeConfig config;
  HatchSetup native;
  if (options.command.empty()) {
    const std::string path = options.configPath.empty()
                                 ? nodeconfig::defaultConfigPath(std::getenv("FIDOCONFIG"))
                                 : options.configPath;
    nodeconfig::ConfigError configError;
    if (nodeconfig::readNodeConfig(path, config, configError) != nodeconfig::CONFIG_OK) {
      report(stderr, "velmo-hatch: " + configError.text());
      return EXIT_USAGE;
    }
    native.config = &config;
    native.layout = nodeconfig::filesBbsLayout(config.fileDescPos, config.fileLDescString);
    native.busyWait = options.busyWait;
  }
  RunSetup setup;
  setup.spool = options.spool;
  setup.page = page;
  setup.command = options.command;
  setup.native = &native;

  if (options.dryRun) {
    dryRun(setup);
    return EXIT_ALL_HATCHED;
  }

  RunCounts counts;
  counts.failedFile = options.spool + ".failed";
  std::string workPath;
  const int taken = takeSpool(options.spool, workPath, error);
  if (taken == TAKE_ERROR || taken == TAKE_UNSYNCED) {
    report(stderr, "velmo-hatch: " + error);
    counts.trouble = true;
  }
  if (taken == TAKE_UNSYNCED) {
    report(stderr, countText(counts));
    return EXIT_SOME_FAILED;
  }
  // The names hold the time they were taken: in name order, the oldest come first.
  for (const std::string& work : listWorkFiles(options.spool)) {
    if (counts.stopped) {
      break;
    }
    workThrough(setup, work, counts);
  }
  if (!counts.stopped) {
    for (const std::string& journal : listOrphanJournals(options.spool)) {
      clearOrphanJournal(journal);
    }
  }
  if (counts.stopped) {
    report(stderr, std::string("velmo-hatch: stopped by ") + hatchSignalName(hatchStopSignal()) +
                       "; the next run goes on where this one stopped");
  }
  const bool allGood = counts.failed + counts.setAside == 0 && !counts.trouble && !counts.stopped;
  // From cron a run that found nothing says nothing, so that no mail comes of it.
  if (counts.hatched > 0 || !allGood || ::isatty(STDOUT_FILENO) == 1) {
    report(allGood ? stdout : stderr, countText(counts));
  }
  return allGood && !reportLost() ? EXIT_ALL_HATCHED : EXIT_SOME_FAILED;
}

}  // namespace hatch
