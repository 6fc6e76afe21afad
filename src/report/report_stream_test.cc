/*
 * Checks the column count and the line breaks of ReportStream, then its output to a real file. The
 * first test replays lists of Step through apply on a stream without a file and compares bytes()
 * and column(). The second lets the destructor flush and reads the file back.
 */
#include "report/report_stream.h"

#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testing/scratch_directory.h"

namespace venkalo {
namespace {

// One call on the stream: 'p' a piece, 'f' a field, 'e' a line end.
struct Step {
  char kind;
  std::string text;
};

// A line end ignores the step's text.
void apply(ReportStream& out, const std::vector<Step>& steps) {
  for (const Step& step : steps) {
    if (step.kind == 'p') out.writePiece(step.text);
    if (step.kind == 'f') out.writeField(step.text);
    if (step.kind == 'e') out.endLine();
  }
}

struct StreamCase {
  const char* what;
  std::vector<Step> steps;
  std::string bytes;
  int column;
};

// The lengths sit around the limit: 79 leaves room for one more character, 80 fills the line and
// 90 cannot fit on any line.
const std::string k79(79, 'a');
const std::string k80(80, 'b');
const std::string k90(90, 'c');

TEST(ReportStreamTest, ColumnAndEightyColumnRule) {
  const StreamCase cases[] = {
      {"pieces on one line", {{'p', "ab"}, {'p', "cd"}}, "abcd", 4},
      {"line end resets the column", {{'p', "ab"}, {'e', ""}, {'p', "c"}},
       "ab\r\nc", 1},
      {"a piece reaching column 80 stays", {{'p', k79}, {'p', "x"}},
       k79 + "x", 80},
      {"a piece passing column 80 starts a line", {{'p', k79}, {'p', "xy"}},
       k79 + "\r\nxy", 2},
      {"nothing is added after column 80", {{'p', k80}}, k80, 80},
      {"the next piece after column 80 breaks", {{'p', k80}, {'p', "x"}},
       k80 + "\r\nx", 1},
      {"a long piece at column 0 is never broken", {{'p', k90}, {'p', "x"}},
       k90 + "\r\nx", 1},
      {"a long piece after text starts a line", {{'p', "ab"}, {'p', k90}},
       "ab\r\n" + k90, 90},
      {"a field never starts a line", {{'p', k79}, {'f', "  0.05"}},
       k79 + "  0.05", 85},
      {"the piece after a long field breaks",
       {{'p', k79}, {'f', "12"}, {'p', "x"}}, k79 + "12\r\nx", 1},
      {"an empty piece past column 80 breaks",
       {{'p', k80}, {'f', "1"}, {'p', ""}}, k80 + "1\r\n", 0},
      {"an empty piece at column 80 does not",
       {{'p', k80}, {'p', ""}}, k80, 80},
      {"box bytes count one column each", {{'p', "\xB3\xCD"}}, "\xB3\xCD", 2},
  };
  for (const StreamCase& c : cases) {
    ReportStream out;
    apply(out, c.steps);
    EXPECT_EQ(out.bytes(), c.bytes) << c.what;
    EXPECT_EQ(out.column(), c.column) << c.what;
  }
}

TEST(ReportStreamTest, WritesToAFileAndKeepsNothing) {
  test::ScratchDirectory scratch;  // std::tmpfile on Windows writes to the drive's root
  // Binary mode keeps CR LF as written, and "w+" allows reading the same file back.
  std::FILE* file = std::fopen("REPORT.BBS", "w+b");
  ASSERT_NE(file, nullptr);
  {
    // The inner block ends the stream's life before the file is read: these few bytes stay in the
    // buffer until the destructor flushes. The stream does not close the descriptor, so fclose
    // below still owns it.
    ReportStream out(fileno(file));
    out.writePiece("TOTALS");
    out.endLine();
    out.writeField("   0");
    EXPECT_EQ(out.bytes(), "");
  }
  std::rewind(file);
  char buffer[32] = {};
  std::size_t size = std::fread(buffer, 1, sizeof buffer, file);
  std::fclose(file);
  EXPECT_EQ(std::string(buffer, size), "TOTALS\r\n   0");
}

}  // namespace
}  // namespace venkalo
