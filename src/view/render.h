// The viewer's four output forms and the rendering of a whole display file
// in one of them.
#pragma once

#include <string>
#include <string_view>

namespace venkalo::view {

enum class OutputForm {
  kAnsi,       // UTF-8 with ANSI colours (the default)
  kAnsiCp437,  // ANSI colours with the CP437 bytes kept
  kHtml,       // a standalone HTML page
  kPlain,      // UTF-8 with the colour codes removed
};

// `title` is used by the HTML page only.
std::string renderDisplayFile(std::string_view bytes, OutputForm form,
                              std::string_view title);

}  // namespace venkalo::view
