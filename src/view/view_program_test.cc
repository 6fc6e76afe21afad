#include "view/view_program.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "testing/scratch_directory.h"

namespace venkalo::view {
namespace {

// Runs the viewer on `input` as standard input; keeps what it writes.
struct Outcome {
  int status;
  std::string out;
  std::string err;
};

Outcome runWith(const std::vector<std::string>& args, const std::string& input = "") {
  std::istringstream in(input);
  std::ostringstream out, err;
  int status = runView(args, in, out, err);
  return {status, out.str(), err.str()};
}

class ViewProgramTest : public ::testing::Test {
 protected:
  std::string write(const std::string& bytes) {
    std::string path = dir_ + "/R.BBS";
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  test::ScratchDirectory scratch_;
  const std::string dir_ = scratch_.path().string();
};

TEST_F(ViewProgramTest, ReadsAFileOrStandardInput) {
  std::string path = write("@X1Fa\xB3\r\n");
  EXPECT_EQ(runWith({"--plain", path}).out, "a│\n");
  EXPECT_EQ(runWith({path}).out, "\x1b[0;97;44ma│\x1b[0m\n");
  EXPECT_EQ(runWith({"--plain"}, "@X1Fb\xC4").out, "b─");
  EXPECT_EQ(runWith({"--plain", "-"}, "c").out, "c");
  Outcome run = runWith({"--cp437", path});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out, "\x1b[0;1;37;44ma\xB3\x1b[0m\r\n");
}

TEST_F(ViewProgramTest, PageTitleIsTheFileName) {
  std::string path = write("x");
  EXPECT_NE(runWith({"--html", path}).out.find("<title>R.BBS</title>"),
            std::string::npos);
  EXPECT_NE(runWith({"--html"}, "x").out.find("<title>standard input</title>"),
            std::string::npos);
}

TEST_F(ViewProgramTest, FailuresGoToTheErrorStream) {
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string err;
  };
  const Case cases[] = {
      {{dir_ + "/NONE.BBS"}, 1,
       "venkalo-view: cannot read '" + dir_ + "/NONE.BBS': No such file or directory\n"},
      {{"--html", dir_}, 1,
#ifdef _WIN32  // the system refuses to open a directory as a file
       "venkalo-view: cannot read '" + dir_ + "': Permission denied\n"},
#else
       "venkalo-view: cannot read '" + dir_ + "': Is a directory\n"},
#endif
      {{"--bogus"}, 2,
       "venkalo-view: unknown option '--bogus'\nTry 'venkalo-view --help'.\n"},
      {{"a", "b"}, 2,
       "venkalo-view: only one file at a time ('b' is one too many)\n"
       "Try 'venkalo-view --help'.\n"},
  };
  for (const Case& c : cases) {
    Outcome run = runWith(c.args);
    EXPECT_EQ(run.status, c.status) << c.err;
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(run.out, "") << c.err;
  }
}

TEST_F(ViewProgramTest, FindsTheFileByItsDosName) {
  ASSERT_TRUE(std::filesystem::create_directory(dir_ + "/gen"));
  std::ofstream(dir_ + "/gen/blt5", std::ios::binary) << "@X1Fhi";
  for (const std::string& name : {dir_ + "/GEN/BLT5", dir_ + "\\Gen\\Blt5", dir_ + "/gen/blt5"}) {
    Outcome run = runWith({"--plain", name});
    EXPECT_EQ(run.status, 0) << name;
    EXPECT_EQ(run.out, "hi") << name;
  }
  Outcome run = runWith({"--plain", dir_ + "\\GEN\\BLT6"});
  EXPECT_EQ(run.status, 1);
#ifdef _WIN32
  GTEST_SKIP() << "Windows finds names itself, so the message names no lookup";
#endif
  EXPECT_EQ(run.err, "venkalo-view: cannot read '" + dir_ + "\\GEN\\BLT6' (looked for as '" + dir_ +
                         "/gen/BLT6', names matched ignoring case): No such file or directory\n");
}

TEST_F(ViewProgramTest, HelpGoesToStandardOutput) {
  Outcome run = runWith({"--help", "not-read.bbs"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out.rfind("Usage: venkalo-view", 0), 0u);
}

TEST_F(ViewProgramTest, UnwritableOutputFails) {
  std::istringstream in("x");
  std::ostringstream out, err;
  out.setstate(std::ios::badbit);
  EXPECT_EQ(runView({"--plain"}, in, out, err), 1);
  EXPECT_EQ(err.str(), "venkalo-view: cannot write the output\n");
}

TEST_F(ViewProgramTest, HelpOntoAnUnwritableOutputFails) {
  std::istringstream in;
  std::ostringstream out, err;
  out.setstate(std::ios::badbit);
  EXPECT_EQ(runView({"--help"}, in, out, err), 1);
}

// Sizes around the read's 64 KiB block: a last read of one byte, of none,
// of a full block less one.
TEST_F(ViewProgramTest, ReadsAFileWhole) {
  for (std::size_t size : {0, 1, 65535, 65536, 65537, 131071, 131073}) {
    std::string want(size, 'x');
    for (std::size_t i = 0; i < size; i += 4093) want[i] = static_cast<char>('a' + i % 26);
    std::string path = write(want);
    std::string bytes;
    EXPECT_EQ(readWholeFile(path, bytes), "") << size;
    EXPECT_EQ(bytes.size(), size);
    EXPECT_TRUE(bytes == want) << size;
  }
}

}  // namespace
}  // namespace venkalo::view
