// A whole run on a small board made from the input: configuration,
// statistics file and two caller logs. The run ends with status 0, and the
// statistics file it leaves loads back to the table it was saved from.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_board.h"
#include "run/options.h"
#include "run/run_driver.h"
#include "stats/statistics_file.h"
#include "testing/recorded_diagnostics.h"
#include "textio/diagnostics.h"

using namespace venkalo;

namespace {

// The input's parts, split at each "|||".
std::vector<std::string_view> parts(std::string_view bytes) {
  std::vector<std::string_view> result;
  for (std::size_t at; result.size() < 3 && (at = bytes.find("|||")) != bytes.npos;) {
    result.push_back(bytes.substr(0, at));
    bytes.remove_prefix(at + 3);
  }
  result.push_back(bytes);
  result.resize(4);
  return result;
}

// A text that the item form cannot carry unchanged.
bool changesInTheFile(const std::string& text) {
  if (text.empty()) return false;
  if (text.front() == ' ' || text.front() == '\t' || text.front() == '"' || text.back() == ' ') {
    return true;
  }
  return text.find_first_of(std::string(",\r\n\x1A\0", 5)) != std::string::npos;
}

DoorTable load() {
  ChannelTable channels;
  DoorTable table;
  StatisticsLoad status;
  RecordedDiagnostics diagnostics;
  loadStatistics(channels, table, status, diagnostics);
  return table;
}

std::string savedBytes() {
  std::ifstream file("VENKALO.DAT", std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), {});
}

// The saved file's records as the save wrote them: a name (between double
// quotes when it needs them) and four items, split at the commas. False
// when a line does not split into five fields that the item form carries
// unchanged (a text with a comma, a blank at its edge, a control byte).
bool recordsAsWritten(const std::string& bytes) {
  std::size_t at = 0;
  while (at < bytes.size()) {
    std::size_t end = bytes.find("\r\n", at);
    if (end == std::string::npos) return false;
    std::string line = bytes.substr(at, end - at);
    at = end + 2;
    std::size_t from = 0;
    if (!line.empty() && line.front() == '"') {
      std::size_t quote = line.find('"', 1);
      if (quote == std::string::npos || quote + 1 >= line.size() || line[quote + 1] != ',') return false;
      from = quote + 1;
    } else {
      std::size_t comma = line.find(',');
      if (comma == std::string::npos || changesInTheFile(line.substr(0, comma))) return false;
      from = comma;
    }
    std::vector<std::string> items;
    for (std::size_t next; from != std::string::npos; from = next) {
      next = line.find(',', from + 1);
      items.push_back(line.substr(from + 1, next == std::string::npos ? std::string::npos : next - from - 1));
    }
    if (items.size() != 4 || changesInTheFile(items[2]) || changesInTheFile(items[3])) return false;
  }
  return true;
}

// The statistics file must load back to the table it was saved from: the
// loaded table, saved again, gives the same bytes, when every text of the
// saved table survives the item form.
void checkSaved() {
  std::string saved = savedBytes();
  if (!recordsAsWritten(saved)) return;
  if (statisticsText(load()) != saved) fuzz::violated("the saved doors do not load back as saved");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::enterScratchDirectory();
  std::vector<std::string_view> board = parts({reinterpret_cast<const char*>(data), size});
  std::remove("VENKALO.BAK");
  fuzz::writeFile("VENKALO.CFG", std::string("01-01-26\r\nCALLER\r\n2\r\n").append(board[0]));
  fuzz::writeFile("VENKALO.DAT", board[1]);
  fuzz::writeFile("CALLER1", board[2]);
  fuzz::writeFile("CALLER2", board[3]);
  int report = ::open("/dev/null", O_WRONLY);
  RecordedDiagnostics diagnostics;  // a board may tell of many problems
  RunDriver driver(report, diagnostics);
  if (driver.run(Options{}) != 0) fuzz::violated("exit status");
  ::close(report);
  checkSaved();
  return 0;
}
