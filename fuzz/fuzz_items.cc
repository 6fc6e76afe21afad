// Reads arbitrary bytes item by item, the kinds chosen by the first byte.
// Every read completes or fails with a reading error, each completed read
// takes at least one byte, and the end, once met, stays.
#include <cstdint>
#include <string>

#include "fuzz/fuzz_board.h"
#include "textio/file_channel.h"
#include "textio/run_error.h"

using namespace venkalo;

namespace {

bool isReadingError(int16_t number) {
  return number == kOverflow || number == kTypeMismatch || number == kInputPastEnd;
}

void readOne(ChannelTable& channels, int kind) {
  if (kind == 0) channels.readItem<std::string>(1);
  if (kind == 1) channels.readItem<int16_t>(1);
  if (kind == 2) channels.readItem<float>(1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  fuzz::enterScratchDirectory();
  fuzz::writeFile("ITEMS", std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));
  ChannelTable channels;
  channels.openForInput(1, "ITEMS", Sharing::kPlain,
                        data[0] & 1 ? LineEnds::kUnixIfFound : LineEnds::kAsTheyStand);
  std::size_t reads = 0;
  bool ended = false;
  for (unsigned i = 0;; i++) {
    try {
      readOne(channels, static_cast<int>((data[0] >> (i % 4 * 2)) & 3) % 3);
      if (ended) fuzz::violated("a read completed after the end of the file");
      if (++reads > size) fuzz::violated("more items than bytes");
    } catch (const RunError& error) {
      if (!isReadingError(error.number())) fuzz::violated("unexpected error number");
      if (error.number() != kInputPastEnd) continue;
      if (ended) break;
      ended = true;
    }
  }
  channels.closeAllChannels();
  return 0;
}
