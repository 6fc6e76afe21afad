// The frame of the standalone HTML page: head with the 16-colour palette,
// and the text escapes that the page's content needs.
#pragma once

#include <string>
#include <string_view>

namespace venkalo::view {

// Appends `text` with &, <, > and " written as character references.
void appendEscaped(std::string& out, std::string_view text);

// Everything up to and including "<pre>" and its line end. The <pre> shows
// the start colour; classes fN and bN give the palette's foreground N (0-15)
// and background N (0-7), class "k" blinks.
std::string htmlPageHead(std::string_view title);

// "</pre>" to the end of the page.
std::string htmlPageTail();

}  // namespace venkalo::view
