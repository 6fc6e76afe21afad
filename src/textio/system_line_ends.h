// Text for the sysop (standard error, --help, --version) ends its lines as
// the system's own text files do: LF here, CR LF on Windows, so that a log
// collected with "2>> venkalo.log" has one kind of line end.
#pragma once

#include <string>
#include <string_view>

namespace venkalo {

// The line end of the system's text files.
#ifdef _WIN32
inline constexpr std::string_view kSystemLineEnd = "\r\n";
#else
inline constexpr std::string_view kSystemLineEnd = "\n";
#endif

// `text`, whose lines end with LF, with each LF put as kSystemLineEnd; an LF
// that already follows a CR stays as it is.
std::string withSystemLineEnds(std::string_view text);

}  // namespace venkalo
