#include "run/configuration.h"

#include "textio/number_text.h"

namespace venkalo {
namespace {

constexpr int kChannel = 1;

// An "EX:" item names a door to hide: the eight characters after the prefix.
// Names after the 99th are ignored.
void noteItem(Configuration& config, const std::string& item) {
  if (item.compare(0, 3, "EX:") != 0) return;
  if (config.exclusionCount >= Configuration::kMaxExclusions) return;
  config.exclusionCount++;
  config.exclusions[config.exclusionCount] = item.substr(3, 8);
}

}  // namespace

void readConfiguration(ChannelTable& channels, Configuration& config,
                       RecoveryStage& stage) {
  channels.openForInput(kChannel, "VENKALO.CFG", Sharing::kPlain);
  stage = RecoveryStage::kReadingConfiguration;
  config.startDate = channels.readItem<std::string>(kChannel);
  config.basePath = channels.readItem<std::string>(kChannel);
  config.nodeCount = channels.readItem<float>(kChannel);
  config.nodeRange = "1 - " + numberText(config.nodeCount);
  for (;;) noteItem(config, channels.readItem<std::string>(kChannel));
}

}  // namespace venkalo
