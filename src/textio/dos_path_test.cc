#include "textio/dos_path.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "testing/faulty_files.h"
#include "testing/scratch_directory.h"
#include "textio/os_file.h"
#include "textio/run_error.h"

namespace venkalo {
namespace {

#ifdef _WIN32
// Directories get no permission bits here.
int mkdir(const char* name, unsigned) { return ::mkdir(name); }
#endif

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
#ifdef _WIN32
    GTEST_SKIP() << "Windows takes DOS names itself: nothing is resolved";
#endif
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

// A directory that the system cannot list may well hold the entry: the
// lookup for an open fails, never "no such entry"; a name for a message is
// still given.
TEST(LookUpDosPathTest, AFailedListingIsAFailure) {
#ifdef _WIN32
  GTEST_SKIP() << "the fault double gives POSIX errno values";
#else
  test::ScratchDirectory scratch;
  ASSERT_EQ(mkdir("logs", 0755), 0);
  std::ofstream("logs/caller1") << "x";
  test::FaultyFiles files;
  useOsFiles(&files);
  files.arm({test::CallKind::kListDirectory, 1, EIO});
  std::optional<RunError> raised;
  try {
    lookUpDosPath("LOGS\\CALLER1");
  } catch (const RunError& error) {
    raised = error;
  }
  files.arm({test::CallKind::kListDirectory, 1, EIO});
  std::string named = resolveDosPath("LOGS\\CALLER1");
  files.arm({});
  std::string found = lookUpDosPath("LOGS\\CALLER1");
  std::string missing = lookUpDosPath("NODIR\\CALLER1");
  useOsFiles(nullptr);
  ASSERT_TRUE(raised.has_value());
  EXPECT_TRUE(raised->fromSystem());
  EXPECT_EQ(raised->reason(), OsReason::kDeviceFault);
  EXPECT_NE(raised->number(), kFileNotFound);
  EXPECT_EQ(named, "LOGS/CALLER1");
  EXPECT_EQ(found, "logs/caller1");
  EXPECT_EQ(missing, "NODIR/CALLER1");
#endif  // _WIN32
}

// While listings are held, a directory is listed once however many names
// are looked up in it; a name made meanwhile is still found under its own
// spelling, and a failed listing is not kept.
TEST(ListingCacheTest, EachDirectoryIsListedOnce) {
#ifdef _WIN32
  GTEST_SKIP() << "the fault double is the POSIX system's";
#else
  test::ScratchDirectory scratch;
  ASSERT_EQ(mkdir("logs", 0755), 0);
  for (int node = 1; node <= 50; ++node) std::ofstream("logs/Caller" + std::to_string(node)) << "x";
  ASSERT_EQ(mkdir("logs/sub", 0755), 0);
  std::ofstream("logs/sub/x") << "x";
  test::FaultyFiles files;
  useOsFiles(&files);
  files.arm({});
  std::vector<std::string> found;
  {
    ListingCache held;
    for (int round = 0; round < 3; ++round) {
      for (int node = 1; node <= 50; ++node) {
        found.push_back(lookUpDosPath("LOGS\\CALLER" + std::to_string(node)));
      }
    }
    EXPECT_EQ(files.calls(test::CallKind::kListDirectory), 2);  // "" and "logs"
    std::ofstream("logs/CALLER51") << "x";
    std::ofstream("logs/caller52") << "x";
    EXPECT_EQ(lookUpDosPath("LOGS\\CALLER51"), "logs/CALLER51");
    EXPECT_EQ(lookUpDosPath("LOGS\\CALLER52"), "logs/CALLER52");  // not in the listing held
    files.arm({test::CallKind::kListDirectory, 1, EIO});
    EXPECT_EQ(resolveDosPath("LOGS\\SUB\\X"), "logs/sub/X");
    EXPECT_TRUE(files.struck());
    files.arm({});
    EXPECT_EQ(lookUpDosPath("LOGS\\SUB\\X"), "logs/sub/x");
  }
  files.arm({});
  EXPECT_EQ(lookUpDosPath("LOGS\\CALLER52"), "logs/caller52");
  EXPECT_EQ(files.calls(test::CallKind::kListDirectory), 2);  // none held: each lookup lists
  useOsFiles(nullptr);
  ASSERT_EQ(found.size(), 150u);
  for (std::size_t i = 0; i < found.size(); ++i) {
    EXPECT_EQ(found[i], "logs/Caller" + std::to_string(i % 50 + 1));
  }
#endif  // _WIN32
}

// A drive C: whose root is the directory "dosc" of the board, holding
// PCB\MAIN\caller1 in mixed case.
class DriveMapTest : public ResolveDosPathTest {
 protected:
  void SetUp() override {
    ResolveDosPathTest::SetUp();
    ASSERT_EQ(mkdir("dosc", 0755), 0);
    ASSERT_EQ(mkdir("dosc/Pcb", 0755), 0);
    ASSERT_EQ(mkdir("dosc/Pcb/main", 0755), 0);
    touch("dosc/Pcb/main/CALLER1");
    drives_.map('c', root_, "--drive");
  }
  const std::string root_ = scratch_.path().string() + "/dosc";
  DriveMap drives_;
};

TEST_F(DriveMapTest, MappedLettersStartAtTheirRoot) {
  struct Case {
    std::string name;
    std::string path;
  };
  const std::string dir = scratch_.path().string();
  const Case cases[] = {
      {"C:\\PCB\\MAIN\\CALLER1", root_ + "/Pcb/main/CALLER1"},
      {"c:\\pcb\\main\\caller1", root_ + "/Pcb/main/CALLER1"},
      {"C:/PCB/MAIN/CALLER1", root_ + "/Pcb/main/CALLER1"},
      {"C:PCB\\MAIN\\CALLER1", root_ + "/Pcb/main/CALLER1"},
      {"\\PCB\\MAIN\\CALLER1", root_ + "/Pcb/main/CALLER1"},
      {"C:\\PCB\\MAIN\\CALLER2", root_ + "/Pcb/main/CALLER2"},
      {"C:\\", root_ + "/"},
      // ".." and "." as DOS takes them: never above the drive's root.
      {"C:\\..\\..\\..\\tmp\\x", root_ + "/tmp/x"},
      {"\\..\\PCB\\.\\MAIN\\..\\..\\..\\PCB\\MAIN\\CALLER1", root_ + "/Pcb/main/CALLER1"},
      {"C:PCB\\..\\..", root_},
      // D: is not mapped: its letter is dropped as without a map.
      {"D:PCB\\CALLER1", "pcb/Caller1"},
      // Names without a letter that do not start with a backslash are not
      // on a drive: a path of this file system, or one in the run's directory.
      {dir + "/PCB/CALLER1", dir + "/pcb/Caller1"},
      {"PCB\\CALLER1", "pcb/Caller1"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(resolveDosPath(c.name, drives_), c.path) << c.name;
  }
}

TEST_F(DriveMapTest, HowANameWasResolved) {
  const std::pair<std::string, std::string> cases[] = {
      {"C:\\PCB\\CALLER", "resolved under C: = " + root_ + ", from --drive"},
      {"\\PCB\\CALLER", "resolved under C: = " + root_ + ", from --drive"},
      {"d:\\PCB\\CALLER",
       "resolved with D: dropped: no drive mapping for D:, which --drive D:=DIR gives"},
      {"/srv/CALLER", "resolved from the root"},
      {"LOGS\\CALLER", "resolved in the run's directory"},
  };
  for (const auto& [name, how] : cases) {
    EXPECT_EQ(resolutionOf(name, drives_), how) << name;
  }
  EXPECT_EQ(resolutionOf("\\PCB\\CALLER", DriveMap{}),
            "resolved from the root: no drive mapping for C:, which --drive C:=DIR gives");
}

TEST(ParseDriveEntryTest, LetterColonEqualsDirectory) {
  using Entry = std::optional<std::pair<char, std::string>>;
  const std::pair<std::string, Entry> cases[] = {
      {"C:=/srv/dos/c", Entry({'C', "/srv/dos/c"})},
      {"d:=dos/d", Entry({'D', "dos/d"})},
      {"C:=a=b;c", Entry({'C', "a=b;c"})},
      {"C:=", std::nullopt},
      {"C=/srv", std::nullopt},
      {"C:/srv", std::nullopt},
      {"1:=/srv", std::nullopt},
      {"CD:=/srv", std::nullopt},
      {"", std::nullopt},
      // Blanks around the entry and its "=" are no part of it.
      {" C: = /srv/c ", Entry({'C', "/srv/c"})},
      {"\tD:=\t/a b", Entry({'D', "/a b"})},
      {"C : =/srv", std::nullopt},
      {"C=C:\\DOSBOX\\C", std::nullopt},
      {"C:=  ", std::nullopt},
  };
  for (const auto& [entry, parsed] : cases) {
    EXPECT_EQ(parseDriveEntry(entry), parsed) << entry;
  }
}

// Where the system takes DOS names itself, a name is given to it as it
// stands, but for a mapped drive's letter (or a leading backslash under a
// mapped C:), which is put in place of its root; every separator is then a
// backslash, as that system writes paths.
TEST(DriveMapOnDosNamesTest, OnlyAMappedLetterIsReplaced) {
  if (!osFiles().resolvesDosNames()) GTEST_SKIP() << "this system's names are resolved by the program";
  DriveMap drives;
  drives.map('c', "D:/dosbox\\c\\", "--drive");
  const std::pair<std::string, std::string> cases[] = {
      {"C:\\PCB\\MAIN\\CALLER1", "D:\\dosbox\\c\\PCB\\MAIN\\CALLER1"},
      {"c:PCB\\CALLER1", "D:\\dosbox\\c\\PCB\\CALLER1"},
      {"C:/PCB/MAIN//CALLER1", "D:\\dosbox\\c\\PCB\\MAIN\\CALLER1"},
      {"\\PCB\\CALLER1", "D:\\dosbox\\c\\PCB\\CALLER1"},
      {"C:\\..\\..\\TMP\\X", "D:\\dosbox\\c\\TMP\\X"},
      {"E:\\PCB\\CALLER1", "E:\\PCB\\CALLER1"},
      {"E:/PCB/CALLER1", "E:\\PCB\\CALLER1"},
      {"LOGS\\CALLER1", "LOGS\\CALLER1"},
      {"LOGS/CALLER1", "LOGS\\CALLER1"},
  };
  for (const auto& [name, path] : cases) {
    EXPECT_EQ(resolveDosPath(name, drives), path) << name;
  }
}

// A name that no mapping changed is told as Windows took it: a drive letter
// is this computer's drive, never dropped.
TEST(DriveMapOnDosNamesTest, HowWindowsTookAName) {
  if (!osFiles().resolvesDosNames()) GTEST_SKIP() << "this system's names are resolved by the program";
  DriveMap drives;
  drives.map('d', "E:/dosbox/d", "VENKALO_DRIVES");
  const std::pair<std::string, std::string> cases[] = {
      {"D:\\PCB\\CALLER", "resolved under D: = E:\\dosbox\\d, from VENKALO_DRIVES"},
      {"c:\\PCB\\CALLER",
       "looked for by Windows on this computer's drive C: as named (if the board's C: is another "
       "folder on this computer, map it with --drive C:=DIR)"},
      {"\\PCB\\CALLER",
       "looked for by Windows from the root of the run's drive (if the board's C: is another "
       "folder on this computer, map it with --drive C:=DIR)"},
      {"LOGS\\CALLER", "looked for by Windows in the run's directory"},
  };
  for (const auto& [name, how] : cases) {
    EXPECT_EQ(resolutionOf(name, drives), how) << name;
  }
}

}  // namespace
}  // namespace venkalo
