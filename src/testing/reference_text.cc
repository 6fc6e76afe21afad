#include "testing/reference_text.h"

#include "textio/dos_path.h"
#include "textio/number_text.h"
#include "textio/os_file.h"

namespace venkalo {

std::string upperCase(std::string_view text) {
  std::string result(text);
  for (char& c : result) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return result;
}

std::string numberItemText(float value) { return numberText(value) + " "; }

std::size_t positionOf(std::string_view text, std::string_view phrase) {
  std::size_t at = text.find(phrase);
  return at == std::string_view::npos ? 0 : at + 1;
}

bool fileExists(std::string_view name) {
  if (isBadFileName(name)) return false;
  FileStatus status;
  return osFiles().status(resolveDosPath(name), status).done() &&
         status.kind == FileKind::kRegular;
}

std::string doorTimeText(int16_t minutes, TimeTotals& totals) {
  return doorTimeColumn(minutes, totals).text();
}

std::string totalTimeText(TimeTotals& totals) { return totalTimeColumn(totals).text(); }

}  // namespace venkalo
