/*
 * Appends the page to the caller's string, which must outlive the writer. Each change of colour
 * closes the old span before opening the next, and shown_ records whether one is open.
 */
#include "view/html_writer.h"

#include "view/cp437_glyph.h"
#include "view/html_page.h"

namespace venkalo::view {

std::string spanClasses(Colour colour) {
  std::string classes = "b";
  classes += std::to_string(colour.background());
  classes += " f";
  classes += std::to_string(colour.foreground());
  if (colour.blinks()) classes += " k";
  return classes;
}

HtmlWriter::HtmlWriter(std::string_view title, std::string& out) : out_(out) {
  out_ += htmlPageHead(title);
}

void HtmlWriter::character(unsigned char byte, Colour colour) {
  if (colour != shown_) {
    closeSpan();
    openSpan(colour);
  }
  std::string glyph;
  appendCharacter(glyph, byte);
  // Escaping comes after the glyph conversion, so a "<" in the file reaches the page as "&lt;".
  appendEscaped(out_, glyph);
}

void HtmlWriter::lineEnd(std::string_view) {
  // Also resets shown_, so a colour that goes on gets a new span on the next line.
  closeSpan();
  out_ += '\n';
}

void HtmlWriter::finish() {
  closeSpan();
  out_ += htmlPageTail();
}

void HtmlWriter::openSpan(Colour colour) {
  shown_ = colour;
  if (shown_ != kStartColour) out_ += "<span class=\"" + spanClasses(shown_) + "\">";
}

void HtmlWriter::closeSpan() {
  if (shown_ != kStartColour) out_ += "</span>";
  shown_ = kStartColour;
}

}  // namespace venkalo::view
