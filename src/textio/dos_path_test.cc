#include "textio/dos_path.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "testing/scratch_directory.h"

namespace venkalo {
namespace {

TEST(IsBadFileNameTest, WildcardsControlBytesAndReservedMarks) {
  struct Case {
    std::string name;
    bool bad;
  };
  const Case cases[] = {
      {"VENKALO.CFG", false},
      {"C:\\PCB\\CALLER1", false},
      {"/var/pcb/caller.1", false},
      {"NAME WITH BLANKS", false},
      {"\x81\xFF.DAT", false},
      {"", true},
      {"CALLER*", true},
      {"CALLER?.DAT", true},
      {"A\"B", true},
      {"A<B", true},
      {"A>B", true},
      {"A|B", true},
      {"A\tB", true},
      {"CALLER\r", true},
      {std::string("A\0B", 3), true},
      {"\x1F", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(isBadFileName(c.name), c.bad) << c.name;
  }
}

// A board directory: names in several cases, and one name present twice in
// different cases.
class ResolveDosPathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(mkdir("pcb", 0755), 0);
    ASSERT_EQ(mkdir("Both", 0755), 0);
    ASSERT_EQ(mkdir("BOTH", 0755), 0);
    touch("venkalo.cfg");
    touch("pcb/Caller1");
  }
  static void touch(const char* name) { std::ofstream(name) << "x"; }

  test::ScratchDirectory scratch_;
};

TEST_F(ResolveDosPathTest, RelativeNames) {
  struct Case {
    const char* name;
    const char* path;
  };
  const Case cases[] = {
      {"VENKALO.CFG", "venkalo.cfg"},
      {"venkalo.cfg", "venkalo.cfg"},
      {"Venkalo.Cfg", "venkalo.cfg"},
      {"PCB\\CALLER1", "pcb/Caller1"},
      {"pcb/caller1", "pcb/Caller1"},
      {"C:PCB\\CALLER1", "pcb/Caller1"},
      {"c:pcb\\caller1", "pcb/Caller1"},
      {"PCB\\\\CALLER1", "pcb/Caller1"},
      {".\\PCB\\..\\VENKALO.CFG", "./pcb/../venkalo.cfg"},
      {"PCB\\", "pcb/"},
      // Components that do not exist keep their spelling, and so does all
      // that follows them.
      {"PCB\\CALLER2", "pcb/CALLER2"},
      {"NOPE\\PCB\\CALLER1", "NOPE/PCB/CALLER1"},
      {"VENKALO.CFG\\X", "venkalo.cfg/X"},
      // An exact match wins; otherwise the smallest of the case variants.
      {"Both", "Both"},
      {"BOTH", "BOTH"},
      {"both", "BOTH"},
      {"C:", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(resolveDosPath(c.name), c.path) << c.name;
  }
}

std::string upperCased(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  }
  return text;
}

std::string dosStyle(std::string path) {
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return "C:" + upperCased(path);
}

TEST_F(ResolveDosPathTest, AbsoluteDosNameFromTheRoot) {
  const std::string dir = scratch_.path().string();
  EXPECT_EQ(resolveDosPath(dosStyle(dir + "/pcb/caller1")), dir + "/pcb/Caller1");
  EXPECT_EQ(resolveDosPath(upperCased(dir) + "/VENKALO.CFG"), dir + "/venkalo.cfg");
  EXPECT_EQ(resolveDosPath("\\"), "/");
}

}  // namespace
}  // namespace venkalo
