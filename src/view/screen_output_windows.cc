// The Windows console: WriteConsoleW takes UTF-16 whatever the console's
// output code page (often 437 or 850, where UTF-8 bytes would show as
// mojibake).
#include "view/screen_output.h"

#include <windows.h>

#include <algorithm>
#include <string>

#include "textio/wide_text.h"

namespace venkalo::view {
namespace {

constexpr UINT kCp437 = 437;
// WriteConsoleW is given at most this many characters a call.
constexpr std::size_t kConsoleWriteSize = 16 * 1024;

std::wstring cp437Text(std::string_view bytes) {
  if (bytes.empty()) return {};
  int size = static_cast<int>(bytes.size());
  int n = MultiByteToWideChar(kCp437, 0, bytes.data(), size, nullptr, 0);
  if (n <= 0) return {};
  std::wstring wide(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(kCp437, 0, bytes.data(), size, wide.data(), n);
  return wide;
}

}  // namespace

bool screenIsConsole() {
  DWORD mode;
  return GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0;
}

// A console without escape-sequence processing (before Windows 10) refuses
// the mode; the text is written all the same.
bool writeToConsole(std::string_view text, bool cp437) {
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD mode = 0;
  if (!GetConsoleMode(out, &mode)) return false;
  SetConsoleMode(out, mode | ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
  std::wstring wide = cp437 ? cp437Text(text) : wideText(text);
  std::wstring_view rest = wide;
  bool whole = true;
  while (!rest.empty()) {
    DWORD size = static_cast<DWORD>(std::min(rest.size(), kConsoleWriteSize));
    DWORD written = 0;
    if (!WriteConsoleW(out, rest.data(), size, &written, nullptr) || written == 0) {
      whole = false;
      break;
    }
    rest.remove_prefix(written);
  }
  SetConsoleMode(out, mode);
  return whole;
}

}  // namespace venkalo::view
