// One work file worked through, line by line, with the journal as the record of each step.
#include "hatch/work_run.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "fdio/directory_sync.h"
#include "fdio/guarded_open.h"
#include "hatch/command_run.h"
#include "hatch/failed_file.h"
#include "hatch/hatch_signals.h"
#include "hatch/journal.h"
#include "hatch/report.h"
#include "hatch/spool_request.h"
#include "hatch/whole_file.h"

namespace hatch {
namespace {

constexpr const char* INTERRUPTED =
    "interrupted while being hatched: it may have been hatched; check before hatching it again";

std::string placeOf(const RunSetup& setup, long number) {
  return shownText(setup.spool) + ":" + std::to_string(number) + ":";
}

// Keeps the failure and records the line finished. The entry goes to the failed file first:
// a run killed between the two hatches the line again rather than lose it.
// True once both are done.
bool keepFailed(const RunSetup& setup, Journal& journal, long number, const std::string& line,
                const std::string& failure, bool maybeHatched, bool setAside, RunCounts& counts) {
  report(stderr,
         placeOf(setup, number) + (setAside ? " set aside: " : " failed: ") + failure +
             (maybeHatched && !setAside ? " (parts of it went out: it is not requeued)" : ""));
  (setAside ? counts.setAside : counts.failed) += 1;
  std::string error;
  if (!appendFailed(setup.spool + ".failed", failedEntry(line, failure, maybeHatched), error)) {
    report(stderr, "velmo-hatch: cannot keep the failed request: " + error);
    counts.trouble = true;
    // Not recorded finished: the next run meets the request again rather than lose it.
    return false;
  }
  if (!journal.record(number, "failed", error)) {
    report(stderr, "velmo-hatch: " + error);
    counts.trouble = true;
    return false;
  }
  return true;
}

// Records a step; a record that fails is told and leaves the line for the next run.
bool noteStep(Journal& journal, long number, const std::string& step, RunCounts& counts) {
  std::string error;
  if (journal.record(number, step, error)) {
    return true;
  }
  report(stderr, "velmo-hatch: " + error);
  counts.trouble = true;
  return false;
}

void hatchLine(const RunSetup& setup, const std::string& workPath, Journal& journal, long number,
               const std::string& line, RunCounts& counts) {
  const LineProgress& progress = journal.line(number);
  const bool native = setup.command.empty();
  if (progress.started && (progress.byCommand || !native)) {
    keepFailed(setup, journal, number, line, INTERRUPTED, true, true, counts);
    return;
  }
  SpoolRequest request;
  std::string error;
  if (!parseSpoolRequest(line, *setup.page, request, error)) {
    keepFailed(setup, journal, number, line, error, false, false, counts);
    return;
  }
  if (!native) {
    if (!noteStep(journal, number, "started command", counts)) {
      return;
    }
    const CommandResult ran = runHatchCommand(setup.command, request);
    if (!ran.ok) {
      keepFailed(setup, journal, number, line, ran.failure, false, false, counts);
    } else if (noteStep(journal, number, "done", counts)) {
      ++counts.hatched;
      report(stdout, placeOf(setup, number) + " hatched " + requestHeading(request));
    }
    return;
  }
  RequestResult result = hatchNatively(*setup.native, request, workPath, number, journal);
  if (!result.hatched) {
    if (hatchStopped()) {
      // Left as it stands: the journal lets the next run go on with it.
      counts.stopped = true;
      return;
    }
    // The TICs no flow file names go only once the failure is recorded: a journal that still
    // named them would take them, gone, for sent.
    if (keepFailed(setup, journal, number, line, result.failure, result.maybeHatched, false,
                   counts)) {
      for (const std::string& tic : result.unqueuedTics) {
        ::unlink(tic.c_str());
      }
    }
    return;
  }
  if (noteStep(journal, number, "done", counts)) {
    ++counts.hatched;
    report(stdout, placeOf(setup, number) + " hatched " + result.summary);
  }
}

}  // namespace

std::string requestHeading(const SpoolRequest& request) {
  return shownText(request.areaUtf8) + " <- " + shownText(request.file) + " (" +
         hatchTypeName(request.type) + (request.noloc ? ", noloc" : "") + ")";
}

void workThrough(const RunSetup& setup, const std::string& workPath, RunCounts& counts) {
  Journal journal;
  std::string error;
  const int opened = journal.open(workPath, error);
  if (opened == JOURNAL_BUSY) {
    return;
  }
  if (opened != JOURNAL_OPEN) {
    report(stderr, "velmo-hatch: " + error);
    counts.trouble = true;
    return;
  }
  struct stat info {};
  if (!journal.stillInPlace()) {
    return;  // the run that held it finished the work file and removed both
  }
  if (::lstat(workPath.c_str(), &info) != 0 && errno == ENOENT) {
    // Finished by a run that was stopped between removing the work file and its journal.
    journal.remove(error);
    return;
  }
  std::string text;
  if (!readGuardedFile(workPath, text, error)) {
    report(stderr, "velmo-hatch: " + error);
    counts.trouble = true;
    return;
  }
  const std::vector<std::string> lines = workLines(text);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const long number = static_cast<long>(i + 1);
    if (lines[i].empty() || journal.line(number).finished) {
      continue;
    }
    if (hatchStopped()) {
      counts.stopped = true;
      return;
    }
    hatchLine(setup, workPath, journal, number, lines[i], counts);
    if (counts.stopped) {
      return;
    }
    if (!journal.line(number).finished) {
      return;  // its record failed: the next run takes the line up again
    }
  }
  // The work file first: a journal without its work file is cleared by the next run, while a
  // work file without its journal would be hatched again.
  if (::unlink(workPath.c_str()) != 0) {
    report(stderr,
           "velmo-hatch: cannot remove " + shownText(workPath) + ": " + std::strerror(errno));
    counts.trouble = true;
    return;
  }
  // Until the removal is on disk the journal stays: a crash could bring the work file back,
  // and without its journal every line would be hatched again.
  if (const int err = fdio::syncDirectoryOf(workPath); err != 0) {
    report(stderr, "velmo-hatch: cannot sync the directory of " + shownText(workPath) + ": " +
                       std::strerror(err));
    counts.trouble = true;
    return;
  }
  if (!journal.remove(error)) {
    report(stderr, "velmo-hatch: " + error);
  }
}

void clearOrphanJournal(const std::string& journalPath) {
  const std::string work = journalPath.substr(0, journalPath.size() - std::strlen(".journal"));
  Journal journal;
  std::string error;
  struct stat info {};
  if (journal.open(work, error) == JOURNAL_OPEN && journal.stillInPlace() &&
      ::lstat(work.c_str(), &info) != 0 && errno == ENOENT) {
    journal.remove(error);
  }
}

}  // namespace hatch
