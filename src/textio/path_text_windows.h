// The Windows side's paths between the program's strings and
// std::filesystem: the strings are UTF-8 and a path is wide, where the
// library's own narrow conversion would take the ANSI code page.
#pragma once

#include <filesystem>
#include <string>

namespace venkalo {

std::filesystem::path systemPath(const std::string& text);
std::string pathText(const std::filesystem::path& path);

}  // namespace venkalo
