// The configuration file VENKALO.CFG: start date, caller-log base path, node
// count and the doors to hide, read item by item by position.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "run/recovery_stage.h"
#include "textio/diagnostics.h"
#include "textio/file_channel.h"

namespace venkalo {

inline constexpr std::string_view kConfigurationName = "VENKALO.CFG";

struct Configuration {
  static constexpr int kMaxExclusions = 99;

  std::string startDate;
  std::string basePath;
  float nodeCount = 0;
  std::string nodeCountText;  // the node count item as the file has it
  std::string nodeRange;  // "1 - " and numberText of the node count
  std::array<std::string, kMaxExclusions + 1> exclusions;  // entries 1 to 99
  int16_t exclusionCount = 0;
  bool exclusionsOverflowed = false;  // an EX: item came after the 99th
  int itemCount = 0;  // items read before the read failed
  bool savedAsUtf16 = false;  // the file gives no items: its text is UTF-16

  std::span<const std::string> exclusionList() const {
    return {exclusions.data() + 1, static_cast<std::size_t>(exclusionCount)};
  }
  // Whether the node count item is written as a whole number from 1 to
  // 32767, digits only.
  bool nodeCountIsWhole() const;
};

// Opens VENKALO.CFG on channel 1, sets `stage` to 1 once it is open, and reads
// items until a read fails: always ends with that RunError. Items that look
// like exclusions but are not taken as written are reported to `diagnostics`.
[[noreturn]] void readConfiguration(ChannelTable& channels, Configuration& config,
                                    RecoveryStage& stage, Diagnostics& diagnostics);

// Where an item stands, for diagnostics: the file as found and the item's
// number (1 is the start date).
std::string configurationItemPlace(int item);

}  // namespace venkalo
