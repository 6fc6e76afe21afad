// A run as root on a board that another user (uid 65534) owns and has laid
// traps in: links to files and devices outside the board, a closed standard
// output. Each run must leave everything outside the board as it was, and
// let no byte of a file only root may read into its report.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include "run/run_driver.h"
#include "testing/child_process.h"
#include "testing/test_board.h"
#include "textio/os_file_wrapper.h"

namespace venkalo {
namespace {

namespace fs = std::filesystem;
using test::doorVisit;
using test::readFile;
using test::writeFile;

constexpr uid_t kBoardUser = 65534;
constexpr gid_t kBoardGroup = 65534;
constexpr uid_t kMemberUser = 1;
constexpr uid_t kUserWithoutEntry = 4242;
constexpr fs::perms kGroupWritable = fs::perms::owner_all | fs::perms::group_all;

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
  // A link in the board planted by another member of a group that may
  // write the board's directory (uid 1).
  void memberLink(const std::string& name, const fs::path& target) const {
    fs::remove(dir / name);
    fs::create_symlink(target, dir / name);
    ASSERT_EQ(::lchown((dir / name).c_str(), kMemberUser, kBoardGroup), 0);
  }
  void own(uid_t user, gid_t group, fs::perms mode) const {
    ASSERT_EQ(::chown(dir.c_str(), user, group), 0);
    ASSERT_EQ(::chmod(dir.c_str(), static_cast<mode_t>(mode)), 0);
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
  // Decoys that group root may read, and change in a directory it may write.
  writeFile(outside / "groupsecret", kSecret);
  fs::permissions(outside / "groupsecret", fs::perms::owner_read | fs::perms::owner_write |
                                               fs::perms::group_read);
  fs::create_directory(outside / "shared");
  fs::permissions(outside / "shared", fs::perms::owner_all | fs::perms::group_all);
  writeFile(outside / "shared" / "target", "ORIGINAL\r\n");
  fs::permissions(outside / "shared" / "target", fs::perms::owner_read | fs::perms::owner_write |
                                                     fs::perms::group_read |
                                                     fs::perms::group_write);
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
  writeFile(outside / "theirs" / "CALLER1", kSecret);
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
      // The directory given to the user with its group left root: the run
      // takes the user's own group, never the directory's.
      {"the user's board of group root: VENKALO.DAT linked to a group-root file",
       [](const Board& b) {
         b.own(kBoardUser, 0, fs::perms(0755));
         b.link("VENKALO.DAT", b.outside / "groupsecret");
       },
       "--verbose", "", false, "the run goes on as user 65534, group 65534 and"},
      {"the user's board of group root: the caller log linked to a group-root file",
       [](const Board& b) {
         b.own(kBoardUser, 0, fs::perms(0755));
         b.link("CALLER1", b.outside / "groupsecret");
       }},
      {"the user's board of group root: VENKALO.DAT linked into a directory group root writes",
       [](const Board& b) {
         b.own(kBoardUser, 0, fs::perms(0755));
         b.link("VENKALO.DAT", b.outside / "shared" / "target");
       }},
      // A directory its group may write: a member's link is followed by no run.
      {"a group-writable board: a member's link to a log the owner may read",
       [](const Board& b) {
         b.own(kBoardUser, kBoardGroup, kGroupWritable);
         b.memberLink("CALLER1", b.outside / "theirs" / "CALLER1");
       },
       "--strict", "", false, "", 1},
      {"a group-writable board: a member's VENKALO.CFG link naming a log the owner may read",
       [](const Board& b) {
         b.own(kBoardUser, kBoardGroup, kGroupWritable);
         writeFile(b.outside / "theirs" / "MEMBER.CFG", "11-01-26\r\n" + (b.outside / "theirs" / "CALLER").string() + "\r\n1\r\n");
         ASSERT_EQ(::chown((b.outside / "theirs" / "MEMBER.CFG").c_str(), kBoardUser, kBoardGroup), 0);
         b.memberLink("VENKALO.CFG", b.outside / "theirs" / "MEMBER.CFG");
       }},
      // Directories of root's that others may write: nothing is read or written.
      {"root's board that a group may write, a member's VENKALO.CFG naming a root-only log",
       [](const Board& b) {
         b.own(0, kBoardGroup, fs::perms(02775));
         b.put("VENKALO.CFG", "11-01-26\r\n" + (b.outside / "logs" / "CALLER").string() + "\r\n1\r\n");
         ASSERT_EQ(::chown((b.dir / "VENKALO.CFG").c_str(), kBoardUser, kBoardGroup), 0);
       },
       "--strict", "", true,
       "the run is root, and the directory (owner user 0, group 65534, mode 2775) may be written "
       "by the members of group 65534, who could steer a run as root; nothing is read or "
       "written; run it as a member of group 65534 (from that user's crontab, or a service's User=)",
       1},
      {"the board swapped for a link to a sticky directory of root's",
       [](const Board& b) {
         fs::path sticky = b.outside / "sticky";
         fs::create_directory(sticky);
         ASSERT_EQ(::chmod(sticky.c_str(), 01777), 0);
         writeFile(sticky / "VENKALO.CFG", "11-01-26\r\n" + (b.outside / "logs" / "CALLER").string() + "\r\n1\r\n");
         ASSERT_EQ(::chown((sticky / "VENKALO.CFG").c_str(), kBoardUser, kBoardGroup), 0);
         fs::remove_all(b.dir);
         fs::create_directory_symlink(sticky, b.dir);
         ASSERT_EQ(::lchown(b.dir.c_str(), kBoardUser, kBoardGroup), 0);
       },
       "--strict", "", false, "(owner user 0, group 0, mode 1777) may be written by any user", 1},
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
       "the run is root; the directory belongs to user 65534; the run goes on as "
       "user 65534, group 65534 and the user's 1 group from the user database",
       0, false},
      // The group of the owner's entry, not the directory's.
      {"the directory's group left root", [](const Board& b) { b.own(kBoardUser, 0, fs::perms(0755)); },
       "", "--verbose --strict", "the run goes on as user 65534, group 65534 and", 0, false},
      {"an owner with no entry in the user database",
       [](const Board& b) { b.own(kUserWithoutEntry, 0, fs::perms(0755)); }, "", "--strict",
       "the run is root, and the directory's owner (user 4242) has no entry in the user "
       "database; nothing is read or written; run it as that user, or give the user an entry",
       1, true},
      // Root's own directory that only group root may write: the run stays root.
      {"root's directory, group root writes",
       [](const Board& b) {
         b.own(0, 0, fs::perms(0775));
         for (const char* name : {"VENKALO.CFG", "CALLER1"}) {
           ASSERT_EQ(::chown((b.dir / name).c_str(), 0, 0), 0);
         }
       },
       "", "--strict", "", 0, false, 0},
      {"root's directory that others may write",
       [](const Board& b) { b.own(0, 0, fs::perms(0757)); }, "", "--strict",
       "(owner user 0, group 0, mode 0757) may be written by any user", 1, true},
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

// The system's side, but the first look at the run's directory and the
// first lookup of a user are interrupted by a signal.
class InterruptedLookups final : public OsFilesWrapper {
 public:
  InterruptedLookups() : OsFilesWrapper(systemFiles()) {}
  OsAnswer status(const std::string& path, FileStatus& status) override {
    if (path == "." && !statusInterrupted_) {
      statusInterrupted_ = true;
      return OsAnswer::failed(OsReason::kInterrupted);
    }
    return OsFilesWrapper::status(path, status);
  }
  OsAnswer lookUpUser(uint32_t user, UserEntry& entry) override {
    if (!lookupInterrupted_) {
      lookupInterrupted_ = true;
      return OsAnswer::failed(OsReason::kInterrupted);
    }
    return OsFilesWrapper::lookUpUser(user, entry);
  }
  bool statusInterrupted_ = false;
  bool lookupInterrupted_ = false;
};

// An interrupted lookup of the directory's owner is made again, as every
// other call is: the run takes the owner's rights and does its whole job.
TEST(RootRunTest, AnInterruptedOwnerLookupIsMadeAgain) {
  if (::geteuid() != 0) GTEST_SKIP() << "only a run as root looks up the directory's owner";
  AttackPlace place;
  Board board{place.root() / "board", place.root() / "outside", false};
  fs::create_directory(board.dir);
  ASSERT_EQ(::chown(board.dir.c_str(), kBoardUser, kBoardGroup), 0);
  board.put("VENKALO.CFG", "11-01-26\r\nCALLER\r\n1\r\n");
  board.put("CALLER1", doorVisit("12-02-26", "DOOR1"));
  fs::path report = place.root() / "report";
  int status = test::inChild(
      [&] {
        InterruptedLookups files;
        int out = ::open(report.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        useOsFiles(&files);
        Options options;
        options.directory = board.dir.string();
        options.strict = true;
        int exit = RunDriver(out).run(options);
        useOsFiles(nullptr);
        return files.statusInterrupted_ && files.lookupInterrupted_ ? exit : 50;
      },
      false);
  EXPECT_EQ(status, 0);
  EXPECT_NE(readFile(report).find("DOOR1"), std::string::npos);
  struct stat info;
  ASSERT_EQ(::stat((board.dir / "VENKALO.DAT").c_str(), &info), 0);
  EXPECT_EQ(info.st_uid, kBoardUser);
}

}  // namespace
}  // namespace venkalo
