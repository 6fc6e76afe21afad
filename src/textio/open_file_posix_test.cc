// What is not a regular file (a FIFO, a socket, a device, a directory) is
// looked at and refused, never opened: neither asked of the operating
// system's side, nor opened by that side itself.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "testing/recorded_opens.h"
#include "testing/scratch_directory.h"
#include "textio/open_file.h"
#include "textio/run_error.h"

namespace venkalo {
namespace {

using test::RecordedOpens;

struct Special {
  const char* what;
  std::function<bool(const std::string& path)> make;  // false: cannot be made here
};

const Special kSpecials[] = {
    {"a FIFO", [](const std::string& path) { return ::mkfifo(path.c_str(), 0666) == 0; }},
    {"a socket",
     [](const std::string& path) {
       int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
       sockaddr_un address{};
       address.sun_family = AF_UNIX;
       std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
       bool bound = ::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
       ::close(s);
       return bound;
     }},
    // Made only by root: the null device's numbers, under a name of the board's.
    {"a character device",
     [](const std::string& path) {
       return ::mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
     }},
};

TEST(NotARegularFileTest, IsRefusedBeforeAnyOpenIsAsked) {
  test::ScratchDirectory scratch;
  RecordedOpens files;
  UseOsFiles useFiles(files);
  for (const Special& special : kSpecials) {
    SCOPED_TRACE(special.what);
    std::string path = (scratch.path() / "CALLER1").string();
    ::unlink(path.c_str());
    if (!special.make(path)) {
      std::printf("%s cannot be made here (%s): not tried\n", special.what, std::strerror(errno));
      continue;
    }
    const std::function<void()> opens[] = {
        [&] { OpenFile::forInput(path); },
        [&] { OpenFile::forInputHere(path); },
        [&] { OpenFile::forOutput(path); },
    };
    for (const auto& open : opens) {
      files.opened.clear();
      try {
        open();
        ADD_FAILURE() << "opened";
      } catch (const RunError& error) {
        EXPECT_EQ(error.number(), kPathFileAccessError);
        EXPECT_STREQ(error.detail(), "not a regular file");
      }
      EXPECT_EQ(files.opened, std::vector<std::string>{});
    }
  }
}

// The system's side itself looks before it opens: a FIFO that it was asked
// to open is not opened (a writer finds no reader; a write finds no
// reader missing), and what it gives only names the file.
TEST(NotARegularFileTest, TheSystemsSideOnlyLooksAtAFifo) {
  test::ScratchDirectory scratch;
  std::string path = (scratch.path() / "FIFO").string();
  ASSERT_EQ(::mkfifo(path.c_str(), 0666), 0);
  OsFiles& system = systemFiles();
  const std::function<OsAnswer(FileHandle&)> opens[] = {
      [&](FileHandle& file) { return system.openForReading(path, file); },
      [&](FileHandle& file) { return system.openForReadingHere(path, file); },
      [&](FileHandle& file) { return system.openForWriting(path, file); },
      [&](FileHandle& file) { return system.openForWritingHere(path, file); },
  };
  for (const auto& open : opens) {
    FileHandle file = -1;
    ASSERT_TRUE(open(file).done());
    FileStatus status;
    ASSERT_TRUE(system.statusOf(file, status).done());
    EXPECT_EQ(status.kind, FileKind::kOther);
    // Had the FIFO been opened for reading, this writer would find a reader.
    int writer = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
    EXPECT_EQ(writer, -1);
    EXPECT_EQ(errno, ENXIO);
    if (writer >= 0) ::close(writer);
    char byte = 'x';
    std::size_t count = 0;
    EXPECT_FALSE(system.write(file, &byte, 1, count).done());
    system.close(file);
  }
}

}  // namespace
}  // namespace venkalo
