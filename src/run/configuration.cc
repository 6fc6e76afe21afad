#include "run/configuration.h"

#include <algorithm>

#include "stats/door_name.h"
#include "textio/ascii.h"
#include "textio/dos_path.h"
#include "textio/line_ends.h"
#include "textio/number_text.h"
#include "textio/run_error.h"

namespace venkalo {
namespace {

constexpr std::size_t kNameLength = 8;

// An "EX:" item names a door to hide: the eight characters after the prefix.
// Names after the 99th are ignored. Only the prefix in capitals counts.
void addExclusionFrom(Configuration& config, const std::string& item, Diagnostics& diagnostics) {
  if (item.compare(0, 3, "EX:") != 0) {
    if (item.size() >= 3 && upperByte(item[0]) == 'E' && upperByte(item[1]) == 'X' && item[2] == ':') {
      diagnostics.problem(configurationItemPlace(config.itemCount),
                          quotedText(item) + " is not an exclusion: only \"EX:\" in capitals hides a door",
                          "the item is passed over");
    }
    return;
  }
  if (config.exclusionCount >= Configuration::kMaxExclusions) {
    if (!config.exclusionsOverflowed) {
      config.exclusionsOverflowed = true;
      diagnostics.problem(configurationItemPlace(config.itemCount),
                          "more than 99 EX: items",
                          "this one and those after it hide nothing");
    }
    return;
  }
  config.exclusionCount++;
  // Made safe as the door names are, so that it still hides its door.
  std::string& name = config.exclusions[config.exclusionCount];
  name = item.substr(3, kNameLength);
  makeShownSafe(name);
  if (item.size() - 3 > kNameLength) {
    diagnostics.problem(configurationItemPlace(config.itemCount),
                        "EX: name " + quotedText(item.substr(3)) + " is longer than eight characters",
                        "cut to " + quotedText(config.exclusions[config.exclusionCount]));
  }
}

}  // namespace

bool Configuration::nodeCountIsWhole() const {
  bool digits = !nodeCountText.empty() && std::all_of(nodeCountText.begin(), nodeCountText.end(), isDigit);
  return itemCount >= 3 && digits && nodeCount >= 1 && nodeCount <= 32767;
}

std::string configurationItemPlace(int item) {
  return resolveDosPath(kConfigurationName) + ", item " + std::to_string(item);
}

void readConfiguration(ChannelTable& channels, Configuration& config,
                       RecoveryStage& stage, Diagnostics& diagnostics) {
  channels.openForInput(kFileChannel, kConfigurationName, Sharing::kPlain, LineEnds::kEditedText);
  stage = RecoveryStage::kReadingConfiguration;
  // An item cut at kLongestText bytes is told once, at the first.
  bool cutTold = false;
  auto tellCut = [&] {
    if (cutTold || !channels.cutLongText(kFileChannel)) return;
    cutTold = true;
    diagnostics.problem(configurationItemPlace(config.itemCount + 1),
                        "the item is longer than " + std::to_string(kLongestText) + " bytes",
                        "only its first " + std::to_string(kLongestText) +
                            " bytes are read (so for any other such item)");
  };
  try {
    config.startDate = channels.readItem<std::string>(kFileChannel);
    tellCut();
    config.itemCount++;
    // UTF-16 text holds a zero byte beside each letter: no item of it stands
    // as the sysop wrote it, so none is taken.
    if (tellUtf16(config.startDate, resolveDosPath(kConfigurationName), diagnostics,
                  "its items cannot be read as written: none is taken, and no caller log is read")) {
      config.startDate.clear();
      config.itemCount = 0;
      config.savedAsUtf16 = true;
      throw RunError(kInputPastEnd);
    }
    // The header shows it to every caller; its colour codes are the sysop's.
    std::string asFound = config.startDate;
    if (makeControlBytesSafe(config.startDate)) {
      diagnostics.problem(configurationItemPlace(1),
                          "start date " + quotedText(asFound) + " holds control bytes",
                          "shown as " + quotedText(config.startDate));
    }
    tellLineEnds(channels, kFileChannel, resolveDosPath(kConfigurationName), diagnostics);
    config.basePath = channels.readItem<std::string>(kFileChannel);
    tellCut();
    config.itemCount++;
    config.nodeCount = channels.readItem<float>(kFileChannel, config.nodeCountText);
    tellCut();
    config.itemCount++;
    config.nodeRange = "1 - " + numberText(config.nodeCount);
    for (;;) {
      std::string item = channels.readItem<std::string>(kFileChannel);
      tellCut();
      config.itemCount++;
      addExclusionFrom(config, item, diagnostics);
    }
  } catch (const RunError&) {
    tellCut();
    throw;
  }
}

}  // namespace venkalo
