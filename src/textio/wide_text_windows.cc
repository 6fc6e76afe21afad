// UTF-8 and UTF-16 through the system's own conversions.
#include "textio/wide_text.h"

#include <windows.h>

namespace venkalo {
namespace {

// `text` in `codePage` as UTF-16; empty when `flags` refuses its bytes.
std::wstring wideIn(UINT codePage, DWORD flags, std::string_view text) {
  int size = static_cast<int>(text.size());
  int n = MultiByteToWideChar(codePage, flags, text.data(), size, nullptr, 0);
  if (n <= 0) return {};
  std::wstring wide(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(codePage, flags, text.data(), size, wide.data(), n);
  return wide;
}

}  // namespace

// The fast path is UTF-8 checked whole; its fallback the ANSI code page.
std::wstring wideText(std::string_view text) {
  if (text.empty()) return {};
  std::wstring wide = wideIn(CP_UTF8, MB_ERR_INVALID_CHARS, text);
  return wide.empty() ? wideIn(CP_ACP, 0, text) : wide;
}

std::string utf8Text(std::wstring_view text) {
  if (text.empty()) return {};
  int size = static_cast<int>(text.size());
  int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
  if (n <= 0) return {};
  std::string bytes(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), size, bytes.data(), n, nullptr, nullptr);
  return bytes;
}

}  // namespace venkalo
