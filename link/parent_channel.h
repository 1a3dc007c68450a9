// The conversation with the parent, one operation per message. Destroying the channel ends
// the conversation: CMD_END, then both handles closed.
#pragma once

#include <memory>

#include "link/parent_link.h"
#include "link/records.h"
#include "platform/dos/os2_types.h"

// Each operation writes its whole message and reads its whole reply before it returns; any
// failed, short or malformed transfer ends the process through the fatal stop, so an
// operation that returns has succeeded. Replies land in the callers' buffers.
class ParentChannel {
 public:
  ParentChannel(HFILE readHandle, HFILE writeHandle);
  // Sends CMD_END, closes the read handle, then the write handle (close errors ignored).
  ~ParentChannel();
  ParentChannel(const ParentChannel&) = delete;
  ParentChannel& operator=(const ParentChannel&) = delete;

  // CMD_SETTINGS; the reply must be a block of exactly BBS_SETTINGS_SIZE bytes.
  void fetchSettings(BbsSettings& settings);
  // CMD_FIRST_AREA when `first`, otherwise CMD_NEXT_AREA. tag holds AREA_TAG_SIZE bytes and
  // receives at most 79 characters. True when the received tag is not empty.
  bool nextArea(char* tag, bool first);
  // CMD_FIND_AREA with the tag; directory holds AREA_DIR_SIZE bytes and receives at most 258
  // characters, so that "*" can still be appended within the field. An empty tag sends
  // nothing, stores an empty string and gives false. True when the directory is not empty.
  bool findArea(const char* tag, char* directory);
  // CMD_EXTRACT_DIZ with the path; returns the parent's status byte as it came (DIZ_OK and
  // the others, or any other value for the caller to report).
  unsigned char extractDiz(const char* path);
  // CMD_DIALOG_DONE, which has no reply.
  void dialogDone();
  // CMD_HATCH with the request's 3669 bytes; the parent must answer 1.
  void sendHatch(const HatchRequest& request);

 private:
  std::unique_ptr<ParentLink> link_;
};
