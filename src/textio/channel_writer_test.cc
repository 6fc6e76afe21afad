/*
 * Drives output channels through a channel table and compares the files left on disk with the
 * bytes handed in. Each test opens channel 1 for replacement, writes, and closes it before reading
 * the file, since bytes still gathered in the block are not yet there. The failure case runs in a
 * child process and brings its result back as the exit status.
 */
#include "textio/file_channel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "textio/run_error.h"
#include "testing/channel_fixture.h"
#ifndef _WIN32
#include "testing/child_process.h"
#endif

namespace venkalo {
namespace {

using namespace std::string_literals;
using namespace test;

class ChannelWriterTest : public test::ChannelTest {};

TEST_F(ChannelWriterTest, WritesBytesAsGiven) {
  channels_.openForReplace(1, "OUT");
  channels_.writeText(1, "GAMES,");
  writeInteger(channels_, 1, 12);
  channels_.writeText(1, ",");
  writeInteger(channels_, 1, -7);
  channels_.writeText(1, ",");
  // A number that is not negative gets a blank in the sign's place, and each number a blank after
  // it: 0 then -32768 gives " 0 -32768 ".
  writeInteger(channels_, 1, 0);
  writeInteger(channels_, 1, -32768);
  channels_.endLine(1);
  channels_.writeText(1, "\"Q\"\0\x1A\xFF"s);
  channels_.closeChannel(1);
  EXPECT_EQ(contents("OUT"), "GAMES, 12 ,-7 , 0 -32768 \r\n\"Q\"\0\x1A\xFF"s);
}

TEST_F(ChannelWriterTest, WritesMoreThanABlock) {
  std::string expected;
  channels_.openForReplace(1, "OUT");
  // The first two pieces total kBlock - 1 bytes, so the third crosses the boundary; all five make
  // 4 * kBlock + 7, leaving a short tail for the close.
  for (std::size_t size : {std::size_t{1}, kBlock - 2, std::size_t{5}, 2 * kBlock + 3, kBlock}) {
    std::string piece(size, static_cast<char>('a' + expected.size() % 26));
    channels_.writeText(1, piece);
    expected += piece;
  }
  channels_.closeChannel(1);
  EXPECT_TRUE(sameBytes(contents("OUT"), expected));
}

TEST_F(ChannelWriterTest, OutputEmptiesTheOldFile) {
  put("empty.dat", "OLD CONTENT\r\n");
  channels_.openForReplace(1, "EMPTY.DAT");
  // Nothing was written, so the close alone has to make the old content go.
  channels_.closeChannel(1);
  EXPECT_EQ(contents("empty.dat"), "");

  put("short.dat", std::string(kBlock + 100, 'o'));
  channels_.openForReplace(1, "SHORT.DAT");
  channels_.writeText(1, "NEW");
  channels_.closeChannel(1);
  EXPECT_EQ(contents("short.dat"), "NEW");

  channels_.openForReplace(1, "NEW.DAT");  // created in the spelling given
  channels_.closeChannel(1);
  EXPECT_EQ(entries(), (std::vector<std::string>{"NEW.DAT", "empty.dat", "short.dat"}));
}

// With the file size limited, a transfer stores fewer bytes than given: the
// replacement fails whole.
TEST_F(ChannelWriterTest, ShortWriteClosesTheChannelWith61) {
#ifdef _WIN32
  GTEST_SKIP() << "needs fork and setrlimit";
#else
  int status = inChild([] {
    ChannelTable channels;
    channels.openForReplace(1, "OUT");
    int number = errorOf([&] { channels.writeText(1, std::string(kBlock + 1, 'x')); });
    // Channel 1 can be opened again only if the failed write closed it; otherwise the child
    // reports 1 instead of the error number.
    bool closed = errorOf([&] { channels.openForReplace(1, "OTHER"); }) == 0;
    return closed ? number : 1;
  }, false, 4096);
  EXPECT_EQ(status, kDiskFull);
  // The short new file is removed, and OUT never appears.
  EXPECT_EQ(entries(), std::vector<std::string>{});
#endif  // _WIN32
}

}  // namespace
}  // namespace venkalo
