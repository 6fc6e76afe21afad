// The POSIX side of OsFiles: how this system's errno values fall into the
// answer categories. Only the POSIX side and its tests include this.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "textio/os_file.h"

namespace venkalo {

// The answer for a call that failed with errno value `error`.
OsAnswer answerForErrno(int error);

// One write to standard error in the shape of write(2): the bytes stored,
// or -1 with errno set.
using WriteOnce = std::function<long(const char* data, std::size_t size)>;

// All of `bytes` through `write`, as OsFiles::writeToStandardError promises:
// a write that a signal interrupted is made again; one that fails, or stores
// nothing, ends it; a reader that has gone does not end the program.
void writeAllToStandardError(std::string_view bytes, const WriteOnce& write);

// open(2) of `path`, following by hand only the symbolic links that root or
// `owner` owns (root_links_posix.cc); anyone else's link is refused with
// EACCES and sets `refusedLink`.
int openFollowingTrustedLinks(const std::string& path, int flags, unsigned mode, uint32_t owner,
                              bool& refusedLink);

// The user database's entry of `user` into `entry`: 0, ENOENT when there is
// none, or the errno of the lookup that failed (EINTR among them).
int userDatabaseEntry(uint32_t user, UserEntry& entry);

}  // namespace venkalo
