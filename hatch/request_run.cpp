// The native hatch of one request, step by step, each step recorded before the next.
#include "hatch/request_run.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <memory>

#include "hatch/crash_points.h"
#include "hatch/file_placement.h"
#include "hatch/files_bbs_update.h"
#include "hatch/outbound.h"
#include "hatch/replaced_names.h"
#include "hatch/report.h"
#include "hatch/tic_file.h"
#include "nodeconfig/ftn_address.h"

namespace hatch {
namespace {

using nodeconfig::FileArea;
using nodeconfig::FtnAddress;
using nodeconfig::Link;

std::string withErrno(std::string text, const std::string& path, int error) {
  if (!path.empty()) {
    text += ": " + shownText(path);
  }
  if (error != 0) {
    text += std::string(": ") + std::strerror(error);
  }
  return text;
}

std::string directoryOf(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
}

// The seed of a link's TIC names: the same work file, line and link always try the same names,
// so that a repeated attempt finds the TIC an earlier one made (FNV-1a over the three).
std::uint64_t ticSeed(const std::string& workPath, long number, const FtnAddress& link) {
  std::uint64_t hash = 14695981039346656037ull;
  const std::string key =
      workPath + "\n" + std::to_string(number) + "\n" + nodeconfig::formatFtnAddress(link);
  for (const char c : key) {
    hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
  }
  return hash == 0 ? 1 : hash;
}

bool gone(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) != 0 && errno == ENOENT;
}

// What stops a request before anything is done; empty when it may go.
std::string checkRequest(const HatchSetup& setup, const SpoolRequest& request,
                         const FileArea*& area) {
  const nodeconfig::NodeConfig& config = *setup.config;
  area = nodeconfig::findFileArea(config, request.area);
  if (area == nullptr) {
    return "the area " + shownText(request.areaUtf8) + " is not in the configuration";
  }
  if (request.file.empty() || request.file.front() != '/') {
    return "the file's path is not absolute: " + shownText(request.file);
  }
  if (!fitsFlowLine(request.file)) {
    return "the file's name holds a line end, which no flow file can carry: " +
           shownText(request.file);
  }
  if (config.outbound.empty()) {
    return "the configuration sets no Outbound";
  }
  if ((area->passthrough || request.noloc) && config.passFileAreaDir.empty()) {
    return std::string(area->passthrough ? "the area is passthrough" : "the request is NoLoc") +
           ", and the configuration sets no PassFileAreaDir";
  }
  return {};
}

std::string typeText(const SpoolRequest& request, std::size_t links) {
  std::string text = hatchTypeName(request.type);
  if (request.noloc) {
    text += ", noloc";
  }
  return text + ", " + std::to_string(links) + (links == 1 ? " link" : " links");
}

// The links that get the file, ordered by address: the order in which their busy flags are
// taken, the same in every run, so that two runs never hold one flag each of the other's.
std::vector<const Link*> linksByAddress(const HatchSetup& setup, const FileArea& area) {
  std::vector<const Link*> links = receivingLinks(*setup.config, area);
  std::sort(links.begin(), links.end(),
            [](const Link* a, const Link* b) { return a->aka < b->aka; });
  return links;
}

}  // namespace

RequestResult hatchNatively(const HatchSetup& setup, const SpoolRequest& request,
                            const std::string& workPath, long number, Journal& journal) {
  RequestResult result;
  const nodeconfig::NodeConfig& config = *setup.config;
  const FileArea* area = nullptr;
  result.failure = checkRequest(setup, request, area);
  if (!result.failure.empty()) {
    // An earlier run may have got some way with it under another configuration.
    result.maybeHatched = !journal.line(number).queued.empty();
    return result;
  }
  std::string error;
  if (!journal.line(number).started) {
    std::uint64_t size = 0;
    std::int64_t mtime = 0;
    int err = 0;
    const int probed = probeSource(request.file, size, mtime, err);
    if (probed == PLACE_SOURCE_MISSING) {
      result.failure = "the file is gone since the dialog: " + shownText(request.file);
      return result;
    }
    if (probed != PLACE_OK) {
      result.failure = withErrno(placementMessage(probed), request.file, err);
      return result;
    }
    const std::string start = "started native " + std::to_string(size) + " " +
                              std::to_string(mtime) + " " + std::to_string(std::time(nullptr));
    if (!journal.record(number, start, error)) {
      result.failure = error;
      return result;
    }
  }
  const LineProgress& progress = journal.line(number);
  const bool passing = area->passthrough || request.noloc;

  // The file, where it goes out from; when an earlier run placed it, only read again for its
  // size, time and CRC.
  PlacedFile placed;
  PlacementRequest placing;
  if (!progress.placed) {
    placing.source = request.file;
    placing.areaDirectory = area->passthrough ? std::string() : area->directory;
    placing.passDirectory = config.passFileAreaDir;
    placing.type = request.type;
    placing.noLoc = request.noloc;
    placing.expectedKnown = true;
    placing.expectedSize = progress.sourceSize;
    placing.expectedMtime = progress.sourceMtime;
  } else {
    placing.source = progress.placedPath;
    placing.areaDirectory = directoryOf(progress.placedPath);
    placing.type = HatchType::Normal;
  }
  const int placedResult = placeFile(placing, placed);
  if (placedResult != PLACE_OK) {
    result.failure =
        placedResult == PLACE_SOURCE_MISSING
            ? "the file is gone since the dialog: " + shownText(placing.source)
            : withErrno(placementMessage(placedResult), placed.failedPath, placed.error);
    result.maybeHatched = !progress.queued.empty();
    return result;
  }
  if (!progress.placed) {
    crashPoint();
    if (!fitsFlowLine(placed.path)) {
      result.failure = "the placed file's name holds a line end: " + shownText(placed.path);
      return result;
    }
    if (!journal.record(number, "placed " + placed.path, error)) {
      result.failure = error;
      return result;
    }
  }

  const std::vector<std::string> replaced = replacedNames(request.replaces);
  if (!passing && !progress.listed) {
    const FilesBbsEntry entry{placed.name, placed.size, placed.mtime,
                              listedDescription(request.shortDesc, request.longDesc)};
    int err = 0;
    std::string failedPath;
    const int listed =
        updateFilesBbs(area->directory, setup.layout, &entry, replaced, err, failedPath);
    if (listed != BBS_UPDATE_OK) {
      result.failure = withErrno(
          std::string("the area's FILES.BBS: ") + filesBbsUpdateMessage(listed), failedPath, err);
      return result;
    }
    std::string failedName;
    const int removed =
        removeReplacedFiles(area->directory, replaced, placed.name, failedName, err);
    if (removed != PLACE_OK) {
      result.failure =
          withErrno(std::string("a replaced file: ") + placementMessage(removed), failedName, err);
      return result;
    }
    crashPoint();
    if (!journal.record(number, "listed", error)) {
      result.failure = error;
      return result;
    }
  }

  const std::vector<const Link*> links = linksByAddress(setup, *area);
  TicRecord record;
  record.area = area->tag;
  record.areaDesc = area->description;
  record.origin = originOf(config, *area);
  record.fileName = placed.name;
  record.size = placed.size;
  record.date = placed.mtime;
  record.crc32 = placed.crc32;
  record.shortDesc = request.shortDesc;
  record.longDesc = request.longDesc;
  record.replaces = replaced;
  record.hatchTime = progress.hatchTime;
  for (const Link* link : links) {
    record.recipients.push_back(link->aka);
  }
  auto unqueued = [&] {
    std::vector<std::string> tics;
    for (const auto& [address, tic] : progress.tics) {
      if (std::find(progress.queued.begin(), progress.queued.end(), address) ==
          progress.queued.end()) {
        tics.push_back(tic);
      }
    }
    return tics;
  };
  auto fail = [&](std::string failure) {
    result.failure = std::move(failure);
    result.maybeHatched = !progress.queued.empty();
    result.unqueuedTics = unqueued();
    return result;
  };

  // The TICs are written first and recorded together, with one sync: a TIC made but not yet
  // recorded is found again by the next attempt (the same seed gives the same name, and the
  // text is the same), and one that no record names is taken back when the request fails.
  std::vector<std::string> made;
  std::vector<std::string> steps;
  auto failMaking = [&](std::string failure) {
    RequestResult failed = fail(std::move(failure));
    failed.unqueuedTics.insert(failed.unqueuedTics.end(), made.begin(), made.end());
    return failed;
  };
  for (const Link* link : links) {
    const std::string address = nodeconfig::formatFtnAddress(link->aka);
    if (progress.tics.count(address) != 0) {
      continue;
    }
    std::string text;
    const int composed = ticText(record, *link, text);
    if (composed != TIC_OK) {
      return failMaking("the TIC for " + address + ": " + ticMessage(composed));
    }
    std::string path;
    int err = 0;
    const int created =
        createTicFile(config.ticOutbound, text, ticSeed(workPath, number, link->aka), path, err);
    if (created != TIC_OK) {
      return failMaking(withErrno("the TIC for " + address + ": " + ticMessage(created),
                                  config.ticOutbound, err));
    }
    made.push_back(path);
    crashPoint();
    if (!fitsFlowLine(path)) {
      return failMaking("the TIC's name holds a line end: " + shownText(path));
    }
    steps.push_back("tic " + address + " " + path);
  }
  if (!steps.empty() && !journal.recordAll(number, steps, error)) {
    return failMaking(error);
  }
  made.clear();

  // Every busy flag first: a link that stays busy fails the request before any other link
  // has it queued.
  const std::uint16_t mainZone = config.mainAddress().zone;
  std::vector<const Link*> waiting;
  for (const Link* link : links) {
    const std::string address = nodeconfig::formatFtnAddress(link->aka);
    if (std::find(progress.queued.begin(), progress.queued.end(), address) ==
        progress.queued.end()) {
      waiting.push_back(link);
    } else {
      // Queued by a run that was killed while it still held the flag: the flag goes, or the
      // mailer would never send to the link again.
      clearStaleBusyFlag(flowDirectory(config.outbound, mainZone, link->aka),
                         flowBaseName(link->aka));
    }
  }
  std::vector<std::unique_ptr<BusyFlag>> flags;
  for (const Link* link : waiting) {
    flags.push_back(std::make_unique<BusyFlag>());
    const int taken = flags.back()->acquire(flowDirectory(config.outbound, mainZone, link->aka),
                                            flowBaseName(link->aka), setup.busyWait, error);
    if (taken != OUTBOUND_OK) {
      const std::string address = nodeconfig::formatFtnAddress(link->aka);
      return fail(taken == OUTBOUND_BUSY
                      ? "the link " + address + " stayed busy: " + error
                      : "cannot take the busy flag of " + address + ": " + error);
    }
  }
  // The links queued now are recorded together once every flow file is written (a crash
  // before that is found out again: the flow file names the TIC, or the TIC was sent); when a
  // later link fails they are recorded first, so that their TICs count as queued.
  std::vector<std::string> queuedNow;
  auto queuedSteps = [&] {
    std::vector<std::string> queuedLines;
    for (const std::string& address : queuedNow) {
      queuedLines.push_back("queued " + address);
    }
    return queuedLines;
  };
  auto failQueueing = [&](std::string failure) {
    std::string recordError;
    const bool recorded =
        queuedNow.empty() || journal.recordAll(number, queuedSteps(), recordError);
    RequestResult failed = fail(std::move(failure));
    if (!recorded) {
      failed.failure += "; " + recordError;
      failed.maybeHatched = true;
      for (const std::string& address : queuedNow) {
        const std::string& tic = progress.tics.at(address);
        std::erase(failed.unqueuedTics, tic);
      }
    }
    return failed;
  };
  for (const Link* link : waiting) {
    const std::string address = nodeconfig::formatFtnAddress(link->aka);
    const std::string& tic = progress.tics.at(address);
    const std::string flow =
        flowFilePath(config.outbound, mainZone, link->aka, link->fileEchoFlavour);
    // A TIC that is gone was sent by the mailer, and one that the flow file names was
    // queued: an earlier run got that far before it was stopped.
    bool named = gone(tic);
    if (!named && flowNamesFile(flow, tic, named, error) != OUTBOUND_OK) {
      return failQueueing(error);
    }
    if (!named) {
      if (queueFileWithTic(flow, placed.path, tic, error) != OUTBOUND_OK) {
        return failQueueing("cannot queue the file for " + address + ": " + error);
      }
      crashPoint();
    }
    queuedNow.push_back(address);
  }
  if (!queuedNow.empty()) {
    const std::vector<std::string> queuedLines = queuedSteps();
    queuedNow.clear();
    if (!journal.recordAll(number, queuedLines, error)) {
      // Every link has the file: the next run finds each flow file naming its TIC.
      result.failure = error;
      result.maybeHatched = true;
      return result;
    }
  }
  for (const auto& flag : flags) {
    if (!flag->release(error)) {
      report(stderr, "velmo-hatch: " + error);
    }
  }
  result.hatched = true;
  result.summary = shownText(area->tag) + " <- " + shownText(placed.path) + " (" +
                   typeText(request, links.size()) + ")";
  return result;
}

std::vector<std::string> describeNativeHatch(const HatchSetup& setup, const SpoolRequest& request) {
  std::vector<std::string> lines;
  const FileArea* area = nullptr;
  const std::string problem = checkRequest(setup, request, area);
  if (!problem.empty()) {
    lines.push_back("would fail: " + problem);
    return lines;
  }
  const nodeconfig::NodeConfig& config = *setup.config;
  const bool passing = area->passthrough || request.noloc;
  const std::string name = request.file.substr(request.file.rfind('/') + 1);
  const std::string target = (passing ? config.passFileAreaDir : area->directory) + name;
  const bool moving = request.type == HatchType::Move;
  if (!passing && directoryOf(request.file) == area->directory &&
      (request.type == HatchType::Normal || request.type == HatchType::None)) {
    lines.push_back("leave " + shownText(request.file) + " where it is");
  } else {
    lines.push_back(std::string(moving ? "move " : "copy ") + shownText(request.file) + " to " +
                    shownText(target));
  }
  const std::vector<std::string> replaced = replacedNames(request.replaces);
  if (!passing) {
    std::string entry = "write its entry into the FILES.BBS of " + shownText(area->directory);
    for (const std::string& old : replaced) {
      entry += ", remove " + shownText(old);
    }
    lines.push_back(entry);
  }
  const std::uint16_t mainZone = config.mainAddress().zone;
  for (const Link* link : linksByAddress(setup, *area)) {
    lines.push_back(
        "send it with a TIC in " + shownText(config.ticOutbound) + " to " +
        nodeconfig::formatFtnAddress(link->aka) + " through " +
        shownText(flowFilePath(config.outbound, mainZone, link->aka, link->fileEchoFlavour)));
  }
  return lines;
}

}  // namespace hatch
