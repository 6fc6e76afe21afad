/*
 * Both directions convert explicitly, so std::filesystem is given, and gives back, only wide text.
 */
#include "textio/path_text_windows.h"

#include "textio/wide_text.h"

namespace venkalo {

std::filesystem::path systemPath(const std::string& text) { return std::filesystem::path(wideText(text)); }

std::string pathText(const std::filesystem::path& path) { return utf8Text(path.native()); }

}  // namespace venkalo
