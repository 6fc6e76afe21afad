/*
 * Drives a ChannelTable over real files and checks both the data that comes through and the error
 * number raised by bad names, misused channels and failing opens or closes. errorOf turns a call
 * into that number, with 0 for a call that raised nothing, so one comparison covers success and
 * failure alike. Cases that could block run under an alarm, and those that need other rights or a
 * size limit run in a child with a ChannelTable of its own.
 */
#include "textio/file_channel.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "textio/run_error.h"
#include "testing/channel_fixture.h"
#ifndef _WIN32
#include "testing/child_process.h"
#endif

namespace venkalo {
namespace {

using namespace test;

class FileChannelTest : public test::ChannelTest {};

TEST_F(FileChannelTest, NamesMatchIgnoringCaseWithBackslashes) {
  put("venkalo.cfg", "CONFIG\r\n");
  ASSERT_EQ(mkdir("Logs", 0755), 0);
  put("Logs/caller1", "LOG LINE\r\n");
  std::string line;
  channels_.openForInput(1, "VENKALO.CFG", Sharing::kPlain);
  EXPECT_EQ(channels_.readItem<std::string>(1), "CONFIG");
  channels_.closeChannel(1);
#ifndef _WIN32  // on Windows the drive letter is the real drive
  // No drive is mapped here, so the letter is dropped and the rest is looked up from the current
  // directory: "C:LOGS\\CALLER1" finds Logs/caller1.
  channels_.openForInput(1, "C:LOGS\\CALLER1", Sharing::kShared);
  channels_.readLine(1, line);
  EXPECT_EQ(line, "LOG LINE");
  channels_.closeChannel(1);
#endif
  channels_.openForInput(1, dir_ + "\\LOGS\\Caller1", Sharing::kShared);
  channels_.readLine(1, line);
  EXPECT_EQ(line, "LOG LINE");
}

#ifndef _WIN32
// The descriptors this process has open.
std::size_t openDescriptors() {
  std::size_t count = 0;
  // The iterator holds a descriptor on the directory it lists and so counts itself; both counts
  // that are compared include it, and it cancels out.
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++count;
  return count;
}
#endif

// Every failed open raises its number and leaves no descriptor open: a file
// refused after it was opened (a directory, a FIFO) is closed again.
TEST_F(FileChannelTest, OpenForInputFailures) {
#ifdef _WIN32
  GTEST_SKIP() << "FIFOs, symbolic links, /dev/null and /proc/self/fd are POSIX";
#else
  put("present", "x");
  ASSERT_EQ(mkdir("folder", 0755), 0);
  ASSERT_EQ(mkfifo("pipe", 0644), 0);
  ASSERT_EQ(symlink("nowhere", "dangling"), 0);
  struct Case {
    std::string name;
    int number;
  };
  // A missing last component gives kFileNotFound, a missing or non-directory one before it
  // kPathNotFound: PRESENT is a plain file, so nothing can lie under it. The 300-byte name holds
  // no forbidden character and is refused for its length alone.
  const Case cases[] = {
      {"MISSING", kFileNotFound},
      {"DANGLING", kFileNotFound},
      {"NODIR\\CALLER1", kPathNotFound},
      {"FOLDER\\NODIR\\CALLER1", kPathNotFound},
      {"PRESENT\\CALLER1", kPathNotFound},
      {"FOLDER", kPathFileAccessError},
      {"PIPE", kPathFileAccessError},  // without a writer: must not block
      {"/dev/null", kPathFileAccessError},
      {"CALLER*", kBadFileName},
      {"CALLER?", kBadFileName},
      {"A|B", kBadFileName},
      {"", kBadFileName},
      {std::string(300, 'N'), kBadFileName},
  };
  alarm(20);  // a blocking open ends the test program instead of hanging it
  for (const Case& c : cases) {
    std::size_t before = openDescriptors();
    EXPECT_EQ(errorOf([&] { channels_.openForInput(1, c.name, Sharing::kShared); }), c.number)
        << shown(c.name);
    EXPECT_EQ(openDescriptors(), before) << shown(c.name);
    // Does nothing after the expected failure. Had an open succeeded, the channel would stay taken
    // and the later cases would fail with kFileAlreadyOpen instead of their own numbers.
    channels_.closeChannel(1);
  }
  // Cancels the pending alarm, which would otherwise end the process during a later test.
  alarm(0);
#endif  // _WIN32
}

TEST_F(FileChannelTest, FailedOpenLeavesTheChannelClosed) {
  put("present", "P\r\n");
  EXPECT_EQ(errorOf([&] { channels_.openForInput(7, "MISSING", Sharing::kPlain); }), kFileNotFound);
  std::string line;
  // The table's slot is filled only once the file has opened, so channel 7 is still empty and can
  // be opened again below.
  EXPECT_EQ(errorOf([&] { channels_.readLine(7, line); }), kIllegalFunctionCall);
  channels_.openForInput(7, "PRESENT", Sharing::kPlain);
  EXPECT_EQ(channels_.readItem<std::string>(7), "P");
}

TEST_F(FileChannelTest, AChannelOpenAlreadyOrAFileOpenElsewhere) {
  put("data", "D\r\n");
  channels_.openForInput(1, "DATA", Sharing::kShared);
  EXPECT_EQ(errorOf([&] { channels_.openForInput(1, "DATA", Sharing::kShared); }), kFileAlreadyOpen);
  EXPECT_EQ(errorOf([&] { channels_.openForReplace(1, "OTHER"); }), kFileAlreadyOpen);
  // Channel 2 is free, so this refusal comes from comparing file identities: both spellings lead
  // to the file that channel 1 has open.
  EXPECT_EQ(errorOf([&] { channels_.openForReplace(2, "data"); }), kFileAlreadyOpen);
  EXPECT_EQ(errorOf([&] { channels_.openForReplace(2, "Data"); }), kFileAlreadyOpen);
  EXPECT_EQ(errorOf([&] { channels_.openForReplace(1, "A*"); }), kBadFileName);  // 64 first
  channels_.openForInput(2, "DATA", Sharing::kShared);  // reading twice is allowed
  EXPECT_EQ(channels_.readItem<std::string>(1), "D");
  EXPECT_EQ(contents("data"), "D\r\n");
}

TEST_F(FileChannelTest, ChannelNumberAndDirectionMisuse) {
  put("in", "I\r\n");
  channels_.openForInput(1, "IN", Sharing::kPlain);
  channels_.openForReplace(2, "OUT");
  std::string line;
  const std::function<void()> misuses[] = {
      [&] { channels_.openForInput(0, "IN", Sharing::kPlain); },
      [&] { channels_.openForReplace(256, "X"); },
      [&] { channels_.readLine(3, line); },
      [&] { channels_.readItem<int16_t>(-1); },
      [&] { channels_.closeChannel(256); },
      [&] { channels_.writeText(1, "X"); },
      [&] { channels_.endLine(1); },
      [&] { channels_.readLine(2, line); },
      [&] { channels_.readItem<float>(2); },
  };
  // Numbers 0, 256 and -1 fail the range check, even for a close; channel 3 is in range but not
  // open; channels 1 and 2 are open in the other direction.
  for (const auto& misuse : misuses) EXPECT_EQ(errorOf(misuse), kIllegalFunctionCall);
  // A failed write closes a channel only on a full disk or for a replacement, so input channel 1
  // is still open with its first item unread.
  EXPECT_EQ(channels_.readItem<std::string>(1), "I");
}

TEST_F(FileChannelTest, UnreadableFileGives75) {
#ifdef _WIN32
  GTEST_SKIP() << "needs fork, setuid and permission bits";
#else
  put("secret", "S");
  ASSERT_EQ(chmod("secret", 0), 0);
  // The child's user must be able to list and enter the directory; otherwise the lookup of SECRET
  // would fail before the file's own permission bits were tried.
  ASSERT_EQ(chmod(".", 0755), 0);
  int status = inChild([] {
    ChannelTable channels;
    return errorOf([&] { channels.openForInput(1, "SECRET", Sharing::kPlain); });
  }, true);
  if (status == kStillPrivileged) GTEST_SKIP() << "root cannot switch to user 65534 here";
  EXPECT_EQ(status, kPathFileAccessError);
#endif  // _WIN32
}

TEST_F(FileChannelTest, OutputRefusesWhatIsNotAFile) {
#ifdef _WIN32
  GTEST_SKIP() << "FIFOs and /dev/full are POSIX";
#else
  ASSERT_EQ(mkdir("folder", 0755), 0);
  ASSERT_EQ(mkfifo("pipe", 0644), 0);
  alarm(20);
  for (const char* name : {"FOLDER", "PIPE", "/dev/full", "NODIR\\OUT"}) {
    // Only "NODIR\\OUT" starts with N; the other names exist but are not regular files.
    int expected = name[0] == 'N' ? kPathNotFound : kPathFileAccessError;
    EXPECT_EQ(errorOf([&] { channels_.openForReplace(1, name); }), expected) << name;
  }
  alarm(0);
#endif  // _WIN32
}

TEST_F(FileChannelTest, CloseOnAClosedChannelDoesNothing) {
  EXPECT_EQ(errorOf([&] { channels_.closeChannel(1); }), 0);
  channels_.openForReplace(1, "OUT");
  channels_.writeText(1, "X");
  channels_.closeChannel(1);
  // The first close moved the channel out of its slot, so the second finds it empty and OUT stays
  // as committed.
  EXPECT_EQ(errorOf([&] { channels_.closeChannel(1); }), 0);
  EXPECT_EQ(contents("OUT"), "X");
  // Opened again, the other way.
  channels_.openForInput(1, "OUT", Sharing::kPlain);
  EXPECT_EQ(channels_.readItem<std::string>(1), "X");
}

TEST_F(FileChannelTest, CloseAllChannelsClosesAndFlushesEvery) {
  put("in", "I");
  put("VENKALO.DAT", "OLD");
  channels_.openForReplace(1, "ONE");
  channels_.openForReplace(255, "LAST");
  channels_.openForInput(3, "IN", Sharing::kPlain);
  channels_.openForReplace(4, "VENKALO.DAT");
  channels_.writeText(1, "1");
  channels_.writeText(255, "255");
  channels_.writeText(4, "NEW");
  channels_.closeAllChannels();
  EXPECT_EQ(contents("ONE"), "1");
  EXPECT_EQ(contents("LAST"), "255");
  EXPECT_EQ(contents("VENKALO.DAT"), "NEW");
  for (int channel : {1, 3, 4, 255}) {
    // Opening the same numbers again without an error shows that each slot was emptied; one file
    // may be open for input on several channels at once.
    EXPECT_EQ(errorOf([&] { channels_.openForInput(channel, "IN", Sharing::kPlain); }), 0);
  }
}

TEST_F(FileChannelTest, FailedCloseStillClosesAndCloseAllGoesOn) {
#ifdef _WIN32
  GTEST_SKIP() << "needs fork and setrlimit";
#else
  int status = inChild([] {
    ChannelTable channels;
    channels.openForReplace(1, "BIG");
    channels.openForReplace(2, "SMALL");
    // These 5000 bytes exceed the child's limit of 4096. The write stands outside errorOf, so the
    // test counts on the failure coming at the close.
    channels.writeText(1, std::string(5000, 'b'));
    channels.writeText(2, "small");
    // Channel 1 fails first; its error is kept while channel 2 is still closed and SMALL
    // committed, and is raised only after the last channel.
    int number = errorOf([&] { channels.closeAllChannels(); });
    bool closed = errorOf([&] { channels.openForInput(1, "SMALL", Sharing::kPlain); }) == 0;
    // The 1 stands for a channel that stayed open, so it cannot pass for the expected kDiskFull.
    return closed ? number : 1;
  }, false, 4096);
  EXPECT_EQ(status, kDiskFull);
  EXPECT_EQ(contents("SMALL"), "small");
#endif  // _WIN32
}

}  // namespace
}  // namespace venkalo
