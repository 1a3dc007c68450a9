// Writing the transcript lines.
#include "host/transcript.h"

#include <cerrno>
#include <cstring>

#include "host/hex.h"
#include "platform/term/shown_text.h"
#include "platform/term/utf8.h"

namespace host {
namespace {

// One byte as quoteBytes shows it.
void appendQuotedByte(std::string& out, unsigned char b) {
  switch (b) {
    case '"':
      out += "\\\"";
      break;
    case '\\':
      out += "\\\\";
      break;
    case '\n':
      out += "\\n";
      break;
    case '\r':
      out += "\\r";
      break;
    case '\t':
      out += "\\t";
      break;
    default:
      if (b >= 0x20 && b < 0x7F) {
        out.push_back(static_cast<char>(b));
      } else {
        out += "\\x";
        appendHex(out, b);
      }
  }
}

}  // namespace

std::string quoteBytes(std::string_view bytes) {
  std::string out = "\"";
  for (char c : bytes) {
    appendQuotedByte(out, static_cast<unsigned char>(c));
  }
  out.push_back('"');
  return out;
}

std::string quoteName(std::string_view bytes) {
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  std::string out = "\"";
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    char32_t ch = 0;
    const std::size_t used = term::decodeUtf8(data + pos, bytes.size() - pos, ch);
    if (used > 1 && !term::mustBeEscaped(ch)) {
      out.append(bytes.substr(pos, used));
      pos += used;
    } else {
      appendQuotedByte(out, data[pos]);
      ++pos;
    }
  }
  out.push_back('"');
  return out;
}

std::string quoteText(std::string_view bytes, const term::Codepage& page) {
  std::string out = "\"";
  for (char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    if (b >= 0x80) {
      term::appendUtf8(out, page.toUnicode(b));
    } else {
      appendQuotedByte(out, b);
    }
  }
  out.push_back('"');
  return out;
}

std::string shownString(std::size_t length, const std::string& quoted) {
  return "string(" + std::to_string(length) + ") " + quoted;
}

Transcript::~Transcript() { close(); }

bool Transcript::open(const std::string& path) {
  file_ = std::fopen(path.c_str(), "we");
  path_ = path;
  return file_ != nullptr;
}

void Transcript::close() {
  if (file_ == nullptr) {
    return;
  }
  errno = 0;
  const bool closed = std::fclose(file_) == 0;
  file_ = nullptr;
  if (!closed && problem_.empty()) {
    problem_ = errno != 0 ? std::strerror(errno) : "closing it failed";
  }
}

void Transcript::line(const std::string& text) {
  if (file_ == nullptr) {
    return;
  }
  errno = 0;
  const bool written = std::fwrite(text.data(), 1, text.size(), file_) == text.size() &&
                       std::fputc('\n', file_) != EOF;
  if (std::fflush(file_) == 0 && written) {
    return;
  }
  if (problem_.empty()) {
    problem_ = errno != 0 ? std::strerror(errno) : "the write failed";
  }
  std::clearerr(file_);
}

}  // namespace host
