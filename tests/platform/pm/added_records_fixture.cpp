// The stand-in record source: the kernel's records, and at the end of one directory the
// records a test adds, laid out as linux_dirent64 records.
#include "tests/platform/pm/added_records_fixture.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <set>

#include "platform/dos/directory_reader.h"

namespace velmo_test {
namespace {

dev_t addedDevice = 0;
ino_t addedInode = 0;
std::string addedBytes;  // the records, laid out
std::set<int> served;    // descriptors that were given the records in this reading
DirectoryRecordSource previous = nullptr;

std::string layOut(const AddedRecord& r) {
  const std::size_t length = (19 + r.name.size() + 1 + 7) / 8 * 8;
  std::string bytes(length, '\0');
  const auto stored = static_cast<std::uint16_t>(length);
  std::memcpy(&bytes[16], &stored, sizeof stored);
  bytes[18] = static_cast<char>(r.type);
  bytes.replace(19, r.name.size(), r.name);
  return bytes;
}

long withAdded(int fd, char* buffer, std::size_t size) {
  const long got = ::getdents64(fd, buffer, size);
  if (got != 0) {
    return got;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || st.st_dev != addedDevice || st.st_ino != addedInode) {
    return 0;
  }
  // The reading has come to its end: the added records once, then the end itself.
  if (served.erase(fd) != 0 || addedBytes.size() > size) {
    return 0;
  }
  served.insert(fd);
  std::memcpy(buffer, addedBytes.data(), addedBytes.size());
  return static_cast<long>(addedBytes.size());
}

}  // namespace

AddedRecords::AddedRecords(const std::string& directory, std::vector<AddedRecord> records) {
  struct stat st {};
  if (::stat(directory.c_str(), &st) == 0) {
    addedDevice = st.st_dev;
    addedInode = st.st_ino;
  }
  addedBytes.clear();
  for (const AddedRecord& r : records) {
    addedBytes += layOut(r);
  }
  served.clear();
  previous = useDirectoryRecordSource(&withAdded);
}

AddedRecords::~AddedRecords() {
  useDirectoryRecordSource(previous);
  addedBytes.clear();
  served.clear();
}

}  // namespace velmo_test
