#include "textio/os_file_posix.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>

#include "textio/open_file.h"
#include "textio/run_error.h"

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

}  // namespace
}  // namespace venkalo
