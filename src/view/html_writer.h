// Writes a display file as a standalone HTML page: one <pre>, each run of
// characters in a colour other than the start colour in a <span>.
#pragma once

#include <string>
#include <string_view>

#include "view/display_scanner.h"

namespace venkalo::view {

// Spans never cross a line end, so every line of the page stands alone.
class HtmlWriter : public DisplaySink {
 public:
  // Writes the page head at once.
  HtmlWriter(std::string_view title, std::string& out);

  void character(unsigned char byte, Colour colour) override;
  void lineEnd(std::string_view bytes) override;
  void finish() override;

 private:
  void openSpan(Colour colour);
  void closeSpan();

  std::string& out_;
  Colour shown_ = kStartColour;  // a span is open unless this is the start colour
};

// The span's class names: "b1 f15", with " k" when the colour blinks.
std::string spanClasses(Colour colour);

}  // namespace venkalo::view
