// Tests of the Windows side of OsFiles through OpenFile: share modes with
// the nodes, the replacement and its failure, refusals, the lock.
#include <io.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "textio/open_file.h"
#include "textio/os_file.h"
#include "textio/run_error.h"
#include "testing/channel_fixture.h"

namespace venkalo {
namespace {

using test::errorOf;

// Works in a fresh scratch directory, with the fixture's helpers to make and
// read its files.
class WindowsFileTest : public test::ChannelTest {};

// A node's caller log as the board keeps it: open for appending, shared for
// reading and writing only.
HANDLE openAsNode(const std::string& name) {
  return CreateFileA(name.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                     nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
}

TEST_F(WindowsFileTest, ALogIsReadWhileItsNodeGoesOnAppending) {
  HANDLE node = openAsNode("CALLER1");
  ASSERT_NE(node, INVALID_HANDLE_VALUE);
  DWORD n;
  ASSERT_TRUE(WriteFile(node, "first\r\n", 7, &n, nullptr));

  OpenFile log = OpenFile::forInput("CALLER1");
  char buffer[64];
  EXPECT_EQ(std::string(buffer, log.read(buffer, sizeof buffer)), "first\r\n");
  // The node is not shut out by the reader and its new line is seen.
  EXPECT_TRUE(WriteFile(node, "second\r\n", 8, &n, nullptr));
  EXPECT_EQ(std::string(buffer, log.read(buffer, sizeof buffer)), "second\r\n");
  log.close();
  CloseHandle(node);
}

TEST_F(WindowsFileTest, AReplacementTakesThePlaceOfTheOldFile) {
  put("VENKALO.DAT", "old\r\n");
  OpenFile file = OpenFile::forReplace("VENKALO.DAT");
  file.write("new\r\n", 5);
  EXPECT_EQ(contents("VENKALO.DAT"), "old\r\n");  // untouched until closed
  file.close();
  EXPECT_EQ(contents("VENKALO.DAT"), "new\r\n");
  EXPECT_EQ(entries(), std::vector<std::string>{"VENKALO.DAT"});
}

// A reader that does not share deletion (as an editor or a backup tool may
// hold the file) makes the move fail: the old file stays whole and the new
// one goes.
TEST_F(WindowsFileTest, AFailedReplaceKeepsTheOldFile) {
  put("VENKALO.DAT", "old\r\n");
  HANDLE holder = CreateFileA("VENKALO.DAT", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(holder, INVALID_HANDLE_VALUE);
  {
    OpenFile file = OpenFile::forReplace("VENKALO.DAT");
    file.write("new\r\n", 5);
    // Refused as a rename over a file this process may not replace is on Linux.
    EXPECT_EQ(errorOf([&] { file.close(); }), kPathFileAccessError);
  }
  CloseHandle(holder);
  EXPECT_EQ(contents("VENKALO.DAT"), "old\r\n");
  EXPECT_EQ(entries(), std::vector<std::string>{"VENKALO.DAT"});
}

TEST_F(WindowsFileTest, RefusalsGiveTheLinuxNumbers) {
  ASSERT_EQ(test::mkdir("FOLDER", 0755), 0);
  put("READONLY.DAT", "x");
  SetFileAttributesA("READONLY.DAT", FILE_ATTRIBUTE_READONLY);
  EXPECT_EQ(errorOf([] { OpenFile::forInput("ABSENT"); }), kFileNotFound);
  EXPECT_EQ(errorOf([] { OpenFile::forInput("NOWHERE/ABSENT"); }), kPathNotFound);
  EXPECT_EQ(errorOf([] { OpenFile::forInput("FOLDER"); }), kPathFileAccessError);
  EXPECT_EQ(errorOf([] { OpenFile::forInput("NUL"); }), kPathFileAccessError);
  EXPECT_EQ(errorOf([] { OpenFile::forOutput("FOLDER"); }), kPathFileAccessError);
  EXPECT_EQ(errorOf([] { OpenFile::forReplace("READONLY.DAT"); }), kPathFileAccessError);
  SetFileAttributesA("READONLY.DAT", FILE_ATTRIBUTE_NORMAL);
}

TEST_F(WindowsFileTest, ASecondLockIsRefusedUntilTheFirstGoes) {
  HANDLE a = CreateFileA("VENKALO.LCK", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                         nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  HANDLE b = CreateFileA("VENKALO.LCK", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                         nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  int fa = _open_osfhandle(reinterpret_cast<intptr_t>(a), 0);
  int fb = _open_osfhandle(reinterpret_cast<intptr_t>(b), 0);
  OsFiles& files = systemFiles();
  EXPECT_TRUE(files.lockExclusive(fa, 0).done());
  OsAnswer second = files.lockExclusive(fb, 120);  // waits, then gives up
  EXPECT_EQ(second.reason, OsReason::kBusy);
  files.close(fa);
  EXPECT_TRUE(files.lockExclusive(fb, 0).done());
  files.close(fb);
}

}  // namespace
}  // namespace venkalo
