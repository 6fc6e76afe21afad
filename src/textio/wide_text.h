// Windows names and the command line are wide (UTF-16); the program's own
// strings are UTF-8 there. These convert between the two, for the Windows
// side only (wide_text_windows.cc).
#pragma once

#ifdef _WIN32

#include <string>
#include <string_view>

namespace venkalo {

// `text` as UTF-16. Bytes that are no UTF-8 (a DOS name in VENKALO.CFG
// written in the ANSI code page) are taken in the ANSI code page instead.
std::wstring wideText(std::string_view text);

// `text` as UTF-8; a lone surrogate becomes U+FFFD.
std::string utf8Text(std::wstring_view text);

}  // namespace venkalo

#endif  // _WIN32
