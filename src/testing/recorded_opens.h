// RecordedOpens: the system's side, noting the path of every open asked of
// it, for tests that show what is never opened; with `dosNames`, a side that
// takes DOS names itself, as Windows does.
#pragma once

#include <string>
#include <vector>

#include "textio/os_file_wrapper.h"

namespace venkalo::test {

class RecordedOpens final : public OsFilesWrapper {
 public:
  explicit RecordedOpens(bool dosNames = false) : OsFilesWrapper(systemFiles()), dosNames_(dosNames) {}
  bool resolvesDosNames() override { return dosNames_ || OsFilesWrapper::resolvesDosNames(); }
  OsAnswer openForReading(const std::string& path, FileHandle& file) override {
    opened.push_back(path);
    return OsFilesWrapper::openForReading(path, file);
  }
  OsAnswer openForReadingHere(const std::string& path, FileHandle& file) override {
    opened.push_back(path);
    return OsFilesWrapper::openForReadingHere(path, file);
  }
  OsAnswer openForWriting(const std::string& path, FileHandle& file) override {
    opened.push_back(path);
    return OsFilesWrapper::openForWriting(path, file);
  }
  OsAnswer openForWritingHere(const std::string& path, FileHandle& file) override {
    opened.push_back(path);
    return OsFilesWrapper::openForWritingHere(path, file);
  }
  std::vector<std::string> opened;

 private:
  bool dosNames_;
};

}  // namespace venkalo::test
