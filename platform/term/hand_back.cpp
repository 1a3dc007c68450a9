// The hand-back sequence, built from the terminal description in use.
#include "platform/term/hand_back.h"

#include <term.h>

#include <cstring>
#include <string_view>

std::size_t handBackAppend(char* out, std::size_t capacity, std::size_t size, const char* text) {
  if (text == nullptr || text == reinterpret_cast<const char*>(-1)) {
    return size;
  }
  const std::size_t length = std::strlen(text);
  if (size <= capacity && length <= capacity - size) {
    std::memcpy(out + size, text, length);
    size += length;
  }
  return size;
}

std::size_t handBackSequence(char* out, std::size_t capacity, std::size_t size) {
  size = handBackAppend(out, capacity, size, HAND_BACK_MOUSE_AND_PASTE_OFF);
  for (const char* name : {"sgr0", "cnorm", "rmcup"}) {
    size = handBackAppend(out, capacity, size, tigetstr(name));
  }
  return size;
}

bool keepsTitleStack(const char* termName) {
  const std::string_view name = termName != nullptr ? termName : "";
  for (const char* family : {"xterm", "screen", "tmux", "rxvt"}) {
    if (name.find(family) != std::string_view::npos) {
      return true;
    }
  }
  return tigetflag("XT") > 0;
}
