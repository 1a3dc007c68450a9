// A stand-in for the kernel's directory records: one directory lists, after its real
// entries, records that no file system at hand makes (a name longer than the system takes in
// a path, as a FUSE mount may list one).
#pragma once

#include <string>
#include <vector>

namespace velmo_test {

struct AddedRecord {
  std::string name;
  unsigned char type;  // DT_REG, DT_DIR, DT_UNKNOWN, ...
};

// While it lives, every reading of `directory` to its end lists `records` after the entries
// the kernel gives; other directories read as they are.
class AddedRecords {
 public:
  AddedRecords(const std::string& directory, std::vector<AddedRecord> records);
  ~AddedRecords();
  AddedRecords(const AddedRecords&) = delete;
  AddedRecords& operator=(const AddedRecords&) = delete;
};

}  // namespace velmo_test
