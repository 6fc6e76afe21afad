#include "textio/file_system.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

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

}  // namespace
}  // namespace venkalo
