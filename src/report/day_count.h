// dayCount: the days between two DateTexts, by a month table without leap
// years. The same date and consecutive dates both give 1.
#pragma once

#include <cstdint>
#include <string_view>

namespace venkalo {

int16_t dayCount(std::string_view first, std::string_view last);

}  // namespace venkalo
