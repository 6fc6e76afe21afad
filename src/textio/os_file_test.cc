#include "textio/os_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/scratch_directory.h"

namespace venkalo {
namespace {

// A side whose calls are interrupted `interruptions` times before each one
// goes through.
class InterruptedFiles final : public OsFiles {
 public:
  explicit InterruptedFiles(int interruptions) : interruptions_(interruptions) {}
  int calls = 0;
  OsAnswer openForReading(const std::string& p, FileHandle& f) override { return next([&] { return systemFiles().openForReading(p, f); }); }
  OsAnswer openForWriting(const std::string& p, FileHandle& f) override { return next([&] { return systemFiles().openForWriting(p, f); }); }
  OsAnswer createNew(const std::string& p, unsigned m, FileHandle& f) override { return next([&] { return systemFiles().createNew(p, m, f); }); }
  OsAnswer read(FileHandle f, char* b, std::size_t s, std::size_t& c) override { return next([&] { return systemFiles().read(f, b, s, c); }); }
  OsAnswer write(FileHandle f, const char* d, std::size_t s, std::size_t& c) override { return next([&] { return systemFiles().write(f, d, s, c); }); }
  OsAnswer truncate(FileHandle f) override { return next([&] { return systemFiles().truncate(f); }); }
  OsAnswer setPermissions(FileHandle f, unsigned m) override { return next([&] { return systemFiles().setPermissions(f, m); }); }
  OsAnswer setOwner(FileHandle f, const FileStatus& l) override { return next([&] { return systemFiles().setOwner(f, l); }); }
  OsAnswer sync(FileHandle f) override { return next([&] { return systemFiles().sync(f); }); }
  OsAnswer statusOf(FileHandle f, FileStatus& s) override { return next([&] { return systemFiles().statusOf(f, s); }); }
  OsAnswer lockExclusive(FileHandle f, long w) override { return next([&] { return systemFiles().lockExclusive(f, w); }); }
  // An interrupted close has closed the file: the answer is given once.
  OsAnswer close(FileHandle f) override {
    ++calls;
    systemFiles().close(f);
    return OsAnswer::failed(OsReason::kInterrupted);
  }
  OsAnswer status(const std::string& p, FileStatus& s) override { return next([&] { return systemFiles().status(p, s); }); }
  OsAnswer linkStatus(const std::string& p, FileStatus& s) override { return next([&] { return systemFiles().linkStatus(p, s); }); }
  OsAnswer linkTarget(const std::string& p, std::string& t) override { return next([&] { return systemFiles().linkTarget(p, t); }); }
  OsAnswer mayWrite(const std::string& p) override { return next([&] { return systemFiles().mayWrite(p); }); }
  OsAnswer rename(const std::string& a, const std::string& b) override { return next([&] { return systemFiles().rename(a, b); }); }
  OsAnswer remove(const std::string& p) override { return next([&] { return systemFiles().remove(p); }); }
  OsAnswer syncDirectory(const std::string& p) override { return next([&] { return systemFiles().syncDirectory(p); }); }
  OsAnswer listDirectory(const std::string& d, std::vector<std::string>& n) override { return next([&] { return systemFiles().listDirectory(d, n); }); }
  void ignoreBrokenPipe() override {}
  bool screenIsTerminal() override { return false; }
  void writeToScreen(std::string_view) override {}
  long processNumber() override { return 1; }

 private:
  template <class Call>
  OsAnswer next(Call call) {
    ++calls;
    if (left_ > 0) {
      --left_;
      return OsAnswer::failed(OsReason::kInterrupted);
    }
    left_ = interruptions_;
    return call();
  }
  int interruptions_;
  int left_ = interruptions_;
};

// An interrupted close is not made again, and counts as done.
TEST(RetryTest, InterruptedCallsAreMadeAgainButCloseIsNot) {
  test::ScratchDirectory scratch;
  InterruptedFiles interrupted(2);
  useOsFiles(&interrupted);
  FileHandle file = -1;
  OsAnswer opened = osFiles().createNew("A", 0600, file);
  std::size_t count = 0;
  OsAnswer written = osFiles().write(file, "abc", 3, count);
  int before = interrupted.calls;
  OsAnswer closed = osFiles().close(file);
  int closeCalls = interrupted.calls - before;
  OsAnswer renamed = osFiles().rename("A", "B");
  useOsFiles(nullptr);
  EXPECT_TRUE(opened.done());
  EXPECT_TRUE(written.done());
  EXPECT_EQ(count, 3u);
  EXPECT_EQ(closeCalls, 1);
  EXPECT_TRUE(closed.done());
  EXPECT_TRUE(renamed.done());
  EXPECT_EQ(interrupted.calls, 3 + 3 + 1 + 3);
}

}  // namespace
}  // namespace venkalo
