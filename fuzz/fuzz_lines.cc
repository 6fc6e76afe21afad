// Reads arbitrary bytes line by line. No line holds a NUL, a CR stands only
// directly after an LF, and the lines never hold more bytes than the file.
#include <cstdint>
#include <string>

#include "fuzz/fuzz_board.h"
#include "textio/file_channel.h"
#include "textio/run_error.h"

using namespace venkalo;

namespace {

void checkLine(const std::string& line) {
  for (std::size_t i = 0; i < line.size(); i++) {
    if (line[i] == '\0') fuzz::violated("NUL in a line");
    if (line[i] == 0x1A) fuzz::violated("end-of-file byte in a line");
    if (line[i] == '\r' && (i == 0 || line[i - 1] != '\n')) {
      fuzz::violated("CR not after LF");
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::enterScratchDirectory();
  fuzz::writeFile("LINES", std::string_view(reinterpret_cast<const char*>(data), size));
  ChannelTable channels;
  // The first byte chooses whether a file of LF line ends is read as one.
  channels.openForInput(1, "LINES", Sharing::kShared,
                        size > 0 && (data[0] & 1) ? LineEnds::kUnixIfFound : LineEnds::kAsTheyStand);
  std::string line = "kept";
  std::size_t lines = 0, bytes = 0;
  try {
    while (channels.readLine(1, line)) {
      checkLine(line);
      bytes += line.size();
      if (++lines > size || bytes > size) fuzz::violated("more than the file holds");
    }
    if (lines == 0 && line != "kept") fuzz::violated("the end of the file changed the line");
  } catch (const RunError&) {
    fuzz::violated("a line read failed before the end");
  }
  channels.closeAllChannels();
  return 0;
}
