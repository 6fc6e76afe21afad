#include "textio/open_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "textio/os_file_posix.h"
#include "textio/run_error.h"
#include "testing/scratch_directory.h"

namespace venkalo {
namespace {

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
      {ENOSPC, kOut, kTooManyFiles},       {EMFILE, kIn, kFileNotFound},
      {ENOSPC, kMove, kDiskFull},          {EFBIG, kMove, kDiskFull},
      {EDQUOT, kMove, kDiskFull},
      {EIO, kIn, kDeviceIoError},          {EIO, kMove, kDeviceIoError},
      {ENAMETOOLONG, kIn, kBadFileName},   {EINVAL, kOut, kBadFileName},
      {EINVAL, kMove, kPathFileAccessError},
      // Any other cause: 53 for an input open, 75 otherwise.
      {EOVERFLOW, kIn, kFileNotFound},     {ENOMEM, kOut, kPathFileAccessError},
      {ENOMEM, kMove, kPathFileAccessError},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(errorNumberFor(answerForErrno(c.error), c.access), c.number)
        << "errno " << c.error << ", access " << static_cast<int>(c.access);
  }
}

class OsFileTest : public ::testing::Test {
 protected:
  static int16_t openErrorFor(const std::string& path) {
    try {
      raiseOpenError(answerForErrno(ENOENT), FileAccess::kInput, path);
    } catch (const RunError& error) {
      return error.number();
    }
    return 0;
  }

  test::ScratchDirectory scratch_;
  const std::string dir_ = scratch_.path().string();
};

TEST_F(OsFileTest, MissingFileOrMissingDirectory) {
  ASSERT_EQ(mkdir("logs", 0755), 0);
  EXPECT_EQ(openErrorFor("CALLER1"), kFileNotFound);
  EXPECT_EQ(openErrorFor("logs/CALLER1"), kFileNotFound);
  EXPECT_EQ(openErrorFor(dir_ + "/logs/CALLER1"), kFileNotFound);
  EXPECT_EQ(openErrorFor("nodir/CALLER1"), kPathNotFound);
  EXPECT_EQ(openErrorFor("logs/nodir/CALLER1"), kPathNotFound);
}

TEST_F(OsFileTest, FinalTargetFollowsEveryLink) {
  ASSERT_EQ(mkdir("data", 0755), 0);
  ASSERT_EQ(symlink("data/stats.dat", "VENKALO.DAT"), 0);
  ASSERT_EQ(symlink("real.dat", "data/stats.dat"), 0);  // relative to data/
  ASSERT_EQ(symlink((dir_ + "/data/real.dat").c_str(), "ABSOLUTE.DAT"), 0);
  ASSERT_EQ(symlink("ring2", "ring1"), 0);
  ASSERT_EQ(symlink("ring1", "ring2"), 0);

  EXPECT_EQ(finalTarget("VENKALO.DAT"), "data/real.dat");  // dangling at the end
  EXPECT_EQ(finalTarget(dir_ + "/VENKALO.DAT"), dir_ + "/data/real.dat");
  EXPECT_EQ(finalTarget("ABSOLUTE.DAT"), dir_ + "/data/real.dat");
  EXPECT_EQ(finalTarget("data"), "data");
  EXPECT_EQ(finalTarget("MISSING.DAT"), "MISSING.DAT");
  EXPECT_THROW(finalTarget("ring1"), RunError);
}

}  // namespace
}  // namespace venkalo
