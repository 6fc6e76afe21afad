#include "testing/test_board.h"

#include <sys/resource.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "testing/scratch_directory.h"

namespace venkalo::test {

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void writeFile(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

TestBoard::TestBoard() : dir_(makeScratchPath("board")) {}

TestBoard::~TestBoard() {
  removeScratchPath(dir_);
  std::error_code ignored;
  fs::remove(outFile(), ignored);
}

bool TestBoard::exists(const std::string& name) const {
  return fs::exists(fs::symlink_status(dir_ / name));
}

int TestBoard::run(const std::string& prefix, const std::string& args) {
  std::string status = dir_.string() + ".status";
  std::string command = "cd '" + dir_.string() + "' && { " + prefix + " '" VENKALO_BINARY
                        "' " + args + " </dev/null 2>&1; echo $? >'" + status + "'; } | cat >'" +
                        outFile().string() + "'";
  if (std::system(command.c_str()) != 0) return -1;
  out_ = readFile(outFile());
  std::string code = readFile(status);
  fs::remove(status);
  return code.empty() ? -1 : std::atoi(code.c_str());
}

long TestBoard::peakChildKib() {
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  return usage.ru_maxrss;
}

}  // namespace venkalo::test
