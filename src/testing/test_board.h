// TestBoard: a scratch board directory for tests that run the whole program
// as a process, with helpers to write its files and read back what it left.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace venkalo::test {

namespace fs = std::filesystem;

// The whole file, empty when it cannot be read.
std::string readFile(const fs::path& path);
void writeFile(const fs::path& path, const std::string& bytes);

// Caller-log lines as the board writes them: each padded with blanks to 62
// characters, then CR LF.
std::string boardLog(const std::vector<std::string>& lines);

// One caller's visit to `door` on `date` (MM-DD-YY) as a caller log holds
// it: from 10:00 to 10:08, eight minutes, ended by the board's cut line.
std::string doorVisit(const std::string& date, const std::string& door);

// Whether `out` is a report that ends with its totals line: written whole,
// from whatever figures the run had.
bool isWholeReport(const std::string& out);

#ifdef _WIN32
// Runs the command line `command` in `dir`, standard input from the file
// `input`, standard output into the file `output` and standard error into
// `errors` (the same name puts both in one file). Gives the exit status, -1
// when the program did not start.
int runProcess(const std::wstring& command, const fs::path& dir, const fs::path& input,
               const fs::path& output, const fs::path& errors);
#endif

// The prefix for TestBoard::run that runs the program as an unprivileged
// user (setpriv to kUnprivilegedId) when the test runs as root, whose
// rights would open every file; "" for any other user, and on Windows.
std::string unprivileged();

class TestBoard {
 public:
  TestBoard();
  ~TestBoard();
  TestBoard(const TestBoard&) = delete;
  TestBoard& operator=(const TestBoard&) = delete;

  const fs::path& dir() const { return dir_; }
  void write(const std::string& name, const std::string& bytes) const {
    writeFile(dir_ / name, bytes);
  }
  std::string read(const std::string& name) const { return readFile(dir_ / name); }
  bool exists(const std::string& name) const;

  // Runs the program in the board directory with no standard input, its
  // output through a pipe. `prefix` goes in front of the program in the
  // same shell (a limit, a user switch, a timeout), `args` after it; on
  // Windows there is no shell and a run with a prefix gives -1. Returns the
  // program's exit status; standard output and error are kept in out().
  int run(const std::string& prefix = "", const std::string& args = "");
  const std::string& out() const { return out_; }

  // The program as a run with `prefix` names it from the board directory:
  // where the prefix drops root to the unprivileged user, a copy that user
  // reaches (the prefix must leave the board as the working directory);
  // else the build's own.
  std::string program(const std::string& prefix = "") const;

  // Peak resident memory, in KiB, of the largest child run so far.
  static long peakChildKib();

 private:
  fs::path outFile() const { return dir_.string() + ".out"; }

  fs::path dir_;
  std::string out_;
};

}  // namespace venkalo::test
