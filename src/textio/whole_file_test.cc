#include "textio/whole_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <string_view>

#include "testing/channel_fixture.h"

namespace venkalo {
namespace {

using namespace test;

class WholeFileTest : public test::ChannelTest {};

// The pieces are the file's bytes in order, none of them larger than a
// block; a missing file gives none.
TEST_F(WholeFileTest, ReadFileInPiecesGivesTheBytesOrNothing) {
  const std::string bytes = std::string(kBlock * 2 + 1, 'x') + "\r\n\x1A";
  put("venkalo.pos", bytes);
  std::string joined;
  std::size_t largest = 0;
  auto join = [&](std::string_view piece) {
    joined += piece;
    largest = std::max(largest, piece.size());
  };
  EXPECT_TRUE(readFileInPieces("VENKALO.POS", join));
  EXPECT_EQ(joined, bytes);
  EXPECT_LE(largest, kBlock);
  joined.clear();
  EXPECT_FALSE(readFileInPieces("MISSING", join));
  EXPECT_EQ(joined, "");
  ASSERT_EQ(mkdir("folder", 0755), 0);
  EXPECT_EQ(errorOf([&] { readFileInPieces("FOLDER", join); }), 75);
}

// Anything that stands under the name counts, whatever it is; only a name
// the system does not know says no.
TEST_F(WholeFileTest, FileExistsForWhateverStandsUnderTheName) {
  put("venkalo.pos", "x");
  ASSERT_EQ(mkdir("folder", 0755), 0);
  EXPECT_TRUE(fileExists("VENKALO.POS"));
  EXPECT_TRUE(fileExists(".\\Venkalo.Pos"));
  EXPECT_TRUE(fileExists("FOLDER"));
#ifndef _WIN32
  ASSERT_EQ(mkfifo("pipe", 0644), 0);
  ASSERT_EQ(symlink("nowhere", "link"), 0);
  EXPECT_TRUE(fileExists("PIPE"));
  EXPECT_TRUE(fileExists("LINK")) << "a link counts, even one that leads nowhere";
#endif
  for (const char* name : {"MISSING", "VENKALO.*", "FOLDER\\MISSING", ""}) {
    EXPECT_FALSE(fileExists(name)) << name;
  }
}

}  // namespace
}  // namespace venkalo
