#include "textio/file_system.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "textio/run_error.h"
#include "testing/channel_fixture.h"
#include "testing/reference_text.h"

namespace venkalo {
namespace {

using namespace test;

TEST_F(ChannelTest, FileExists) {
#ifdef _WIN32
  GTEST_SKIP() << "FIFOs are POSIX";
#else
  put("venkalo.dat", "x");
  ASSERT_EQ(mkdir("folder", 0755), 0);
  ASSERT_EQ(mkfifo("pipe", 0644), 0);
  EXPECT_TRUE(fileExists("VENKALO.DAT"));
  EXPECT_TRUE(fileExists(".\\Venkalo.Dat"));
  for (const char* name : {"MISSING", "FOLDER", "PIPE", "VENKALO.*", ""}) {
    EXPECT_FALSE(fileExists(name)) << name;
  }
#endif  // _WIN32
}

TEST_F(ChannelTest, RenameFileReplacesTheTarget) {
  put("venkalo.dat", "DATA");
  put("Venkalo.Bak", "OLDER");
  renameFile("VENKALO.DAT", "VENKALO.BAK");
  EXPECT_EQ(entries(), std::vector<std::string>{"Venkalo.Bak"});
  EXPECT_EQ(contents("Venkalo.Bak"), "DATA");
  renameFile("VENKALO.BAK", "FRESH.BAK");
  EXPECT_EQ(entries(), std::vector<std::string>{"FRESH.BAK"});
  EXPECT_EQ(errorOf([] { renameFile("MISSING", "X"); }), kFileNotFound);
  EXPECT_EQ(errorOf([] { renameFile("NODIR\\A", "B"); }), kPathNotFound);
  EXPECT_EQ(errorOf([] { renameFile("FRESH.BAK", "B?"); }), kBadFileName);
  EXPECT_EQ(entries(), std::vector<std::string>{"FRESH.BAK"});
}

}  // namespace
}  // namespace venkalo
