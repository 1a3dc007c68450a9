// Taking the spool that velmo-host appends to: renamed whole to a work file under the lock
// that velmo-host holds while it appends, so that every line is in exactly one work file;
// and finding the work files that are still to be worked through.
#pragma once

#include <string>
#include <vector>

#include "fdio/unique_fd.h"

namespace hatch {

inline constexpr int TAKE_NOTHING = 0;  // no spool, or an empty one: nothing came
inline constexpr int TAKE_TAKEN = 1;    // the spool is now the work file named
inline constexpr int TAKE_ERROR = 2;
inline constexpr int TAKE_UNSYNCED = 3;  // taken, but the rename may not be on disk yet

// Locks `spool` (opened guarded: see fdio/guarded_open.h), makes sure the locked file is still the
// one at that path, and renames it to a new work file SPOOL.work.TIME.XXXXXX (TIME the clock in
// nanoseconds, so that the names sort in the order taken). velmo-host then starts a new
// spool with its next line.
int takeSpool(const std::string& spool, std::string& workPath, std::string& error);

// The work files of `spool`, oldest first (their journals are not among them).
std::vector<std::string> listWorkFiles(const std::string& spool);

// The journals of `spool` whose work file is gone (a run ended between removing the two).
std::vector<std::string> listOrphanJournals(const std::string& spool);

// Holds the spool's lock for its lifetime, on the file that is at the path (created 0600
// when missing): what --requeue appends under.
class SpoolLock {
 public:
  SpoolLock() = default;
  SpoolLock(const SpoolLock&) = delete;
  SpoolLock& operator=(const SpoolLock&) = delete;
  ~SpoolLock();

  // `create`: make the spool when there is none. Returns the descriptor (open for appending
  // when created or `create` is set, else for reading), or -1 with `error` set (errno ENOENT
  // when there is no spool and none was to be made).
  int lock(const std::string& spool, bool create, std::string& error);
  bool created() const { return created_; }

 private:
  fdio::UniqueFd fd_;
  bool created_ = false;
};

}  // namespace hatch
