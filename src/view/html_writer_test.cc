/*
 * Runs short display files through the scanner into an HtmlWriter and compares the page body, the
 * text between the fixed head and tail, with the expected markup. The class names of a colour and
 * the escaping of the title are checked on their own, without a scan.
 */
#include "view/html_writer.h"

#include <gtest/gtest.h>

#include <string>

#include "view/html_page.h"

namespace venkalo::view {
namespace {

// The page's content between the head and the tail.
std::string pageBody(std::string_view bytes) {
  std::string out;
  HtmlWriter writer("t", out);
  scanDisplayFile(bytes, writer);
  std::string head = htmlPageHead("t");
  std::string tail = htmlPageTail();
  EXPECT_EQ(out.substr(0, head.size()), head);
  // Without this sum a short page could match both checks with head and tail sharing characters.
  EXPECT_GE(out.size(), head.size() + tail.size());
  EXPECT_EQ(out.substr(out.size() - tail.size()), tail);
  return out.substr(head.size(), out.size() - head.size() - tail.size());
}

TEST(HtmlWriter, SpansAndEscapes) {
  struct Case {
    std::string bytes;
    std::string body;
  };
  // In "@X9C" the digit 9 is background 1 plus the blink bit, giving b1 and k, and C gives f12.
  // The last case passes its length because the literal would otherwise end at the leading NUL.
  const Case cases[] = {
      {"", ""},
      // The start colour needs no span.
      {"@X07a<b>&\"c\"", "a&lt;b&gt;&amp;&quot;c&quot;"},
      // A span closes at each line end and opens again on the next line.
      {"@X00@X1F\xB3x\r\n\xC0\n@XFF\r\n T",
       "<span class=\"b1 f15\">│x</span>\n<span class=\"b1 f15\">└</span>\n\n T"},
      {"@X9Ca@X1Fb@X07c",
       "<span class=\"b1 f12 k\">a</span><span class=\"b1 f15\">b</span>c"},
      {"@X1F\r\n\r\n", "\n\n"},
      {"@X4E@X1G<", "<span class=\"b4 f14\">@X1G&lt;</span>"},
      {std::string("\0\x01\t\r", 4), " ☺\t♪"},
  };
  for (const Case& c : cases) EXPECT_EQ(pageBody(c.bytes), c.body) << c.bytes;
}

TEST(HtmlWriter, SpanClasses) {
  struct Case {
    uint8_t attribute;
    const char* classes;
  };
  const Case cases[] = {
      {0x1F, "b1 f15"}, {0x07, "b0 f7"},     {0x70, "b7 f0"},
      {0x8F, "b0 f15 k"}, {0xFE, "b7 f14 k"}, {0x4A, "b4 f10"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(spanClasses(Colour{c.attribute}), c.classes) << int(c.attribute);
  }
}

TEST(HtmlPage, TitleIsEscaped) {
  std::string head = htmlPageHead("R&D <board> \"5\"");
  EXPECT_NE(head.find("<title>R&amp;D &lt;board&gt; &quot;5&quot;</title>"),
            std::string::npos);
  // HTML parsers drop a newline straight after the pre tag, so this one keeps an empty first line
  // of the file from being lost.
  EXPECT_EQ(head.substr(head.size() - 6), "<pre>\n");
}

}  // namespace
}  // namespace venkalo::view
