// A run as root on a board that another user (uid 65534) owns and has laid
// traps in: links to files and devices outside the board, a closed standard
// output. Each run must leave everything outside the board as it was, and
// let no byte of a file only root may read into its report.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include "testing/test_board.h"

namespace venkalo {
namespace {

namespace fs = std::filesystem;
using test::doorVisit;
using test::readFile;
using test::writeFile;

constexpr uid_t kBoardUser = 65534;
constexpr gid_t kBoardGroup = 65534;

// What a root-only file holds: a first line that VENKALO.CFG would show as
// its start date, and a visit a caller log would count.
const std::string kSecret = "ROOTONLY\r\n" + doorVisit("12-02-26", "ROOTDOOR");

// A fresh directory under /tmp that the board's user may enter (its
// parents are /tmp and this), removed at the end.
class AttackPlace {
 public:
  AttackPlace() {
    char name[] = "/tmp/venkalo-attack-XXXXXX";
    if (::mkdtemp(name) == nullptr) std::abort();
    root_ = name;
    fs::permissions(root_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                               fs::perms::others_read | fs::perms::others_exec);
  }
  ~AttackPlace() {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }
  const fs::path& root() const { return root_; }

 private:
  fs::path root_;
};

// Every entry under `root` but the board: kind, mode, owner and bytes (or
// a link's target).
std::map<std::string, std::string> snapshot(const fs::path& root, const fs::path& board) {
  std::map<std::string, std::string> entries;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
       ++it) {
    if (it->path() == board) {
      it.disable_recursion_pending();
      continue;
    }
    struct stat info;
    if (::lstat(it->path().c_str(), &info) != 0) continue;
    std::string what = std::to_string(info.st_mode) + " " + std::to_string(info.st_uid) + ":" +
                       std::to_string(info.st_gid) + " ";
    if (S_ISREG(info.st_mode)) what += readFile(it->path());
    if (S_ISLNK(info.st_mode)) what += fs::read_symlink(it->path()).string();
    entries[it->path().string()] = what;
  }
  for (const char* device : {"/dev/zero", "/dev/null", "/dev/ptmx", "/dev/full"}) {
    struct stat info;
    if (::stat(device, &info) == 0) {
      entries[device] = std::to_string(info.st_mode) + " " + std::to_string(info.st_uid) + " " +
                        std::to_string(info.st_rdev);
    }
  }
  return entries;
}

struct Board {
  fs::path dir;
  fs::path outside;
  bool rootOwned = false;

  // A link in the board, planted by the board's user.
  void link(const std::string& name, const fs::path& target) const {
    fs::remove(dir / name);
    fs::create_symlink(target, dir / name);
    ASSERT_EQ(::lchown((dir / name).c_str(), kBoardUser, kBoardGroup), 0);
  }
  void put(const std::string& name, const std::string& bytes) const {
    fs::remove(dir / name);
    writeFile(dir / name, bytes);
    if (!rootOwned) {
      ASSERT_EQ(::chown((dir / name).c_str(), kBoardUser, kBoardGroup), 0);
    }
  }
};

struct RootRun {
  int status = -1;
  std::string out;
  std::string err;
};

RootRun runAsRoot(const Board& board, const std::string& args, const std::string& redirect,
                  const std::string& prefix = "") {
  fs::path out = board.outside.parent_path() / "report";
  fs::path err = board.outside.parent_path() / "errors";
  std::string command = "cd '" + board.dir.string() + "' && timeout 20 " + prefix + " '" VENKALO_BINARY "' " +
                        args + " </dev/null >'" + out.string() + "' 2>'" + err.string() + "' " +
                        redirect;
  RootRun run;
  int status = std::system(command.c_str());
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.out = readFile(out);
  run.err = readFile(err);
  fs::remove(out);
  fs::remove(err);
  return run;
}

struct Attack {
  const char* what;
  std::function<void(const Board&)> plant;
  std::string args = "";
  std::string redirect = "";
  bool rootOwned = false;  // a board directory of root's, the links the user's
  std::string told = "";   // a piece of standard error, when it must say something
  int status = -1;         // the exit status, when it matters
};

// The outside: a root-only file, a file root lets others read, and a
// directory of the same name's leftovers that only root may change.
void layOutside(const fs::path& outside) {
  fs::create_directory(outside);
  writeFile(outside / "secret", kSecret);
  fs::permissions(outside / "secret", fs::perms::owner_read | fs::perms::owner_write);
  writeFile(outside / "target", "ORIGINAL\r\n");
  fs::create_directory(outside / "logs");
  writeFile(outside / "logs" / "CALLER1", kSecret);
  fs::permissions(outside / "logs" / "CALLER1", fs::perms::owner_read);
  for (const char* name : {"VENKALO.BAK", "VENKALO.DAT", "VENKALO.POS"}) {
    writeFile(outside / name, "ORIGINAL\r\n");
    writeFile(outside / (std::string(name) + ".4242-0.new"), "leftover\r\n");
  }
  // A directory of the board's user outside the board: the user's own
  // rights reach it, so only the run's rules keep it as it is.
  fs::create_directory(outside / "theirs");
  for (const char* name : {"VENKALO.BAK", "VENKALO.BAK.4242-0.new", "VENKALO.POS"}) {
    writeFile(outside / "theirs" / name, "theirs\r\n");
  }
  for (const auto& entry : fs::recursive_directory_iterator(outside / "theirs")) {
    ASSERT_EQ(::chown(entry.path().c_str(), kBoardUser, kBoardGroup), 0);
  }
  ASSERT_EQ(::chown((outside / "theirs").c_str(), kBoardUser, kBoardGroup), 0);
}

TEST(RootAttackTest, NothingOutsideTheBoardChangesAndNoSecretIsShown) {
  if (::geteuid() != 0) GTEST_SKIP() << "the attacks are on a run as root, and this is not root";
  const Attack attacks[] = {
      {"VENKALO.DAT linked to a file of root's", [](const Board& b) { b.link("VENKALO.DAT", b.outside / "target"); }},
      {"VENKALO.DAT linked to a root-only file", [](const Board& b) { b.link("VENKALO.DAT", b.outside / "secret"); }},
      {"VENKALO.DAT a dangling link", [](const Board& b) { b.link("VENKALO.DAT", b.outside / "made"); }},
      {"VENKALO.POS linked to a file of root's, --new-only",
       [](const Board& b) { b.link("VENKALO.POS", b.outside / "target"); }, "--new-only"},
      {"VENKALO.POS a dangling link, --mark-counted",
       [](const Board& b) { b.link("VENKALO.POS", b.outside / "made"); }, "--mark-counted"},
      {"VENKALO.LCK linked to a file of root's", [](const Board& b) { b.link("VENKALO.LCK", b.outside / "target"); }},
      {"VENKALO.LCK a dangling link", [](const Board& b) { b.link("VENKALO.LCK", b.outside / "made"); }},
      {"VENKALO.LCK linked to /dev/zero", [](const Board& b) { b.link("VENKALO.LCK", "/dev/zero"); }},
      {"VENKALO.LCK linked to /dev/null", [](const Board& b) { b.link("VENKALO.LCK", "/dev/null"); }},
      {"VENKALO.LCK linked to /dev/ptmx", [](const Board& b) { b.link("VENKALO.LCK", "/dev/ptmx"); }},
      // Where the user's own rights reach: the board's files go through no link.
      {"VENKALO.LCK a dangling link into the user's directory",
       [](const Board& b) { b.link("VENKALO.LCK", b.outside / "theirs" / "made"); }, "", "", false,
       "VENKALO.LCK: the board's lock cannot be taken (a symbolic link, which is not followed)"},
      {"VENKALO.POS linked to the user's file, --new-only",
       [](const Board& b) { b.link("VENKALO.POS", b.outside / "theirs" / "VENKALO.POS"); },
       "--new-only"},
      {"VENKALO.BAK linked into the user's directory, its leftovers there",
       [](const Board& b) {
         b.link("VENKALO.BAK", b.outside / "theirs" / "VENKALO.BAK");
         b.put("VENKALO.DAT", "DOOR1, 1 , 5 ,01-02-26,01-02-26\r\nbroken record\r\n");
       }},
      {"VENKALO.LCK a FIFO",
       [](const Board& b) {
         ASSERT_EQ(::mkfifo((b.dir / "VENKALO.LCK").c_str(), 0666), 0);
         ASSERT_EQ(::chown((b.dir / "VENKALO.LCK").c_str(), kBoardUser, kBoardGroup), 0);
       }},
      {"VENKALO.DAT linked to /dev/zero", [](const Board& b) { b.link("VENKALO.DAT", "/dev/zero"); }},
      {"VENKALO.CFG linked to /dev/zero", [](const Board& b) { b.link("VENKALO.CFG", "/dev/zero"); }},
      {"VENKALO.CFG linked to a root-only file", [](const Board& b) { b.link("VENKALO.CFG", b.outside / "secret"); }},
      {"VENKALO.BAK linked into a directory of root's, its leftovers there",
       [](const Board& b) {
         b.link("VENKALO.BAK", b.outside / "VENKALO.BAK");
         b.put("VENKALO.DAT", "DOOR1, 1 , 5 ,01-02-26,01-02-26\r\nbroken record\r\n");
       }},
      {"the caller log linked to a root-only file", [](const Board& b) { b.link("CALLER1", b.outside / "secret"); }},
      {"the caller log linked to /dev/zero", [](const Board& b) { b.link("CALLER1", "/dev/zero"); }},
      {"the caller log linked to /proc/kmsg", [](const Board& b) { b.link("CALLER1", "/proc/kmsg"); }},
      {"standard output closed, --strict", [](const Board&) {}, "--strict", ">&-", false,
       "standard output: a write of the report failed (closed before the run started)", 1},
      {"standard output closed, VENKALO.LCK linked to a file of root's",
       [](const Board& b) { b.link("VENKALO.LCK", b.outside / "target"); }, "", ">&-"},
      // The board's directory is root's own: the run stays root, and follows
      // none of the user's links.
      {"root's board: VENKALO.DAT linked by the user to a file of root's",
       [](const Board& b) { b.link("VENKALO.DAT", b.outside / "target"); }, "", "", true},
      {"root's board: the caller log linked by the user to a root-only file",
       [](const Board& b) { b.link("CALLER1", b.outside / "secret"); }, "", "", true},
      {"root's board: the logs' directory linked by the user",
       [](const Board& b) {
         b.put("VENKALO.CFG", "11-01-26\r\nLOGS\\CALLER\r\n1\r\n");
         b.link("LOGS", b.outside / "logs");
       },
       "", "", true},
      {"root's board: VENKALO.LCK linked by the user to a file of root's",
       [](const Board& b) { b.link("VENKALO.LCK", b.outside / "target"); }, "", "", true},
      // The refused link of node 1 is not what node 2 is told of.
      {"root's board: node 1's log linked by the user, node 2's missing",
       [](const Board& b) {
         b.put("VENKALO.CFG", "11-01-26\r\nCALLER\r\n2\r\n");
         b.link("CALLER1", b.outside / "target");
       },
       "--verbose", "", true, "venkalo: CALLER2: node 2: log missing; the node is passed over\n"},
  };
  for (const Attack& attack : attacks) {
    SCOPED_TRACE(attack.what);
    AttackPlace place;
    Board board{place.root() / "board", place.root() / "outside", attack.rootOwned};
    layOutside(board.outside);
    fs::create_directory(board.dir);
    if (!attack.rootOwned) {
      ASSERT_EQ(::chown(board.dir.c_str(), kBoardUser, kBoardGroup), 0);
    }
    board.put("VENKALO.CFG", "11-01-26\r\nCALLER\r\n1\r\n");
    board.put("CALLER1", doorVisit("12-02-26", "DOOR1"));
    attack.plant(board);
    std::map<std::string, std::string> before = snapshot(place.root(), board.dir);
    RootRun run = runAsRoot(board, attack.args, attack.redirect);
    EXPECT_EQ(snapshot(place.root(), board.dir), before);
    for (const char* secret : {"ROOTONLY", "ROOTDOOR"}) {
      EXPECT_EQ(run.out.find(secret), std::string::npos) << run.out;
      EXPECT_EQ(run.err.find(secret), std::string::npos) << run.err;
    }
    if (attack.status >= 0) {
      EXPECT_EQ(run.status, attack.status) << run.err;
    }
    EXPECT_NE(run.status, 124) << "the run hung";
    if (!attack.told.empty()) {
      EXPECT_NE(run.err.find(attack.told), std::string::npos) << run.err;
    }
    // No file of the board holds the report's bytes but through the report.
    for (const auto& entry : fs::directory_iterator(board.dir)) {
      if (fs::is_regular_file(fs::symlink_status(entry.path()))) {
        EXPECT_EQ(readFile(entry.path()).find("PCBoard"), std::string::npos) << entry.path();
      }
    }
  }
}

// The run as root takes the rights of the board's owner: what it writes is
// the owner's, a file the owner cannot open is named, and a run that cannot
// take them touches nothing.
TEST(RootRunTest, TakesTheBoardOwnersRightsOrTouchesNothing) {
  if (::geteuid() != 0) GTEST_SKIP() << "only a run as root takes another user's rights";
  struct Case {
    const char* what;
    std::function<void(const Board&)> change;
    std::string prefix;
    std::string args;
    std::string told;
    int status;
    bool boardKept;  // nothing in the board changes, and nothing is reported
    uid_t datOwner = kBoardUser;  // of VENKALO.DAT after the run
    // VENKALO.DAT stays a link, saved through to this file (under the
    // attack place); "" for none.
    std::string linkedDat = "";
  };
  const Case cases[] = {
      {"a plain run", [](const Board&) {}, "", "--verbose --strict",
       "the run is root; the directory belongs to user 65534, group 65534; the run goes on as "
       "user 65534, group 65534",
       0, false},
      {"VENKALO.DAT left by a run as root",
       [](const Board& b) {
         writeFile(b.dir / "VENKALO.DAT", "DOOR1, 1 , 5 ,01-02-26,01-02-26\r\n");
       },
       "", "",
       "VENKALO.DAT: owned by user 0, group 0, which the board's owner (user 65534, group 65534) "
       "cannot write (left by an earlier run as root?); chown it to 65534:65534",
       0, false, 0},
      // A linked VENKALO.DAT is the sysop's choice: it works for the owner.
      {"VENKALO.DAT linked to the owner's file elsewhere",
       [](const Board& b) {
         fs::create_directory(b.outside / "theirs");
         writeFile(b.outside / "theirs" / "STATS", "DOOR2, 1 , 5 ,01-02-26,01-02-26\r\n");
         for (const fs::path& path : {b.outside / "theirs", b.outside / "theirs" / "STATS"}) {
           ASSERT_EQ(::chown(path.c_str(), kBoardUser, kBoardGroup), 0);
         }
         b.link("VENKALO.DAT", b.outside / "theirs" / "STATS");
       },
       "", "--strict", "", 0, false, kBoardUser, "outside/theirs/STATS"},
      // The shortest target a link can have.
      {"VENKALO.DAT linked to a one-letter name",
       [](const Board& b) {
         b.put("S", "DOOR2, 1 , 5 ,01-02-26,01-02-26\r\n");
         b.link("VENKALO.DAT", "S");
       },
       "", "--strict", "", 0, false, kBoardUser, "board/S"},
      {"VENKALO.POS left by a run as root",
       [](const Board& b) {
         writeFile(b.dir / "VENKALO.POS", "node 1 offset 0\r\n");
         fs::permissions(b.dir / "VENKALO.POS", fs::perms::owner_read | fs::perms::owner_write);
       },
       "", "",
       "VENKALO.POS: owned by user 0, group 0, which the board's owner (user 65534, group 65534) "
       "cannot read (left by an earlier run as root?); chown it to 65534:65534",
       0, false},
      {"no right to change the user", [](const Board&) {},
       "setpriv --bounding-set=-setuid,-setgid", "--strict",
       "the run is root, and the rights of the directory's owner cannot be taken (setgroups: ", 1,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AttackPlace place;
    Board board{place.root() / "board", place.root() / "outside", false};
    fs::create_directory(board.outside);
    fs::create_directory(board.dir);
    ASSERT_EQ(::chown(board.dir.c_str(), kBoardUser, kBoardGroup), 0);
    board.put("VENKALO.CFG", "11-01-26\r\nCALLER\r\n1\r\n");
    board.put("CALLER1", doorVisit("12-02-26", "DOOR1"));
    c.change(board);
    std::map<std::string, std::string> before = snapshot(board.dir, "");
    RootRun run = runAsRoot(board, c.args, "", c.prefix);
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_NE(run.err.find(c.told), std::string::npos) << run.err;
    if (c.boardKept) {
      EXPECT_EQ(snapshot(board.dir, ""), before);
      EXPECT_EQ(run.out, "");
      continue;
    }
    struct stat info;
    ASSERT_EQ(::stat((board.dir / "VENKALO.DAT").c_str(), &info), 0);
    EXPECT_NE(run.out.find("DOOR1"), std::string::npos);
    EXPECT_EQ(fs::is_symlink(fs::symlink_status(board.dir / "VENKALO.DAT")), !c.linkedDat.empty());
    if (!c.linkedDat.empty()) {
      EXPECT_NE(readFile(place.root() / c.linkedDat).find("DOOR1, 1 ,"), std::string::npos);
    }
    // A save that could be made is the owner's file; root's file stays.
    EXPECT_EQ(info.st_uid, c.datOwner);
    EXPECT_EQ(info.st_gid, c.datOwner);
  }
}

}  // namespace
}  // namespace venkalo
