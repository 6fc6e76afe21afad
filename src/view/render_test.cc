/*
 * Renders a sample report and a single coloured line through renderDisplayFile. The HTML page must
 * equal a stored page byte for byte, the ANSI text is checked line by line for its colours, and
 * the single line goes through every form.
 */
#include "view/render.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "view/view_program.h"

namespace venkalo::view {
namespace {

std::string testFile(const std::string& name) {
  std::string bytes;
  std::string path = std::string(VIEW_TESTDATA_DIR) + "/" + name;
  // The read reports its failure as text, so an empty reason means success; a missing sample fails
  // here with its path.
  EXPECT_EQ(readWholeFile(path, bytes), "") << path;
  return bytes;
}

std::vector<std::string> linesOf(const std::string& text) {
  // Starting with one empty line makes the count one more than the line ends: "a\n" gives "a" and
  // "".
  std::vector<std::string> lines(1);
  for (char c : text) {
    if (c == '\n') lines.emplace_back();
    else lines.back() += c;
  }
  return lines;
}

TEST(Render, ExampleReportAsHtmlPage) {
  std::string page = renderDisplayFile(testFile("example_report.bbs"),
                                       OutputForm::kHtml, "example_report.bbs");
  EXPECT_EQ(page, testFile("example_report.html"));
}

// The box in bright white on blue, the rest in the start colour.
TEST(Render, ExampleReportAsAnsiText) {
  std::vector<std::string> lines = linesOf(
      renderDisplayFile(testFile("example_report.bbs"), OutputForm::kAnsi, ""));
  // An assertion that stops the test, since the fixed indexes below would run past a shorter
  // vector.
  ASSERT_EQ(lines.size(), 16u);
  const std::string box = "\x1b[0;97;44m", start = "\x1b[0;37;40m", reset = "\x1b[0m";
  EXPECT_EQ(lines[1], start + "    VENKALO 1.3 │ 09/17/92" + reset);
  // Each box glyph takes three bytes in UTF-8, so two of them are the 6 bytes after the sequence.
  EXPECT_EQ(lines[3].substr(0, box.size() + 6), box + "╒═");
  EXPECT_EQ(lines[9], box +
            "│LORD           44   20:57   11-01-26   12-21-26    50    0.88  │" + reset);
  EXPECT_EQ(lines[13].substr(0, box.size() + 6), box + "└─");
  EXPECT_EQ(lines[14], "");
  EXPECT_EQ(lines[15], start + " TOTALS         97   45: 5" + reset);
  for (int i = 3; i <= 13; ++i) {
    EXPECT_EQ(lines[i].substr(0, box.size()), box) << i;
    EXPECT_EQ(lines[i].substr(lines[i].size() - reset.size()), reset) << i;
    // The first escape after the opening sequence must be the closing reset, so the colour is set
    // once per line and not repeated for each character.
    EXPECT_EQ(lines[i].find("\x1b", box.size()), lines[i].size() - reset.size()) << i;
  }
}

TEST(Render, EveryFormOfOneLine) {
  struct Case {
    OutputForm form;
    std::string out;
  };
  const std::string line = "@X1E\xB3@X07 <x>\r\n";
  const Case cases[] = {
      {OutputForm::kAnsi, "\x1b[0;93;44m│\x1b[0;37;40m <x>\x1b[0m\n"},
      {OutputForm::kAnsiCp437, "\x1b[0;1;33;44m\xB3\x1b[0;37;40m <x>\x1b[0m\r\n"},
      {OutputForm::kPlain, "│ <x>\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(renderDisplayFile(line, c.form, ""), c.out);
  std::string page = renderDisplayFile(line, OutputForm::kHtml, "");
  EXPECT_NE(page.find("<pre>\n<span class=\"b1 f14\">│</span> &lt;x&gt;\n</pre>"),
            std::string::npos);
}

}  // namespace
}  // namespace venkalo::view
