/*
 * Exercises file replacement from two sides: through the channel table, as a program writing
 * VENKALO.DAT would, and directly through raiseOpenError, finalTarget and OpenFile's input opens.
 * The replacement tests run open, write and close in a scratch directory, then compare contents,
 * permission bits and the full directory listing, so a new file left beside the target fails them.
 * Cases that need a size limit or another user run in a child process, which reports its error
 * number as its exit status. The device-name test swaps in a recording set of file operations
 * instead.
 */
#include "textio/open_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <string_view>
#include <vector>

#include "textio/file_channel.h"
#include "textio/run_error.h"
#include "testing/channel_fixture.h"
#ifndef _WIN32
#include "testing/child_process.h"
#endif
#include "testing/recorded_opens.h"
#include "testing/scratch_directory.h"

namespace venkalo {
namespace {

using namespace test;

class ReplaceTest : public ChannelTest {
 protected:
  void SetUp() override {
    ChannelTest::SetUp();
    // umask() is process-wide and returns the former mask, which TearDown puts back; the mode
    // checks below count on 022.
    oldMask_ = umask(022);
  }
  void TearDown() override {
    umask(oldMask_);
    ChannelTest::TearDown();
  }
  // One whole replacement on channel 1. The target takes the new bytes only at closeChannel, so a
  // caller may check it straight afterwards.
  void replaceWith(std::string_view bytes, const char* name = "VENKALO.DAT") {
    channels_.openForReplace(1, name);
    channels_.writeText(1, bytes);
    channels_.closeChannel(1);
  }

  const std::string old_ = "GAMES, 12 , 345 ,09-16-92,01-05-92\r\n";
  mode_t oldMask_ = 0;
};

TEST_F(ReplaceTest, OldFileStaysUntilTheCloseAndKeepsItsBits) {
#ifdef _WIN32
  GTEST_SKIP() << "needs permission bits";
#else
  put("VENKALO.DAT", old_);
  // A fresh file would lose the group write bit to the umask (0664 less 022 is 0644), so finding
  // 0664 at the end proves the bits came from the old file.
  ASSERT_EQ(chmod("VENKALO.DAT", 0664), 0);  // not what the umask gives
  channels_.openForReplace(1, "VENKALO.DAT");
  channels_.writeText(1, std::string(kBlock + 10, 'n'));
  // More than kBlock bytes have been handed over by now, yet they belong to the new file; the
  // target's name must still give the old text.
  EXPECT_EQ(contents("VENKALO.DAT"), old_);
  channels_.closeChannel(1);
  EXPECT_EQ(contents("VENKALO.DAT"), std::string(kBlock + 10, 'n'));
  EXPECT_EQ(modeOf("VENKALO.DAT"), 0664u);
  EXPECT_EQ(entries(), std::vector<std::string>{"VENKALO.DAT"});
#endif  // _WIN32
}

TEST_F(ReplaceTest, NewFileTakesTheUmask) {
#ifdef _WIN32
  GTEST_SKIP() << "needs permission bits and the umask";
#else
  replaceWith("NEW");
  EXPECT_EQ(contents("VENKALO.DAT"), "NEW");
  // 0666 less the fixture's mask 022 is 0644; there is no old file to take bits from.
  EXPECT_EQ(modeOf("VENKALO.DAT"), 0644u);
  EXPECT_EQ(entries(), std::vector<std::string>{"VENKALO.DAT"});
#endif  // _WIN32
}

TEST_F(ReplaceTest, NameMatchedIgnoringCase) {
  // Only the lower-case name exists while the open asks for VENKALO.DAT. A single entry afterwards
  // shows that the existing spelling was replaced and no second file made.
  put("venkalo.dat", old_);
  replaceWith("NEW");
  EXPECT_EQ(entries(), std::vector<std::string>{"venkalo.dat"});
  EXPECT_EQ(contents("venkalo.dat"), "NEW");
}

TEST_F(ReplaceTest, ThroughASymlinkTheTargetIsReplaced) {
#ifdef _WIN32
  GTEST_SKIP() << "needs symbolic links";
#else
  ASSERT_EQ(mkdir("data", 0755), 0);
  put("data/real.dat", old_);
  ASSERT_EQ(chmod("data/real.dat", 0600), 0);
  ASSERT_EQ(symlink("data/real.dat", "VENKALO.DAT"), 0);
  replaceWith("NEW");
  char link[64] = {};
  // readlink() writes no terminator; the zeroed buffer and the byte held back make the result a C
  // string.
  ASSERT_GT(readlink("VENKALO.DAT", link, sizeof link - 1), 0);
  EXPECT_STREQ(link, "data/real.dat");
  EXPECT_EQ(contents("data/real.dat"), "NEW");
  EXPECT_EQ(modeOf("data/real.dat"), 0600u);
  // The new file is made beside the final target, so a leftover would show in data/, not beside
  // the link.
  EXPECT_EQ(entries("data"), std::vector<std::string>{"real.dat"});
#endif  // _WIN32
}

#ifndef _WIN32
// VENKALO.DAT -> L1 -> ... -> real.dat, `links` links in all.
void linkChain(int links) {
  // For links = 3 this makes VENKALO.DAT -> L1, L1 -> L2 and L2 -> real.dat. Each link is made
  // before its target exists, which symlink() allows; the caller creates real.dat.
  std::string name = "VENKALO.DAT";
  for (int link = 1; link <= links; ++link) {
    std::string next = "real.dat";
    if (link < links) {
      next = "L";
      next += std::to_string(link);
    }
    ASSERT_EQ(symlink(next.c_str(), name.c_str()), 0);
    name = next;
  }
}
#endif  // _WIN32

// The limit is the one the README documents for VENKALO.DAT: 39 links.
TEST_F(ReplaceTest, AChainAtTheLinkLimitIsFollowed) {
#ifdef _WIN32
  GTEST_SKIP() << "needs symbolic links";
#else
  linkChain(39);
  put("real.dat", old_);
  replaceWith("NEW");
  EXPECT_EQ(contents("real.dat"), "NEW");
#endif  // _WIN32
}

TEST_F(ReplaceTest, AChainBeyondTheLinkLimitIsRefused) {
#ifdef _WIN32
  GTEST_SKIP() << "needs symbolic links";
#else
  // One more than kLongestReplacedLinkChain. real.dat does exist at the end, so it is the count
  // that refuses the open, not a missing target.
  linkChain(40);
  put("real.dat", old_);
  EXPECT_EQ(errorOf([&] { channels_.openForReplace(1, "VENKALO.DAT"); }), kPathFileAccessError);
  EXPECT_EQ(contents("real.dat"), old_);
#endif  // _WIN32
}

TEST_F(ReplaceTest, WhatIsNotAFileIsRefusedBeforeWriting) {
#ifdef _WIN32
  GTEST_SKIP() << "symbolic links, FIFOs and /dev/full are POSIX";
#else
  ASSERT_EQ(symlink("/dev/full", "VENKALO.DAT"), 0);
  ASSERT_EQ(mkdir("FOLDER.DAT", 0755), 0);
  ASSERT_EQ(mkfifo("PIPE.DAT", 0644), 0);
  for (const char* name : {"VENKALO.DAT", "FOLDER.DAT", "PIPE.DAT"}) {
    EXPECT_EQ(errorOf([&] { channels_.openForReplace(1, name); }), kPathFileAccessError) << name;
  }
  char link[64] = {};
  ASSERT_GT(readlink("VENKALO.DAT", link, sizeof link - 1), 0);
  EXPECT_STREQ(link, "/dev/full");
  EXPECT_EQ(entries(), (std::vector<std::string>{"FOLDER.DAT", "PIPE.DAT", "VENKALO.DAT"}));
#endif  // _WIN32
}

TEST_F(ReplaceTest, FailedWriteKeepsTheOldFile) {
#ifdef _WIN32
  GTEST_SKIP() << "needs fork and setrlimit";
#else
  put("VENKALO.DAT", old_);
  struct Case {
    const char* what;
    std::size_t bytes;  // written before the close
  };
  // Both sizes exceed the limit of 4096 given to inChild. They differ in when the failure is to
  // surface: during the writes, or with 5000 bytes only at the close.
  for (Case c : {Case{"a transfer fails", 3 * kBlock}, Case{"the close fails", 5000}}) {
    int status = inChild([&] {
      ChannelTable channels;
      channels.openForReplace(1, "VENKALO.DAT");
      int number = errorOf([&] {
        channels.writeText(1, std::string(c.bytes, 'n'));
        channels.closeChannel(1);
      });
      // After the failure channel 1 must be free again: another close raises nothing, and the old
      // file can be opened on the same number.
      bool closed = errorOf([&] { channels.closeChannel(1); }) == 0 &&
                    errorOf([&] { channels.openForInput(1, "VENKALO.DAT", Sharing::kPlain); }) == 0;
      // 1 stands for a channel that was not released, so the comparison with kDiskFull fails in
      // that case too.
      return closed ? number : 1;
    }, false, 4096);
    EXPECT_EQ(status, kDiskFull) << c.what;
    EXPECT_EQ(contents("VENKALO.DAT"), old_) << c.what;
    EXPECT_EQ(entries(), std::vector<std::string>{"VENKALO.DAT"}) << c.what;
  }
#endif  // _WIN32
}

TEST_F(ReplaceTest, RefusedWhereTheOldFileCouldNotBeWritten) {
#ifdef _WIN32
  GTEST_SKIP() << "needs fork, setuid and permission bits";
#else
  put("VENKALO.DAT", old_);
  put("LOCKED.DAT", old_);
  ASSERT_EQ(chmod("LOCKED.DAT", 0444), 0);
  // On POSIX a rename needs write permission on the directory, not on the file it replaces. In
  // this open directory a 0444 file could be replaced, so the refusal has to come from a check of
  // the old file itself.
  ASSERT_EQ(chmod(".", 0777), 0);
  int status = inChild([] {
    ChannelTable channels;
    return errorOf([&] { channels.openForReplace(1, "LOCKED.DAT"); });
  }, true);
  if (status == kStillPrivileged) GTEST_SKIP() << "root cannot switch to user 65534 here";
  EXPECT_EQ(status, kPathFileAccessError);
  // Now the reverse: the file is writable, but no new file can be created beside it.
  ASSERT_EQ(chmod("VENKALO.DAT", 0666), 0);
  ASSERT_EQ(chmod(".", 0555), 0);  // a read-only directory
  status = inChild([] {
    ChannelTable channels;
    return errorOf([&] { channels.openForReplace(1, "VENKALO.DAT"); });
  }, true);
  EXPECT_EQ(status, kPathFileAccessError);
  EXPECT_EQ(contents("VENKALO.DAT"), old_);
  EXPECT_EQ(contents("LOCKED.DAT"), old_);
  EXPECT_EQ(entries(), (std::vector<std::string>{"LOCKED.DAT", "VENKALO.DAT"}));
#endif  // _WIN32
}

TEST_F(ReplaceTest, APlantedNameIsNeverFollowed) {
#ifdef _WIN32
  GTEST_SKIP() << "needs symbolic links";
#else
  put("VENKALO.DAT", old_);
  put("victim", "VICTIM");
  // The first name that a replacement tries, planted as a link.
  std::string planted = "VENKALO.DAT." + std::to_string(getpid()) + "-0.new";
  ASSERT_EQ(symlink("victim", planted.c_str()), 0);
  replaceWith("NEW");
  // Exclusive creation fails on a name that exists, even as a link, so another name has to be
  // used. The link stays in the listing and its target keeps its text.
  EXPECT_EQ(contents("VENKALO.DAT"), "NEW");
  EXPECT_EQ(contents("victim"), "VICTIM");
  EXPECT_EQ(entries(), (std::vector<std::string>{"VENKALO.DAT", planted, "victim"}));
#endif  // _WIN32
}

TEST_F(ReplaceTest, UnfinishedReplacementIsAbandoned) {
  put("VENKALO.DAT", old_);
  {
    // The inner scope destroys the table with the channel still open; the OpenFile destructor then
    // removes the new file without renaming it.
    ChannelTable channels;
    channels.openForReplace(1, "VENKALO.DAT");
    channels.writeText(1, "HALF");
  }
  EXPECT_EQ(contents("VENKALO.DAT"), old_);
  EXPECT_EQ(entries(), std::vector<std::string>{"VENKALO.DAT"});
}

class OsFileTest : public ::testing::Test {
 protected:
  // The answer passed in is the same for each path, so the choice between the two numbers rests on
  // what raiseOpenError finds out about the directory. It never returns, so the final 0 is not
  // reached.
  static int16_t openErrorFor(const std::string& path) {
    try {
      raiseOpenError({OsOutcome::kAbsent, OsReason::kNone}, FileAccess::kInput, path);
    } catch (const RunError& error) {
      return error.number();
    }
    return 0;
  }

  // Must stay declared before dir_, which is initialised from it.
  test::ScratchDirectory scratch_;
  const std::string dir_ = scratch_.path().string();
};

TEST_F(OsFileTest, MissingFileOrMissingDirectory) {
  ASSERT_EQ(mkdir("logs", 0755), 0);
  EXPECT_EQ(openErrorFor("CALLER1"), kFileNotFound);
  EXPECT_EQ(openErrorFor("logs/CALLER1"), kFileNotFound);
  EXPECT_EQ(openErrorFor(dir_ + "/logs/CALLER1"), kFileNotFound);
  EXPECT_EQ(openErrorFor("nodir/CALLER1"), kPathNotFound);
  EXPECT_EQ(openErrorFor("logs/nodir/CALLER1"), kPathNotFound);
}

TEST_F(OsFileTest, FinalTargetFollowsEveryLink) {
#ifdef _WIN32
  GTEST_SKIP() << "needs symbolic links";
#else
  ASSERT_EQ(mkdir("data", 0755), 0);
  ASSERT_EQ(symlink("data/stats.dat", "VENKALO.DAT"), 0);
  // A relative link counts from the folder that holds it: this one leads to data/real.dat, not to
  // real.dat in the scratch directory.
  ASSERT_EQ(symlink("real.dat", "data/stats.dat"), 0);  // relative to data/
  ASSERT_EQ(symlink((dir_ + "/data/real.dat").c_str(), "ABSOLUTE.DAT"), 0);
  // Two links that point at each other have no final target; following them has to end in an
  // error, not run on.
  ASSERT_EQ(symlink("ring2", "ring1"), 0);
  ASSERT_EQ(symlink("ring1", "ring2"), 0);

  EXPECT_EQ(finalTarget("VENKALO.DAT"), "data/real.dat");  // dangling at the end
  EXPECT_EQ(finalTarget(dir_ + "/VENKALO.DAT"), dir_ + "/data/real.dat");
  EXPECT_EQ(finalTarget("ABSOLUTE.DAT"), dir_ + "/data/real.dat");
  EXPECT_EQ(finalTarget("data"), "data");
  EXPECT_EQ(finalTarget("MISSING.DAT"), "MISSING.DAT");
  EXPECT_THROW(finalTarget("ring1"), RunError);
#endif  // _WIN32
}

// A device name there is a device in any directory and with any extension:
// never asked to be opened. Names that only look like one are files.
TEST(DeviceNameTest, NeverOpenedWhereTheSystemTakesDosNames) {
  struct Case {
    const char* name;
    bool device;
  };
  // The pairs mark the edges of the rule: lpt9 is a device, but LPT0, COM10 and a bare COM are
  // not; an extension, a trailing space, a folder or a drive prefix does not hide a device.
  const Case cases[] = {
      {"NUL", true},       {"nul.txt", true},  {"COM1.LOG", true},  {"lpt9", true},
      {"LOGS\\AUX.DAT", true}, {"logs/Con", true}, {"PRN ", true},  {"C:CON", true},
      {"COM10", false},    {"NULL", false},    {"CONX", false},     {"LPT0", false},
      {"COM", false},      {"AUXI.LOG", false},
  };
  ScratchDirectory scratch;
  test::RecordedOpens files(/*dosNames=*/true);
  UseOsFiles useFiles(files);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (bool here : {false, true}) {
      // Files follow one another in the table, so without this NULL would pass on the open
      // recorded for COM10.
      files.opened.clear();
      try {
        if (here) {
          OpenFile::forInputHere((scratch.path() / c.name).string());
        } else {
          OpenFile::forInput((scratch.path() / c.name).string());
        }
        // Reached only when no error was raised. None of the names exists in the scratch
        // directory, so even those that are plain files must fail, though their number is not
        // checked.
        ADD_FAILURE() << "opened";
      } catch (const RunError& error) {
        if (c.device) {
          EXPECT_EQ(error.number(), kPathFileAccessError);
          EXPECT_STREQ(error.detail(), "a device name");
        }
      }
      // Holds both ways: a device name must leave no recorded open, and a plain name must leave at
      // least one.
      EXPECT_EQ(files.opened.empty(), c.device);
    }
  }
}

}  // namespace
}  // namespace venkalo
