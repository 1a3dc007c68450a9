// The journal of a work file: every durable step of its requests, synced before the next
// begins, so that a later run goes on where a killed one stopped and does nothing twice.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "fdio/unique_fd.h"

namespace hatch {

// What the journal says of one line of the work file.
struct LineProgress {
  bool started = false;
  bool byCommand = false;  // started as a hatch command's call (--command), not natively
  // What a native start noted: the file's size and time before it was placed, and the time
  // of the hatch, which every TIC of the request carries.
  std::uint64_t sourceSize = 0;
  std::int64_t sourceMtime = 0;
  std::int64_t hatchTime = 0;
  bool placed = false;  // the file is where it goes out from
  std::string placedPath;
  bool listed = false;                      // the area's FILES.BBS was written
  std::map<std::string, std::string> tics;  // link address -> its TIC, written and synced
  std::vector<std::string> queued;          // link addresses whose flow file names the TIC
  bool finished = false;                    // done, failed or set aside
};

// Results of Journal::open.
inline constexpr int JOURNAL_OPEN = 0;
inline constexpr int JOURNAL_BUSY = 1;  // another run holds it: that run works on the file
inline constexpr int JOURNAL_ERROR = 2;

// The journal WORK.journal, held under an exclusive lock for the object's lifetime: one run
// works on a work file at a time. Lines are "N started command", "N started native SIZE
// MTIME TIME" (the file's size and time before placing, the hatch's time), "N placed PATH",
// "N listed", "N tic ADDRESS PATH", "N queued ADDRESS", "N done", "N failed".
class Journal {
 public:
  Journal() = default;
  Journal(const Journal&) = delete;
  Journal& operator=(const Journal&) = delete;
  ~Journal();

  // Opens (creates 0600) and locks the journal of `workPath`, then reads what it holds. When
  // another run holds its lock, JOURNAL_BUSY at once.
  int open(const std::string& workPath, std::string& error);

  // Whether the journal is still the one at its path: a run that held it may have finished
  // the work file and removed both meanwhile.
  bool stillInPlace() const;

  // The progress of line `number` (from 1).
  const LineProgress& line(long number);

  // Appends "NUMBER TEXT" and syncs it; updates line(number). False with `error` set.
  bool record(long number, const std::string& text, std::string& error);
  // The same for several steps of one line, in one write and one sync: all of them or none.
  bool recordAll(long number, const std::vector<std::string>& texts, std::string& error);

  // Removes the journal (after its work file).
  bool remove(std::string& error);

  const std::string& path() const { return path_; }

 private:
  void apply(long number, const std::string& text);
  bool append(const std::string& text, std::string& error);

  fdio::UniqueFd fd_;
  bool created_ = false;  // made by this run: its directory is synced with the first record
  std::string path_;
  std::map<long, LineProgress> lines_;
};

}  // namespace hatch
