// The whole program, run as a process in a scratch board directory.
#include "run/run_driver.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace venkalo {
namespace {

namespace fs = std::filesystem;

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void writeFile(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

class RunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/venkalo-run-XXXXXX";
    dir_ = mkdtemp(pattern);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Runs the program in the board directory; returns its exit status and
  // keeps its standard output in out_.
  int run() {
    std::string command = "cd '" + dir_.string() + "' && '" VENKALO_BINARY
                          "' >../" + dir_.filename().string() + ".out 2>&1 </dev/null";
    int status = std::system(command.c_str());
    fs::path outFile = dir_.parent_path() / (dir_.filename().string() + ".out");
    out_ = readFile(outFile);
    fs::remove(outFile);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  fs::path dir_;
  std::string out_;
};

const char kHeaderLines[] =
    "    VENKALO 1.3 \xB3 09/17/92\r\n"
    "    Latest Updates available at the VENKALO project\r\n";

TEST_F(RunTest, WithoutConfigurationOnlyTheMessage) {
  writeFile(dir_ / "VENKALO.DAT", "GAMES, 12 , 345 ,09-16-92,01-05-92\r\n");
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(out_, "VENKALO.CFG file not found\r\n");
  EXPECT_EQ(readFile(dir_ / "VENKALO.DAT"), "GAMES, 12 , 345 ,09-16-92,01-05-92\r\n");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

TEST_F(RunTest, EmptyConfigurationReportsAndSavesTheStatistics) {
  writeFile(dir_ / "VENKALO.CFG", "");
  writeFile(dir_ / "VENKALO.DAT", "GAMES, 12 , 345 ,09-16-92,01-05-92\r\n");
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(out_.rfind(std::string("    PCBoard  DOOR  Statistics  Reporting for Node(s) \r\n") +
                           kHeaderLines, 0), 0u)
      << out_;
  EXPECT_NE(out_.find("\xB3GAMES          12    5:45   01-05-92   09-16-92   254"),
            std::string::npos)
      << out_;
  EXPECT_EQ(readFile(dir_ / "VENKALO.DAT"), "GAMES, 12 , 345 ,09-16-92,01-05-92\r\n");
}

TEST_F(RunTest, NodeCountBeyondSixteenBitsReadsNoLog) {
  writeFile(dir_ / "VENKALO.CFG", "01-01-92\r\nCALLER\r\n40000\r\n");
  writeFile(dir_ / "CALLER1",
            "01-02-92 (10:00) (1) A B\r\n      Opened Door (X) at 10:00\r\n"
            "      Back from DOS at 10:05\r\nend\r\n");
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(out_.rfind("    PCBoard  DOOR  Statistics  Reporting for Node(s) 1 -  40000\r\n", 0),
            0u);
  EXPECT_EQ(readFile(dir_ / "VENKALO.DAT"), "");
}

TEST_F(RunTest, NodeCountRoundsHalvesToEven) {
  writeFile(dir_ / "VENKALO.CFG", "01-01-92\r\nCALLER\r\n2.5\r\n");
  const char* log = "01-02-92 (10:00) (1) A B\r\n      Opened Door (X) at 10:00\r\n"
                    "      Back from DOS at 10:05\r\nend\r\n";
  for (const char* name : {"CALLER1", "CALLER2", "CALLER3"}) writeFile(dir_ / name, log);
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(out_.rfind("    PCBoard  DOOR  Statistics  Reporting for Node(s) 1 -  2.5\r\n", 0),
            0u);
  EXPECT_EQ(readFile(dir_ / "VENKALO.DAT"), "X, 2 , 10 ,01-02-92,01-02-92\r\n");
}

}  // namespace
}  // namespace venkalo
