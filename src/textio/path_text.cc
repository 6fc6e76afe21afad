/*
 * Carries path strings into std::filesystem and back, converting between UTF-8 and wide text under
 * _WIN32 and keeping the bytes unchanged elsewhere.
 */
#include "textio/path_text.h"

#ifdef _WIN32
#include "textio/wide_text.h"
#endif

namespace venkalo {

std::filesystem::path systemPath(const std::string& text) {
#ifdef _WIN32
  return std::filesystem::path(wideText(text));
#else
  return std::filesystem::path(text);
#endif
}

std::string pathText(const std::filesystem::path& path) {
#ifdef _WIN32
  return utf8Text(path.native());
#else
  return path.native();
#endif
}

}  // namespace venkalo
