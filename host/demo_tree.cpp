// Building the demo's area tree.
#include "host/demo_tree.h"

#include <archive.h>
#include <archive_entry.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fstream>
#include <memory>

namespace host {
namespace {

bool writeFile(const std::string& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  return static_cast<bool>(out);
}

bool makeDir(const std::string& path) {
  return ::mkdir(path.c_str(), 0755) == 0 || errno == EEXIST;
}

// A FILE_ID.DIZ in code page 437, with a box drawn in double lines and CR-LF line ends.
std::string demoDiz() {
  const std::string top = "\xC9" + std::string(36, '\xCD') + "\xBB\r\n";
  const std::string bottom = "\xC8" + std::string(36, '\xCD') + "\xBC\r\n";
  return top + "\xBA  \xDB\xDB  Velmo 1.0  \xB1\xB1\xB0\xB0             \xBA\r\n" + bottom +
         " The interactive hatch front end of\r\n"
         " the QUARN file-echo processor.\r\n"
         " Hatch, describe, replace \x10 done.\r\n";
}

// One FILES.BBS entry: name, size and date columns, description, continuation lines with the
// marker "|" at column 31.
std::string entry(const std::string& name, std::size_t size, const std::string& date,
                  const std::vector<std::string>& lines) {
  std::string out = name;
  out.resize(13, ' ');
  std::string sizeText = std::to_string(size);
  if (sizeText.size() < 7) {
    out += std::string(7 - sizeText.size(), ' ');
  }
  out += sizeText + "  " + date + "  " + lines.front() + "\r\n";
  for (std::size_t i = 1; i < lines.size(); ++i) {
    out += std::string(31, ' ') + "| " + lines[i] + "\r\n";
  }
  return out;
}

}  // namespace

bool writeZip(const std::string& path,
              const std::vector<std::pair<std::string, std::string>>& members) {
  struct Closer {
    void operator()(archive* a) const { archive_write_free(a); }
  };
  std::unique_ptr<archive, Closer> a(archive_write_new());
  if (!a || archive_write_set_format_zip(a.get()) != ARCHIVE_OK ||
      archive_write_open_filename(a.get(), path.c_str()) != ARCHIVE_OK) {
    return false;
  }
  for (const auto& [name, content] : members) {
    archive_entry* e = archive_entry_new();
    archive_entry_set_pathname(e, name.c_str());
    archive_entry_set_size(e, static_cast<la_int64_t>(content.size()));
    archive_entry_set_filetype(e, AE_IFREG);
    archive_entry_set_perm(e, 0644);
    archive_entry_set_mtime(e, std::time(nullptr), 0);
    const bool ok = archive_write_header(a.get(), e) == ARCHIVE_OK &&
                    archive_write_data(a.get(), content.data(), content.size()) ==
                        static_cast<la_ssize_t>(content.size());
    archive_entry_free(e);
    if (!ok) {
      return false;
    }
  }
  return archive_write_close(a.get()) == ARCHIVE_OK;
}

std::string buildDemoTree(const std::string& root, AreaList& areas, DemoTree& out) {
  const std::string base = root.back() == '/' ? root : root + "/";
  const std::string nodelist = base + "areas/nodelist/";
  const std::string software = base + "areas/software/";
  const std::string texts = base + "areas/texts/";
  const std::string fresh = base + "new/";
  for (const std::string& dir : {base + "areas/", nodelist, software, texts, fresh}) {
    if (!makeDir(dir)) {
      return "cannot create " + dir + ": " + std::strerror(errno);
    }
  }

  const std::string program = "MZ velmo demo program\r\n";
  const std::string tools = "list-areas  show the areas\r\nhatch-all   hatch a folder\r\n";
  const std::string nodediff = ";A Nodelist difference for day 002\r\n;S nothing changed\r\n";
  const std::string release =
      "Velmo 1.0 release notes\n"
      "\n"
      "- one dialog for a whole chain of hatch requests\n"
      "- descriptions from FILE_ID.DIZ, FILES.BBS or any text file\n"
      "- runs on a character terminal, 80 x 24 and up\n";
  bool ok = writeZip(fresh + "VELMO10.ZIP", {{"FILE_ID.DIZ", demoDiz()}, {"VELMO.EXE", program}}) &&
            writeZip(fresh + "TOOLS.ZIP", {{"TOOLS.TXT", tools}}) &&
            writeFile(fresh + "NODEDIFF.002", nodediff) &&
            writeFile(fresh + "RELEASE.TXT", release) &&
            writeZip(software + "VELMO09.ZIP",
                     {{"file_id.diz", "Velmo 0.9 - the previous version\r\n"}}) &&
            writeFile(nodelist + "NODEDIFF.001", ";A Nodelist difference for day 001\r\n") &&
            writeFile(texts + "README.TXT", "Texts area of the demo.\n");
  if (!ok) {
    return "cannot write the demo files under " + base;
  }

  auto sizeOf = [](const std::string& path) -> std::size_t {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? static_cast<std::size_t>(info.st_size) : 0;
  };
  const std::string list =
      entry("VELMO10.ZIP", sizeOf(fresh + "VELMO10.ZIP"), "03-14-24",
            {"Velmo 1.0 - the interactive hatch front end", "Composes hatch requests for QUARN,",
             "imports FILE_ID.DIZ, FILES.BBS and text files."}) +
      entry("TOOLS.ZIP", sizeOf(fresh + "TOOLS.ZIP"), "02-29-24", {"Small tools for file areas"}) +
      entry("NODEDIFF.002", sizeOf(fresh + "NODEDIFF.002"), "01-02-24",
            {"Nodelist difference for day 002", "Apply to NODELIST.001."}) +
      entry("RELEASE.TXT", sizeOf(fresh + "RELEASE.TXT"), "03-14-24",
            {"Release notes of Velmo 1.0"});
  ok = writeFile(fresh + "FILES.BBS", list) &&
       writeFile(software + "FILES.BBS", entry("VELMO09.ZIP", sizeOf(software + "VELMO09.ZIP"),
                                               "11-30-23", {"Velmo 0.9 - the previous version"})) &&
       writeFile(nodelist + "FILES.BBS", entry("NODEDIFF.001", sizeOf(nodelist + "NODEDIFF.001"),
                                               "01-01-24", {"Nodelist difference for day 001"}));
  if (!ok) {
    return "cannot write the demo's FILES.BBS under " + base;
  }

  for (const auto& [tag, dir] : {std::pair<std::string, std::string>{"NODELIST", nodelist},
                                 {"SOFTWARE", software},
                                 {"TEXTS", texts}}) {
    const std::string error = areas.add(tag, dir, base);
    if (!error.empty()) {
      return error;
    }
  }
  out.workdir = fresh;
  return {};
}

}  // namespace host
