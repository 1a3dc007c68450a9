// Writing the failed entries and telling which of them may go back into the spool.
#include "hatch/failed_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <nlohmann/json.hpp>

#include "fdio/directory_sync.h"
#include "fdio/guarded_open.h"
#include "fdio/synced_append.h"

namespace hatch {
namespace {

using json = nlohmann::ordered_json;

// The reason an earlier hatch script gave an interrupted request; its entries carry no flag.
constexpr const char* INTERRUPTED_REASON = "interrupted while being hatched";

std::string dump(const json& value) {
  return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

}  // namespace

std::string failedEntry(const std::string& line, const std::string& failure, bool maybeHatched) {
  json object = json::parse(line, nullptr, false);
  if (object.is_discarded() || !object.is_object()) {
    json text = json::object();
    text["failure"] = failure;
    text["line"] = line;
    return dump(text);
  }
  object["failure"] = failure;
  if (maybeHatched) {
    object["maybeHatched"] = true;
  }
  return dump(object);
}

bool requeueable(const std::string& entry, std::string& request) {
  json object = json::parse(entry, nullptr, false);
  if (object.is_discarded() || !object.is_object() || !object.contains("area")) {
    return false;
  }
  const auto flag = object.find("maybeHatched");
  if (flag != object.end() && !(flag->is_boolean() && !flag->get<bool>())) {
    return false;
  }
  const auto failure = object.find("failure");
  if (failure != object.end() && failure->is_string() &&
      failure->get_ref<const std::string&>().rfind(INTERRUPTED_REASON, 0) == 0) {
    return false;
  }
  object.erase("failure");
  object.erase("maybeHatched");
  request = dump(object);
  return true;
}

bool appendFailed(const std::string& path, const std::string& entry, std::string& error) {
  fdio::GuardedFile file = fdio::openGuarded(path, O_WRONLY | O_APPEND, fdio::Creation::IfMissing);
  if (!file.ok()) {
    error = file.message;
    return false;
  }
  // Runs share the file: one entry at a time, so that a cut-back never takes another's.
  while (::flock(file.fd.get(), LOCK_EX) != 0) {
    if (errno != EINTR) {
      error = "cannot lock " + path + ": " + std::strerror(errno);
      return false;
    }
  }
  const std::string text = entry + "\n";
  const fdio::AppendResult appended = fdio::syncedAppend(file.fd.get(), text.data(), text.size());
  if (!appended.ok()) {
    error = std::string(fdio::appendStepName(appended.failed)) + " " + path +
            " failed: " + std::strerror(appended.error);
    return false;
  }
  if (file.outcome == fdio::Guarded::Created) {
    if (const int err = fdio::syncDirectoryOf(path); err != 0) {
      error = "cannot sync the directory of " + path + ": " + std::strerror(err);
      return false;
    }
  }
  if (const int err = file.fd.close(); err != 0) {
    error = "cannot write " + path + ": " + std::strerror(err);
    return false;
  }
  return true;
}

}  // namespace hatch
