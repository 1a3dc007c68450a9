// The message set of the parent channel: settings, area list, area look-up, FILE_ID.DIZ
// extraction, end of the dialog, hatch requests and the end of the conversation.
#include "link/parent_channel.h"

#include "link/commands.h"
#include "run/fatal_stop.h"

namespace {

// The parent keeps a directory to 258 characters: Browse appends "*" to it inside a
// 260-byte file-name field.
constexpr ULONG AREA_DIR_REPLY_LIMIT = AREA_DIR_SIZE - 1;
constexpr unsigned char HATCH_ACCEPTED = 1;

}  // namespace

ParentChannel::ParentChannel(HFILE readHandle, HFILE writeHandle)
    : link_(std::make_unique<ParentLink>(readHandle, writeHandle)) {}

ParentChannel::~ParentChannel() {
  link_->sendByte(CMD_END);
  link_->close();
}

void ParentChannel::fetchSettings(BbsSettings& settings) {
  unsigned char bytes[BBS_SETTINGS_SIZE];
  link_->sendByte(CMD_SETTINGS);
  link_->receiveBlob(bytes, BBS_SETTINGS_SIZE);
  decodeBbsSettings(bytes, settings);
}

bool ParentChannel::nextArea(char* tag, bool first) {
  link_->sendByte(first ? CMD_FIRST_AREA : CMD_NEXT_AREA);
  link_->receiveString(tag, AREA_TAG_SIZE);
  return tag[0] != '\0';
}

bool ParentChannel::findArea(const char* tag, char* directory) {
  if (tag[0] == '\0') {
    directory[0] = '\0';
    return false;
  }
  link_->sendByte(CMD_FIND_AREA);
  link_->sendString(tag);
  link_->receiveString(directory, AREA_DIR_REPLY_LIMIT);
  return directory[0] != '\0';
}

unsigned char ParentChannel::extractDiz(const char* path) {
  link_->sendByte(CMD_EXTRACT_DIZ);
  link_->sendString(path);
  return link_->receiveByte();
}

void ParentChannel::dialogDone() { link_->sendByte(CMD_DIALOG_DONE); }

void ParentChannel::sendHatch(const HatchRequest& request) {
  link_->sendByte(CMD_HATCH);
  link_->sendBlob(&request, HATCH_REQUEST_SIZE);
  if (link_->receiveByte() != HATCH_ACCEPTED) {
    fatalStop();
  }
}
