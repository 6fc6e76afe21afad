#include "textio/file_system.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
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

// A linked VENKALO.BAK or VENKALO.DAT leads the removal nowhere: new files
// of the name in the link's target directory are not the run's to remove.
TEST_F(ChannelTest, RemoveLeftoversStaysInTheRunsDirectory) {
#ifdef _WIN32
  GTEST_SKIP() << "a link needs a privilege on Windows";
#else
  std::filesystem::create_directory("ELSEWHERE");
  for (const char* name : {"VENKALO.BAK", "VENKALO.DAT"}) {
    put(std::string("ELSEWHERE/") + name, "theirs");
    put(std::string("ELSEWHERE/") + name + ".4242-0.new", "theirs");
    std::filesystem::create_symlink(std::string("ELSEWHERE/") + name, name);
    removeLeftovers(name);
  }
  std::vector<std::string> there;
  for (const auto& entry : std::filesystem::directory_iterator("ELSEWHERE")) {
    there.push_back(entry.path().filename().string());
  }
  std::sort(there.begin(), there.end());
  EXPECT_EQ(there, (std::vector<std::string>{"VENKALO.BAK", "VENKALO.BAK.4242-0.new",
                                             "VENKALO.DAT", "VENKALO.DAT.4242-0.new"}));
#endif
}

}  // namespace
}  // namespace venkalo
