// formatField: a number laid out in one of the report's field patterns
// ("##", "#,###", "##,###", "###,###", "###.##"), right-aligned, "%" on overflow.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace venkalo {

std::string formatField(std::string_view pattern, int16_t value);
std::string formatField(std::string_view pattern, float value);

}  // namespace venkalo
