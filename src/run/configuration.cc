#include "run/configuration.h"

#include <algorithm>
#include <optional>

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

FileRead readConfiguration(ChannelTable& channels, Configuration& config, Diagnostics& diagnostics) {
  try {
    Presence presence =
        channels.openForInputIfThere(kFileChannel, kConfigurationName, Sharing::kPlain, LineEnds::kEditedText);
    if (presence != Presence::kOpen) {
      int16_t number = presence == Presence::kFileMissing ? kFileNotFound
                       : presence == Presence::kFolderMissing ? kPathNotFound
                                                              : kBadFileName;
      return FileRead{.end = FileRead::End::kNotOpened, .failure = RunError(number)};
    }
  } catch (const RunError& error) {
    return FileRead{.end = FileRead::End::kNotOpened, .failure = error};
  }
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
    bool more = channels.readItemIfAny(kFileChannel, config.startDate);
    tellCut();
    if (!more) return FileRead{};
    config.itemCount++;
    // UTF-16 text holds a zero byte beside each letter: no item of it stands
    // as the sysop wrote it, so none is taken, as if the file ended here.
    if (tellUtf16(config.startDate, resolveDosPath(kConfigurationName), diagnostics,
                  "its items cannot be read as written: none is taken, and no caller log is read")) {
      config.startDate.clear();
      config.itemCount = 0;
      config.savedAsUtf16 = true;
      return FileRead{};
    }
    // The header shows it to every caller; its colour codes are the sysop's.
    std::string asFound = config.startDate;
    if (makeControlBytesSafe(config.startDate)) {
      diagnostics.problem(configurationItemPlace(1),
                          "start date " + quotedText(asFound) + " holds control bytes",
                          "shown as " + quotedText(config.startDate));
    }
    tellLineEnds(channels, kFileChannel, resolveDosPath(kConfigurationName), diagnostics);
    more = channels.readItemIfAny(kFileChannel, config.basePath);
    tellCut();
    if (!more) return FileRead{};
    config.itemCount++;
    std::optional<RunError> unreadable;
    more = channels.readItemIfAny(kFileChannel, config.nodeCount, config.nodeCountText, unreadable);
    tellCut();
    if (!more) return FileRead{};
    if (unreadable) return FileRead{.end = FileRead::End::kStoppedAtItem, .failure = unreadable};
    config.itemCount++;
    config.nodeRange = "1 - " + numberText(config.nodeCount);
    for (std::string item; channels.readItemIfAny(kFileChannel, item);) {
      tellCut();
      config.itemCount++;
      addExclusionFrom(config, item, diagnostics);
    }
    tellCut();
    return FileRead{};
  } catch (const RunError& error) {
    tellCut();
    // A first read that would have waited is the open failing.
    if (error.fromSystem() && error.step() == SystemStep::kOpening) {
      return FileRead{.end = FileRead::End::kNotOpened, .failure = error};
    }
    return FileRead{.end = error.fromSystem() ? FileRead::End::kSystemFailed : FileRead::End::kStoppedAtItem,
                    .failure = error};
  }
}

}  // namespace venkalo
