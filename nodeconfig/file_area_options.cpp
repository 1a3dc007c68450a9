// Reading the options and links of FileArea and FileAreaDefaults lines.
#include "nodeconfig/file_area_options.h"

#include <algorithm>
#include <iterator>

#include "nodeconfig/config_source.h"

namespace nodeconfig {
namespace {

// Options of the node's other programs that take a value: the value is passed over with them
// so that it is never taken for a link.
constexpr std::string_view OPTIONS_WITH_VALUE[] = {
    "-lr", "-lw", "-g", "-p", "-b", "-$m", "-dupecheck", "-dupehistory", "-fperm", "-fowner",
};

bool takesValue(std::string_view option) {
  return std::find(std::begin(OPTIONS_WITH_VALUE), std::end(OPTIONS_WITH_VALUE), option) !=
         std::end(OPTIONS_WITH_VALUE);
}

}  // namespace

bool splitWords(std::string_view text, std::vector<std::string>& words, std::string& error) {
  words.clear();
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] == ' ' || text[i] == '\t') {
      ++i;
      continue;
    }
    std::string word;
    bool quoted = false;
    while (i < text.size() && (quoted || (text[i] != ' ' && text[i] != '\t'))) {
      if (text[i] == '"') {
        quoted = !quoted;
      } else {
        word.push_back(text[i]);
      }
      ++i;
    }
    if (quoted) {
      error = "a double quote is not closed";
      return false;
    }
    words.push_back(std::move(word));
  }
  return true;
}

bool applyFileAreaOptions(const std::vector<std::string>& words, FileAreaOptions& options,
                          std::string& error) {
  NamedLink* last = nullptr;  // the link the flags after it belong to, named on this line
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string& word = words[i];
    if (word.empty() || word[0] != '-') {
      FtnAddress address;
      std::string addressError;
      if (!parseFtnAddress(word, address, addressError)) {
        error = "link " + addressError;
        return false;
      }
      auto found = std::find_if(options.links.begin(), options.links.end(),
                                [&](const NamedLink& l) { return l.address == address; });
      if (found == options.links.end()) {
        options.links.push_back({address});
        last = &options.links.back();
      } else {
        *found = NamedLink{address};
        last = &*found;
      }
      continue;
    }
    const std::string option = lowerCase(word);
    if (option == "-r" || option == "-w" || option == "-mn" || option == "-def") {
      if (last == nullptr) {
        error = word + " stands before any link (it sets a flag of the link before it)";
        return false;
      }
      (option == "-r"    ? last->readOnly
       : option == "-w"  ? last->writeOnly
       : option == "-mn" ? last->mandatory
                         : last->isDefault) = true;
      continue;
    }
    const bool valued = option == "-a" || option == "-d" || takesValue(option);
    if (valued && i + 1 >= words.size()) {
      error = word + " needs a value";
      return false;
    }
    if (option == "-a") {
      FtnAddress address;
      std::string addressError;
      if (!parseFtnAddress(words[i + 1], address, addressError)) {
        error = "-a: " + addressError;
        return false;
      }
      options.origin = address;
    } else if (option == "-d") {
      options.description = words[i + 1];
    } else if (option == "-pass") {
      options.pass = true;
    }
    if (valued) {
      ++i;
    }
  }
  return true;
}

}  // namespace nodeconfig
