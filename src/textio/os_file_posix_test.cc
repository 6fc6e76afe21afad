/*
 * Checks the sorting of errno values into answers by feeding them straight to answerForErrno, with
 * no failing call needed, and follows those answers on to run error numbers and message text. The
 * later tests go through systemFiles() instead, against real files, links and environment
 * variables. The link test works with relative names, so it depends on the working directory in
 * force while its scratch directory lives.
 */
#include "textio/os_file_posix.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstdint>
#include <filesystem>
#include <fstream>

#include "textio/open_file.h"
#include "textio/run_error.h"
#include "testing/scratch_directory.h"

namespace venkalo {
namespace {

// Two steps are checked as one: answerForErrno sorts the errno without knowing the access, then
// errorNumberFor picks the number from answer and access together. So ENOSPC gives kTooManyFiles
// for kOutput but kDiskFull for kTransfer, and EINVAL gives kBadFileName for kOutput but
// kPathFileAccessError for kTransfer.
TEST(ErrorNumberForTest, EachRefusalByWhatWasBeingDone) {
  constexpr FileAccess kIn = FileAccess::kInput;
  constexpr FileAccess kOut = FileAccess::kOutput;
  constexpr FileAccess kMove = FileAccess::kTransfer;
  struct Case {
    int error;
    FileAccess access;
    int16_t number;
  };
  const Case cases[] = {
      {ENOENT, kIn, kFileNotFound},        {ENOENT, kOut, kFileNotFound},
      {ENOTDIR, kIn, kPathNotFound},       {ENOTDIR, kOut, kPathNotFound},
      {EACCES, kIn, kPathFileAccessError}, {EPERM, kOut, kPathFileAccessError},
      {EROFS, kOut, kPathFileAccessError}, {EISDIR, kOut, kPathFileAccessError},
      {EISDIR, kMove, kPathFileAccessError},
      {EBUSY, kIn, kPermissionDenied},     {ETXTBSY, kOut, kPermissionDenied},
      {EAGAIN, kMove, kPermissionDenied},
      {EMFILE, kOut, kTooManyFiles},       {ENFILE, kOut, kTooManyFiles},
      {ENOSPC, kOut, kTooManyFiles},       {EMFILE, kIn, kTooManyFiles},
      {ENOSPC, kIn, kDiskFull},
      {ENOSPC, kMove, kDiskFull},          {EFBIG, kMove, kDiskFull},
      {EDQUOT, kMove, kDiskFull},
      {EIO, kIn, kDeviceIoError},          {EIO, kMove, kDeviceIoError},
      {ENAMETOOLONG, kIn, kBadFileName},   {EINVAL, kOut, kBadFileName},
      {EINVAL, kMove, kPathFileAccessError},
      // A server gone stale or silent is a disk not ready, never a file
      // not found.
      {ESTALE, kIn, kDiskNotReady},        {ETIMEDOUT, kIn, kDiskNotReady},
      {ESTALE, kMove, kDiskNotReady},      {EPIPE, kMove, kDeviceIoError},
      // Standard output closed before the run: a failed write of the device.
      {EBADF, kMove, kDeviceIoError},
      // Any other cause: 75, also for an input open.
      {EOVERFLOW, kIn, kPathFileAccessError}, {ENOMEM, kOut, kPathFileAccessError},
      {ENOMEM, kMove, kPathFileAccessError},
  };
  for (const Case& c : cases) {
    // The rows carry no names, so errno and access in the message are what identify a failing one.
    EXPECT_EQ(errorNumberFor(answerForErrno(c.error), c.access), c.number)
        << "errno " << c.error << ", access " << static_cast<int>(c.access);
  }
}

// A refusal says its reason in the sysop's words, not "refused" for all.
TEST(AnswerForErrnoTest, EachRefusalIsToldByItsReason) {
  const struct {
    int error;
    const char* words;
  } cases[] = {
      {EACCES, "permission denied"},      {EPERM, "permission denied"},
      {EROFS, "read-only file system"},   {EISDIR, "is a directory"},
      {ELOOP, "too many links"},          {EBUSY, "in use by another program"},
      {ETXTBSY, "in use by another program"},
  };
  for (const auto& c : cases) {
    OsAnswer answer = answerForErrno(c.error);
    EXPECT_STREQ(reasonText(answer.reason), c.words) << "errno " << c.error;
    // The reason must add just its words to the plain error's text: for EROFS, that text, then ":
    // read-only file system". The step kOpening must add nothing to the cause.
    EXPECT_EQ(causeOf(RunError(errorNumberFor(answer, FileAccess::kInput), answer.reason, SystemStep::kOpening)),
              std::string(RunError(errorNumberFor(answer, FileAccess::kInput)).what()) + ": " + c.words);
  }
}

// Only a missing file, or a path through a file, is absent; nothing else
// ever reads as "not found".
TEST(AnswerForErrnoTest, AbsentMeansMissingOnly) {
  // Both count as absent, yet the table above gives them different numbers, kFileNotFound and
  // kPathNotFound, so the answer must still tell them apart.
  for (int error : {ENOENT, ENOTDIR}) {
    EXPECT_TRUE(answerForErrno(error).absent()) << error;
  }
  // EINTR belongs here too: an interrupted call says nothing about whether the file exists.
  for (int error : {EINTR, ESTALE, ETIMEDOUT, EIO, EACCES, ENOSPC, EMFILE, ENOMEM, ELOOP}) {
    OsAnswer answer = answerForErrno(error);
    EXPECT_FALSE(answer.absent() || answer.done()) << error;
    EXPECT_NE(errorNumberFor(answer, FileAccess::kInput), kFileNotFound) << error;
  }
}

// The opens of the board's own files take a link for a refusal: neither the
// file it names nor a dangling link's target is opened, created or changed.
TEST(OpenHereTest, ALinkIsRefusedNeverFollowed) {
  test::ScratchDirectory scratch;
  { std::ofstream("REAL") << "kept"; }
  std::filesystem::create_symlink("REAL", "TO_REAL");
  // MADE is never created by the test itself, so its appearance would show that an open went
  // through the link.
  std::filesystem::create_symlink("MADE", "DANGLING");
  struct Case {
    const char* name;
    bool writing;
  };
  for (const Case& c : {Case{"TO_REAL", false}, Case{"TO_REAL", true}, Case{"DANGLING", false},
                        Case{"DANGLING", true}}) {
    FileHandle file = -1;
    OsAnswer answer = c.writing ? systemFiles().openForWritingHere(c.name, file)
                                : systemFiles().openForReadingHere(c.name, file);
    // Following DANGLING for reading would end in ENOENT, which is kAbsent; kFailed with kIsLink
    // shows that the link itself was refused.
    EXPECT_EQ(answer.outcome, OsOutcome::kFailed) << c.name << " writing " << c.writing;
    EXPECT_EQ(answer.reason, OsReason::kIsLink) << c.name << " writing " << c.writing;
    EXPECT_EQ(file, -1);
  }
  EXPECT_FALSE(std::filesystem::exists("MADE"));
  // Read before REAL is opened by its own name below, so a change could only have come through
  // TO_REAL.
  std::ifstream real("REAL");
  std::string bytes((std::istreambuf_iterator<char>(real)), {});
  EXPECT_EQ(bytes, "kept");
  // The same two calls must accept a plain file, which ties the refusals above to the link and not
  // to the directory or the calls.
  for (bool writing : {false, true}) {
    FileHandle file = -1;
    OsAnswer answer = writing ? systemFiles().openForWritingHere("REAL", file)
                              : systemFiles().openForReadingHere("REAL", file);
    // An ASSERT, so that a failed open ends the test before close is given a handle of -1.
    ASSERT_TRUE(answer.done()) << writing;
    systemFiles().close(file);
  }
}

// The variable is removed first, since the process may have inherited it, and again at the end, so
// that later tests in this process don't see it.
TEST(EnvironmentTest, AVariableIsGivenOnlyWhenSet) {
  const char* kName = "VENKALO_OS_FILE_TEST";
  ::unsetenv(kName);
  EXPECT_EQ(systemFiles().environmentVariable(kName), std::nullopt);
  ::setenv(kName, "", 1);
  EXPECT_EQ(systemFiles().environmentVariable(kName), std::optional<std::string>(""));
  ::setenv(kName, "C:=/srv/board;D:=logs", 1);
  // The value comes back whole, with its equals signs, colons and semicolon uninterpreted. The
  // last argument of setenv, 1, lets it replace the value set before.
  EXPECT_EQ(systemFiles().environmentVariable(kName),
            std::optional<std::string>("C:=/srv/board;D:=logs"));
  ::unsetenv(kName);
}

}  // namespace
}  // namespace venkalo
