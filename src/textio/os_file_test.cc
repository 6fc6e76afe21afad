#include "textio/os_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "testing/faulty_files.h"
#include "testing/scratch_directory.h"

namespace venkalo {
namespace {

using test::CallKind;

// A call that a signal interrupts is made again, and then goes through; an
// interrupted close is not made again, and counts as done: the file is
// closed all the same.
TEST(RetryTest, InterruptedCallsAreMadeAgainButCloseIsNot) {
#ifdef _WIN32
  GTEST_SKIP() << "the fault double gives POSIX errno values";
#else
  test::ScratchDirectory scratch;
  test::FaultyFiles files;
  UseOsFiles useFiles(files);
  FileHandle file = -1;
  std::size_t count = 0;
  char byte = 0;
  char last = 0;
  struct Case {
    CallKind kind;
    std::function<OsAnswer()> call;
    int calls;  // of that kind, the interrupted one included
  };
  const Case cases[] = {
      {CallKind::kCreateNew, [&] { return osFiles().createNew("A", 0600, file); }, 2},
      {CallKind::kWrite, [&] { return osFiles().write(file, "abc", 3, count); }, 2},
      {CallKind::kSync, [&] { return osFiles().sync(file); }, 2},
      {CallKind::kClose, [&] { return osFiles().close(file); }, 1},
      {CallKind::kOpenForReading, [&] { return osFiles().openForReading("A", file); }, 2},
      {CallKind::kRead, [&] { return osFiles().read(file, &byte, 1, count); }, 2},
      {CallKind::kReadAt, [&] { return osFiles().readAt(file, 2, &last, 1, count); }, 2},
      {CallKind::kClose, [&] { return osFiles().close(file); }, 1},
      {CallKind::kRename, [&] { return osFiles().rename("A", "B"); }, 2},
      {CallKind::kRemove, [&] { return osFiles().remove("B"); }, 2},
  };
  for (const Case& c : cases) {
    files.arm({c.kind, 1, EINTR});
    OsAnswer answer = c.call();
    EXPECT_TRUE(answer.done()) << test::callKindName(c.kind);
    EXPECT_TRUE(files.struck()) << test::callKindName(c.kind);
    EXPECT_EQ(files.calls(c.kind), c.calls) << test::callKindName(c.kind);
  }
  EXPECT_EQ(byte, 'a');
  EXPECT_EQ(last, 'c');
  EXPECT_FALSE(std::filesystem::exists("B"));
#endif  // _WIN32
}


// The working directory as a run finds it before it starts: what is a
// directory, a relative path made absolute and normal, the change to -C's.
TEST(WorkingDirectoryTest, DirectoriesPathsAndTheChangeOfDirectory) {
  test::ScratchDirectory scratch;
  std::filesystem::create_directory("sub");
  { std::ofstream("file") << "x"; }
  OsFiles& files = systemFiles();
  const std::filesystem::path here = std::filesystem::current_path();
  EXPECT_EQ(files.currentDirectory(), here.string());
  EXPECT_EQ(files.absolutePath("sub/./x/../y"), (here / "sub" / "y").string());
  EXPECT_EQ(files.absolutePath(here.string()), here.string());

  struct Case {
    const char* path;
    bool directory;
  };
  for (const Case& c : {Case{".", true}, Case{"sub", true}, Case{"file", false},
                        Case{"missing", false}, Case{"file/sub", false}}) {
    EXPECT_EQ(files.isDirectory(c.path), c.directory) << c.path;
  }

  std::string failure;
  EXPECT_EQ(files.changeDirectory("missing", failure).outcome, OsOutcome::kAbsent);
  EXPECT_FALSE(failure.empty());
  failure.clear();
  EXPECT_FALSE(files.changeDirectory("file", failure).done());
  EXPECT_FALSE(failure.empty());
  EXPECT_EQ(files.currentDirectory(), here.string());
  failure.clear();
  ASSERT_TRUE(files.changeDirectory("sub", failure).done());
  EXPECT_EQ(failure, "");
  EXPECT_EQ(files.currentDirectory(), (here / "sub").string());
}

}  // namespace
}  // namespace venkalo
