// ChannelTest: a channel table working in a fresh scratch directory, with
// helpers to make and read its files and to show bytes in failure messages.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/types.h>
#ifdef _WIN32
#include <direct.h>
#endif

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "textio/file_channel.h"
#include "textio/number_text.h"
#include "testing/scratch_directory.h"

namespace venkalo::test {

#ifdef _WIN32
// Directories get no permission bits on Windows: the tests' mkdir takes
// them and lets them go.
inline int mkdir(const char* name, unsigned) { return ::mkdir(name); }
#endif

constexpr std::size_t kBlock = ChannelTable::kBlockSize;

// Control bytes made visible in failure messages.
std::string shown(std::string_view bytes);

::testing::AssertionResult sameBytes(const std::string& got, const std::string& want);

// The error number that `operation` raises, 0 when it raises none.
int errorOf(const std::function<void()>& operation);

// An integer written as VENKALO.DAT's items are: its digits with a blank
// or "-" before them and a blank after.
inline void writeInteger(ChannelTable& channels, int channel, int16_t value) {
  channels.writeText(channel, numberItemText(value));
}

class ChannelTest : public ::testing::Test {
 protected:
  static void put(const std::string& name, std::string_view bytes);
  static void append(const std::string& name, std::string_view bytes);
  static std::string contents(const std::string& name);
  static mode_t modeOf(const std::string& name);
  // The names in `directory`, sorted: shows a stray new file.
  static std::vector<std::string> entries(const std::string& directory = ".");

  ScratchDirectory scratch_;
  const std::string dir_ = scratch_.path().string();
  ChannelTable channels_;
};

}  // namespace venkalo::test
