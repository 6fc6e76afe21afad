// The bulletin's rename on Windows, where a node that shows FILE holds it
// open and the system refuses to replace it until the node lets go.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "run/bulletin.h"
#include "testing/channel_fixture.h"
#include "testing/recorded_diagnostics.h"
#include "textio/os_file_wrapper.h"

namespace venkalo {
namespace {

class BulletinWindowsTest : public test::ChannelTest {};

// The system's own files; the node that holds BLT5 lets go after the
// rename onto it has been refused `refusals` times (never, for 0).
class NodeLetsGo final : public OsFilesWrapper {
 public:
  NodeLetsGo(OsFiles& system, HANDLE node, int refusals)
      : OsFilesWrapper(system), node_(node), refusals_(refusals) {}
  ~NodeLetsGo() override { letGo(); }

  OsAnswer rename(const std::string& from, const std::string& to) override {
    OsAnswer answer = target().rename(from, to);
    if (!answer.done()) {
      reasons.push_back(answer.reason);
      if (static_cast<int>(reasons.size()) == refusals_) letGo();
    }
    return answer;
  }
  void letGo() {
    if (node_ != INVALID_HANDLE_VALUE) CloseHandle(node_);
    node_ = INVALID_HANDLE_VALUE;
  }

  std::vector<OsReason> reasons;

 private:
  HANDLE node_;
  int refusals_;
};

// A node showing the bulletin: open for reading, shared for reading and
// writing, as a display program opens it; not for deleting, so nothing may
// take its name.
HANDLE openAsNode(const std::string& name) {
  return CreateFileA(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                     OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// The number of a process that has ended: one started and waited for.
DWORD endedProcessNumber() {
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  char command[] = "cmd.exe /c exit 0";
  EXPECT_TRUE(CreateProcessA(nullptr, command, nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr,
                             &startup, &process));
  WaitForSingleObject(process.hProcess, INFINITE);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return process.dwProcessId;
}

TEST_F(BulletinWindowsTest, ARenameRefusedWhileANodeHoldsTheBulletinIsTriedAgain) {
  const std::string report = "the report of tonight\r\n";
  const struct {
    const char* what;
    int refusals;  // 0: the node never lets go
    bool replaced;
  } cases[] = {
      {"the node lets go after three refusals", 3, true},
      {"the node holds it for good", 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    put("BLT5", "the bulletin of the night before\r\n");
    // What a killed run left, and the new file of a run that lives: a run
    // that replaces BLT5 removes the first only.
    const std::string running = "BLT5." + std::to_string(GetCurrentProcessId()) + "-5.new";
    put("BLT5." + std::to_string(endedProcessNumber()) + "-0.new", "left by a killed run");
    put(running, "another run's");
    HANDLE node = openAsNode("BLT5");
    ASSERT_NE(node, INVALID_HANDLE_VALUE);
    RecordedDiagnostics diagnostics;
    Bulletin bulletin("BLT5", diagnostics);
    ASSERT_TRUE(bulletin.open());
    std::size_t written = 0;
    ASSERT_TRUE(osFiles().write(bulletin.handle(), report.data(), report.size(), written).done());
    ASSERT_EQ(written, report.size());
    ASSERT_TRUE(bulletin.close(false));
    NodeLetsGo files(systemFiles(), node, c.refusals);
    useOsFiles(&files);
    auto start = std::chrono::steady_clock::now();
    bool committed = bulletin.commit();
    auto waited = std::chrono::steady_clock::now() - start;
    useOsFiles(nullptr);
    files.letGo();
    EXPECT_EQ(committed, c.replaced);
    EXPECT_EQ(bulletin.failed(), !c.replaced);
    // Windows' refusal while a handle is open, not some other failure.
    ASSERT_FALSE(files.reasons.empty());
    for (OsReason reason : files.reasons) {
      EXPECT_TRUE(reason == OsReason::kNoPermission || reason == OsReason::kBusy)
          << static_cast<int>(reason);
    }
    if (c.replaced) {
      EXPECT_EQ(files.reasons.size(), 3u);
      EXPECT_EQ(contents("BLT5"), report);
      EXPECT_EQ(entries(), (std::vector<std::string>{"BLT5", running}));
    } else {
      EXPECT_GE(waited, std::chrono::milliseconds(Bulletin::kRenameWaitMilliseconds));
      EXPECT_EQ(contents("BLT5"), "the bulletin of the night before\r\n");
      std::string kept = "BLT5." + std::to_string(GetCurrentProcessId()) + "-0.new";
      EXPECT_EQ(entries().size(), 4u);
      EXPECT_EQ(contents(kept), report);
      ASSERT_FALSE(diagnostics.events.empty());
      std::string told = diagnosticLine(diagnostics.events.back());
      EXPECT_NE(told.find("statistics saved, bulletin not replaced: do not run again"), std::string::npos)
          << told;
      EXPECT_NE(told.find("copy " + kept + " over BLT5"), std::string::npos) << told;
      ASSERT_TRUE(DeleteFileA(kept.c_str()));
    }
    for (const std::string& name : entries()) {
      if (name != "BLT5") ASSERT_TRUE(DeleteFileA(name.c_str())) << name;
    }
  }
}

}  // namespace
}  // namespace venkalo
