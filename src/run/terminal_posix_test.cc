// The whole program with its standard output on a terminal: the screen is
// cleared once, before the report, and nothing else is added.
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "testing/test_board.h"

namespace venkalo {
namespace {

// Runs the program in `dir` with standard output and error on a raw pseudo-
// terminal; gives all it wrote there.
std::string runOnTerminal(const std::string& dir, int& status) {
  termios raw{};
  cfmakeraw(&raw);
  int terminal = -1;
  pid_t child = forkpty(&terminal, nullptr, &raw, nullptr);
  if (child == 0) {
    if (chdir(dir.c_str()) == 0) execl(VENKALO_BINARY, VENKALO_BINARY, static_cast<char*>(nullptr));
    _exit(127);
  }
  std::string out;
  if (child < 0) return out;
  char buffer[4096];
  for (;;) {
    ssize_t n = read(terminal, buffer, sizeof buffer);
    if (n > 0) {
      out.append(buffer, static_cast<std::size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      break;  // EIO once the program has gone
    }
  }
  close(terminal);
  waitpid(child, &status, 0);
  return out;
}

TEST(TerminalTest, TheClearComesFirstAndExactlyOnce) {
  test::TestBoard board;
  // A clean run: standard error, on the same terminal, stays empty.
  board.write("VENKALO.CFG", "01-01-92\r\nCALLER\r\n1\r\n");
  board.write("CALLER1", "");
  board.write("VENKALO.DAT", "GAMES, 12 , 345 ,09-16-92,01-05-92\r\n");
  int status = -1;
  std::string out = runOnTerminal(board.dir().string(), status);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
  const std::string start =
      "\x1b[2J\x1b[H    PCBoard  DOOR  Statistics  Reporting for Node(s) 1 -  1\r\n";
  EXPECT_EQ(out.substr(0, start.size()), start);
  EXPECT_EQ(out.find("\x1b[", 7), std::string::npos) << "a second escape sequence";
  // After the clear, the very report that a pipe receives.
  ASSERT_EQ(board.run(), 0);
  EXPECT_EQ(out.substr(7), board.out());
}

}  // namespace
}  // namespace venkalo
