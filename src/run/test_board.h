// TestBoard: a scratch board directory for tests that run the whole program
// as a process, with helpers to write its files and read back what it left.
#pragma once

#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace venkalo::test {

namespace fs = std::filesystem;

inline std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

inline void writeFile(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

class TestBoard {
 public:
  TestBoard() {
    char pattern[] = "/tmp/venkalo-board-XXXXXX";
    dir_ = mkdtemp(pattern);
  }
  ~TestBoard() {
    fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add);
    fs::remove_all(dir_);
    fs::remove(outFile());
  }
  TestBoard(const TestBoard&) = delete;
  TestBoard& operator=(const TestBoard&) = delete;

  const fs::path& dir() const { return dir_; }
  void write(const std::string& name, const std::string& bytes) { writeFile(dir_ / name, bytes); }
  std::string read(const std::string& name) const { return readFile(dir_ / name); }
  bool exists(const std::string& name) const { return fs::exists(fs::symlink_status(dir_ / name)); }

  // Runs the program in the board directory with no standard input, its
  // output through a pipe. `prefix` goes in front of the program in the
  // same shell (a limit, a user switch, a timeout). Returns the program's
  // exit status; standard output and error are kept in out().
  int run(const std::string& prefix = "") {
    std::string status = dir_.string() + ".status";
    std::string command = "cd '" + dir_.string() + "' && { " + prefix + " '" VENKALO_BINARY
                          "' </dev/null 2>&1; echo $? >'" + status + "'; } | cat >'" +
                          outFile().string() + "'";
    if (std::system(command.c_str()) != 0) return -1;
    out_ = readFile(outFile());
    std::string code = readFile(status);
    fs::remove(status);
    return code.empty() ? -1 : std::atoi(code.c_str());
  }
  const std::string& out() const { return out_; }

  // Peak resident memory, in KiB, of the largest child run so far.
  static long peakChildKib() {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return usage.ru_maxrss;
  }

 private:
  fs::path outFile() const { return dir_.string() + ".out"; }

  fs::path dir_;
  std::string out_;
};

}  // namespace venkalo::test
