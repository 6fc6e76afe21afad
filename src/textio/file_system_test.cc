#include "textio/file_system.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "testing/channel_fixture.h"

namespace venkalo {
namespace {

using namespace test;

class FileSystemTest : public test::ChannelTest {};

// The copy holds every byte, over several blocks, under the DOS names.
TEST_F(FileSystemTest, CopyFileCopiesEveryByte) {
  std::string bytes;
  for (std::size_t i = 0; i < kBlock * 3 + 7; i++) bytes += static_cast<char>(i * 7 % 256);
  put("venkalo.dat", bytes);
  copyFile("VENKALO.DAT", "VENKALO.BAK");
  EXPECT_TRUE(sameBytes(contents("VENKALO.BAK"), bytes));
  EXPECT_EQ(entries(), (std::vector<std::string>{"VENKALO.BAK", "venkalo.dat"}));
}

// A copy that cannot be made leaves the target as it was, and no new file.
TEST_F(FileSystemTest, AFailedCopyLeavesTheTarget) {
  put("VENKALO.BAK", "old");
  ASSERT_EQ(mkdir("FOLDER", 0755), 0);
  const struct {
    const char* from;
    int error;
  } cases[] = {{"MISSING", 53}, {"FOLDER", 75}, {"VENKALO.*", 64}};
  for (const auto& c : cases) {
    EXPECT_EQ(errorOf([&] { copyFile(c.from, "VENKALO.BAK"); }), c.error) << c.from;
    EXPECT_EQ(contents("VENKALO.BAK"), "old") << c.from;
    EXPECT_EQ(entries(), (std::vector<std::string>{"FOLDER", "VENKALO.BAK"})) << c.from;
  }
}

// What a dead run left beside the file goes; files of other names stay.
TEST_F(FileSystemTest, RemoveLeftoversTakesOnlyNewFilesOfTheName) {
  put("VENKALO.DAT", "kept");
  for (const char* name : {"VENKALO.DAT.4242-0.new", "VENKALO.DAT.7-13.new"}) put(name, "half");
  for (const char* name : {"VENKALO.DAT.x-0.new", "VENKALO.BAK.1-0.new", "VENKALO.DAT.new"}) {
    put(name, "not ours");
  }
  removeLeftovers("VENKALO.DAT");
  EXPECT_EQ(entries(), (std::vector<std::string>{"VENKALO.BAK.1-0.new", "VENKALO.DAT",
                                                 "VENKALO.DAT.new", "VENKALO.DAT.x-0.new"}));
}

}  // namespace
}  // namespace venkalo
