// ProgramRun: one run of the program in a TestBoard with its options, and
// its standard output and standard error kept apart.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "testing/test_board.h"

namespace venkalo::test {

struct ProgramRun {
  int status = -1;
  std::string out;  // standard output only
  std::string err;  // standard error
};

// `options` are words for the shell, without single quotes; `prefix` goes in
// front of the program as in TestBoard::run.
inline ProgramRun runProgram(TestBoard& board, const std::string& options = "",
                             const std::string& prefix = "") {
  std::string errPath = board.dir().string() + ".err";
  ProgramRun run;
#ifdef _WIN32
  // No shell here: the options go on the command line as they are, and a
  // run with a prefix does not start (status -1).
  if (!prefix.empty()) return run;
  std::string outPath = board.dir().string() + ".out";
  std::wstring command = L"\"" + std::filesystem::absolute(VENKALO_BINARY).wstring() + L"\" " +
                         std::filesystem::path(options).wstring();
  run.status = runProcess(command, board.dir(), "NUL", outPath, errPath);
  run.out = readFile(outPath);
  run.err = readFile(errPath);
  std::filesystem::remove(outPath);
  std::filesystem::remove(errPath);
  return run;
#else
  // The file is opened by the test's own shell, so a program run as another
  // user writes its standard error there as well.
  run.status = board.run("exec 3>'" + errPath + "'; " + prefix + " sh -c 'exec \"$0\" " + options +
                         " 2>&3 3>&-'");
  run.out = board.out();
  run.err = readFile(errPath);
  std::filesystem::remove(errPath);
  return run;
#endif
}

// A test of whole runs in a scratch board: each run's standard output is
// kept in out_, its standard error apart in err_.
class ProgramTest : public ::testing::Test {
 protected:
  int run(const std::string& prefix = "") {
    ProgramRun result = runProgram(board_, "", prefix);
    out_ = result.out;
    err_ = result.err;
    return result.status;
  }
  TestBoard board_;
  std::string out_;
  std::string err_;
};

}  // namespace venkalo::test
