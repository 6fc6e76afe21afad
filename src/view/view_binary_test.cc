// The venkalo-view program itself, run as a process: its command line, the
// forms it writes, its exit status and what it says on standard error.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "testing/scratch_directory.h"
#include "testing/test_board.h"
#include "view/view_options.h"

namespace venkalo::view {
namespace {

using test::readFile;
using test::writeFile;

struct Outcome {
  int status;
  std::string out;
  std::string err;
};

// GoogleTest builds a new fixture, and so a new ScratchDirectory, for each test. run() uses the
// names in, out and err there, so a second run overwrites the first's files.
class ViewBinaryTest : public ::testing::Test {
 protected:
  // Runs the program in the scratch directory with `arguments` (shell words)
  // and `input` on standard input; standard output goes to `output` when
  // given, else is kept.
  Outcome run(const std::string& arguments, const std::string& input = "",
              const std::string& output = "") {
    writeFile(dir_ / "in", input);
#ifdef _WIN32
    std::wstring command = L"\"" + test::fs::absolute(VIEW_BINARY).wstring() + L"\" " +
                           test::fs::path(arguments).wstring();
    int status = test::runProcess(command, dir_, dir_ / "in",
                                  dir_ / (output.empty() ? "out" : output), dir_ / "err");
    return {status, readFile(dir_ / "out"), readFile(dir_ / "err")};
#else
    // The redirections come after cd, so relative names fall in the scratch directory. The final
    // echo makes the shell end with 0 whatever the program returned: an exit status of 2 arrives
    // as text in the file status, not as a failure of system().
    std::string command = "cd '" + dir_.string() + "' && '" VIEW_BINARY "' " + arguments +
                          " <in >" + (output.empty() ? "out" : output) +
                          " 2>err; echo $? >status";
    if (std::system(command.c_str()) != 0) return {-1, "", ""};
    return {std::atoi(readFile(dir_ / "status").c_str()), readFile(dir_ / "out"),
            readFile(dir_ / "err")};
#endif
  }

  // Must stay declared before dir_, which is initialised from it: members are built in declaration
  // order.
  test::ScratchDirectory scratch_;
  const test::fs::path dir_ = scratch_.path();
};

// Colour 1F becomes 0;97;44 in the modern form and 0;1;37;44 in the classic one. Of the text
// forms, only --cp437 keeps the CR LF ends and the byte B3.
const std::string kFile = "@X1Fa\xB3\r\n@X0Eb\r\n";

TEST_F(ViewBinaryTest, WritesEachForm) {
  writeFile(dir_ / "R.BBS", kFile);
  // Given bare, this name would be refused as an unknown option; the row with "--" shows it taken
  // as a file.
  writeFile(dir_ / "-R.BBS", kFile);
  const std::string ansi =
      "\x1b[0;97;44ma│\x1b[0m\n\x1b[0;93;40mb\x1b[0m\n";
  struct Case {
    std::string arguments;
    std::string out;
    std::string input = "";
  };
  const Case cases[] = {
      {"R.BBS", ansi},
      {"--ansi R.BBS", ansi},
      {"--cp437 R.BBS",
       "\x1b[0;1;37;44ma\xB3\x1b[0m\r\n\x1b[0;1;33;40mb\x1b[0m\r\n"},
      {"--plain R.BBS", "a│\nb\n"},
      {"--plain -- -R.BBS", "a│\nb\n"},
      {"--plain -", "a│\nb\n", kFile},
      {"--plain", "a│\nb\n", kFile},
  };
  for (const Case& c : cases) {
    Outcome result = run(c.arguments, c.input);
    EXPECT_EQ(result.status, 0) << c.arguments;
    EXPECT_EQ(result.err, "") << c.arguments;
    EXPECT_EQ(result.out, c.out) << c.arguments;
  }
}

TEST_F(ViewBinaryTest, WritesAnHtmlPage) {
  writeFile(dir_ / "R.BBS", kFile);
  Outcome result = run("--html R.BBS");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.out.rfind("<!DOCTYPE html>", 0), 0u) << result.out;
  EXPECT_NE(result.out.find("<title>R.BBS</title>"), std::string::npos) << result.out;
  EXPECT_NE(result.out.find(">a│</span>"), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("</html>"), std::string::npos) << result.out;
}

TEST_F(ViewBinaryTest, HelpIsTheOptionsText) {
  // The last entry names a file that does not exist: status 0 shows that help is answered before
  // any input is opened.
  for (const char* option : {"--help", "-h", "--help NOT-READ.BBS"}) {
    Outcome result = run(option);
    EXPECT_EQ(result.status, 0) << option;
    EXPECT_EQ(result.err, "") << option;
    EXPECT_EQ(result.out, helpText()) << option;
  }
}

TEST_F(ViewBinaryTest, VersionIsOneLine) {
  Outcome result = run("--version NOT-READ.BBS");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.out, versionText());
  // The comparison above follows the version constant by itself; this literal must be changed once
  // the version no longer starts with 1.3.
  EXPECT_EQ(result.out.rfind("venkalo-view 1.3", 0), 0u) << result.out;
}

TEST_F(ViewBinaryTest, FailuresSetTheExitStatus) {
  struct Case {
    std::string arguments;
    std::string output;
    int status;
  };
  const Case cases[] = {
      {"--bogus", "", 2},
      {"--html --plain", "", 2},
      {"A.BBS B.BBS", "", 2},
      {"NONE.BBS", "", 1},
      {"--help", "/dev/full", 1},
      {"--version", "/dev/full", 1},
      {"-h", "/dev/full", 1},
      {"--plain", "/dev/full", 1},
  };
  for (const Case& c : cases) {
#ifdef _WIN32
    if (c.output == "/dev/full") continue;  // Windows has no device that is always full
#endif
    // The "x" gives --plain something to write; with empty input nothing would reach the full
    // device and the run would succeed.
    Outcome result = run(c.arguments, "x", c.output);
    EXPECT_EQ(result.status, c.status) << c.arguments << " >" << c.output;
    // With output sent elsewhere there is no kept text to check, and a failed --help or --version
    // returns 1 without a message, so only the status is compared.
    if (c.output.empty()) {
      EXPECT_EQ(result.out, "") << c.arguments;
      EXPECT_NE(result.err, "") << c.arguments;
    }
  }
}

TEST_F(ViewBinaryTest, ReadsALargeFileWhole) {
  // One byte more than the 64 KiB block of readWholeFile: the first read takes 65536 bytes and the
  // 'y' comes alone in the second, so a lost last block shows.
  std::string bytes(65537, 'x');
  bytes.back() = 'y';
  writeFile(dir_ / "BIG.BBS", bytes);
  Outcome result = run("--plain BIG.BBS");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out.size(), bytes.size());
  EXPECT_EQ(result.out, bytes);
}

}  // namespace
}  // namespace venkalo::view
