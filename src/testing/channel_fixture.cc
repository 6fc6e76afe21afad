/*
 * Turns file bytes, thrown errors and directory state into plain values that a test can compare.
 * sameBytes puts both sides through shown when they differ, and errorOf reduces a thrown RunError
 * to its number. Relative names given to the file helpers resolve in the scratch directory,
 * because the fixture's scratch_ member has made it the current one.
 */
#include "testing/channel_fixture.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <fstream>

#include "testing/test_board.h"
#include "textio/run_error.h"

namespace venkalo::test {

std::string shown(std::string_view bytes) {
  std::string text;
  for (unsigned char c : bytes) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "\\x%02X", c);
    text += c < 0x20 ? hex : std::string(1, static_cast<char>(c));
  }
  // The cut applies to the escaped text, while the count that follows is of the original bytes: 50
  // bytes of 0x00 become 200 characters, shown as 120 and "... (50 bytes)".
  if (text.size() > 120) text = text.substr(0, 120) + "...";
  return text + " (" + std::to_string(bytes.size()) + " bytes)";
}

::testing::AssertionResult sameBytes(const std::string& got, const std::string& want) {
  if (got == want) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "got " << shown(got) << ", want " << shown(want);
}

// Only RunError is caught; another exception passes on to the caller.
int errorOf(const std::function<void()>& operation) {
  try {
    operation();
  } catch (const RunError& error) {
    return error.number();
  }
  return 0;
}

void ChannelTest::put(const std::string& name, std::string_view bytes) {
  writeFile(name, std::string(bytes));
}

void ChannelTest::append(const std::string& name, std::string_view bytes) {
  std::ofstream(name, std::ios::binary | std::ios::app) << bytes;
}

std::string ChannelTest::contents(const std::string& name) { return readFile(name); }

mode_t ChannelTest::modeOf(const std::string& name) {
  struct stat info;
  // The mask drops the file type bits.
  return stat(name.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

std::vector<std::string> ChannelTest::entries(const std::string& directory) {
  std::vector<std::string> names;
  DIR* dir = opendir(directory.c_str());
  while (const dirent* entry = dir ? readdir(dir) : nullptr) {
    std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  if (dir) closedir(dir);
  // readdir promises no order.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace venkalo::test
