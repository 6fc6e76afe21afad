/*
 * Builds the fixed parts of the page around the text that a writer adds. The class names in the
 * style rules must match those that spanClasses gives.
 */
#include "view/html_page.h"

namespace venkalo::view {
namespace {

// The screen's 16 colours in the IBM order.
constexpr const char* kPalette[16] = {
    "#000000", "#0000AA", "#00AA00", "#00AAAA", "#AA0000", "#AA00AA",
    "#AA5500", "#AAAAAA", "#555555", "#5555FF", "#55FF55", "#55FFFF",
    "#FF5555", "#FF55FF", "#FFFF55", "#FFFFFF"};

std::string paletteRules() {
  std::string rules;
  for (int i = 0; i < 16; ++i) {
    rules += ".f" + std::to_string(i) + " { color: " + kPalette[i] + "; }\n";
  }
  // Only eight, because the top bit of an attribute means blinking and leaves three bits for the
  // background.
  for (int i = 0; i < 8; ++i) {
    rules += ".b" + std::to_string(i) + " { background-color: " + kPalette[i] + "; }\n";
  }
  return rules;
}

}  // namespace

void appendEscaped(std::string& out, std::string_view text) {
  // Each character is looked at once, so the "&" of an added reference is not escaped again: "<&"
  // becomes "&lt;&amp;".
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
}

std::string htmlPageHead(std::string_view title) {
  std::string head =
      "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>";
  appendEscaped(head, title);
  head += "</title>\n<style>\n";
  head += "body { background-color: #202020; }\n";
  // Black and light grey are the start colour, for which HtmlWriter opens no span.
  head += "pre { display: inline-block; margin: 0; padding: 0.5em;"
          " font-family: \"DejaVu Sans Mono\", \"Liberation Mono\", monospace;"
          " background-color: #000000; color: #AAAAAA; }\n";
  head += paletteRules();
  // With step-end the text switches without fading: half a second shown, half a second
  // transparent.
  head += ".k { animation: blink 1s step-end infinite; }\n";
  head += "@keyframes blink { 50% { color: transparent; } }\n";
  return head + "</style>\n</head>\n<body>\n<pre>\n";
}

std::string htmlPageTail() { return "</pre>\n</body>\n</html>\n"; }

}  // namespace venkalo::view
