// Boards with the mistakes sysops make, each run through the program: what
// standard error says names the file, record or line at fault, the cause,
// and what to do, once, and says nothing that sends the sysop elsewhere.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "testing/test_board.h"

namespace venkalo {
namespace {

namespace fs = std::filesystem;
using test::doorVisit;
using test::readFile;
using test::writeFile;

// The last case's expected text spells these numbers out ("user 65534, group 65534", "chown it to
// 65534:65534"), so a change here needs the same change there.
constexpr uid_t kBoardUser = 65534;
constexpr gid_t kBoardGroup = 65534;

// A board directory of its own under /tmp, which a run as the board's
// owner can reach.
class Board {
 public:
  // Lays out two levels: a unique folder under /tmp and the board inside it. What the tests keep
  // for themselves, such as the captured standard error, then lies beside the board and never
  // among its files.
  Board() {
    // An array and not a pointer to the literal, because mkdtemp writes the unique name over the
    // six X's in place.
    char name[] = "/tmp/venkalo-mistake-XXXXXX";
    if (::mkdtemp(name) == nullptr) std::abort();
    place_ = name;
    // mkdtemp makes the folder for its owner alone (mode 0700). Without read and search rights for
    // group and others, a run with the board owner's rights could not get through it to the board.
    fs::permissions(place_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec);
    fs::create_directory(dir());
  }
  ~Board() {
    // The overload with an error code does not throw for a file that cannot be removed; an
    // exception leaving a destructor would end the whole test program.
    std::error_code ignored;
    fs::remove_all(place_, ignored);
  }
  fs::path dir() const { return place_ / "board"; }
  void write(const std::string& name, const std::string& bytes) const { writeFile(dir() / name, bytes); }
  void append(const std::string& name, const std::string& bytes) const {
    // Reads the file whole and writes it again with the new bytes behind, so the old part keeps
    // its bytes and offsets. The --new-only cases rest on that: the offset kept for the log must
    // still point at the end of what was there before.
    write(name, readFile(dir() / name) + bytes);
  }
  // Gives the board and everything in it to the unprivileged user, as a
  // board that root runs in another user's directory.
  void giveAway() const {
    // Changes the owner only of what is on the board at the time of the call, so the files have to
    // be written first. A failed ASSERT leaves this method alone; the caller goes on, with the
    // failure recorded.
    for (const auto& entry : fs::recursive_directory_iterator(dir())) {
      // lchown changes a symbolic link itself and not the file it leads to, which may lie outside
      // the board.
      ASSERT_EQ(::lchown(entry.path().c_str(), kBoardUser, kBoardGroup), 0);
    }
    // The iterator gives what is inside the folder but not the folder itself, which therefore
    // needs a call of its own.
    ASSERT_EQ(::chown(dir().c_str(), kBoardUser, kBoardGroup), 0);
  }
  // The program's standard error for a run with `args`.
  std::string run(const std::string& args, int* status = nullptr) const {
    // Outside the board's folder, so that the run does not find a file there that no sysop would
    // have.
    fs::path err = place_ / "errors";
    // The run starts in the board's folder with no input and its report thrown away. `args` goes
    // to the shell unquoted, so "--strict -o REPORT.BBS" arrives as three words. A run that hangs
    // is ended after 20 seconds, and timeout then gives status 124.
    std::string command = "cd '" + dir().string() + "' && timeout 20 '" VENKALO_BINARY "' " + args +
                          " </dev/null >/dev/null 2>'" + err.string() + "'";
    int result = std::system(command.c_str());
    // std::system gives a wait status, not the exit status itself, so it is taken apart here. When
    // the shell did not exit normally the result is -1, which equals no status that a case asks
    // for.
    if (status != nullptr) *status = WIFEXITED(result) ? WEXITSTATUS(result) : -1;
    std::string told = readFile(err);
    fs::remove(err);
    return told;
  }

 private:
  fs::path place_;
};

// A whole VENKALO.CFG of three items, one on each line: the start date, the base path CALLER,
// relative to the board's folder, and the node count. With "2" the logs are CALLER1 and CALLER2.
std::string config(const std::string& nodes) { return "01-01-27\r\nCALLER\r\n" + nodes + "\r\n"; }

// A call that opened `door` and has not come back from it.
std::string openVisit(const std::string& date, const std::string& door) {
  return date + " (10:00) (1) A CALLER\r\n      Opened Door (" + door + ") at 10:00\r\n";
}

// An empty list gives an empty string, so a case with nothing in `told` demands that the run says
// nothing at all.
std::string linesOf(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += "venkalo: " + line + "\n";
  return text;
}

// Each row is laid on a fresh board, run once, and its standard error compared whole with the
// expected lines. A line too many, told twice or out of order fails as surely as a missing one, so
// any change to a message's wording has to be made here too.
TEST(MistakesNamedTest, EachBoardToldItsCauseAndItsMend) {
  // The rows fill these members by position. A row that needs `left` must also give `asRoot` and
  // `status`, as "false, -1" does where the status is not checked.
  struct Case {
    const char* what;
    // May itself run the program to prepare the board, as the --new-only cases do with
    // --mark-counted; what those runs tell is not compared.
    std::function<void(const Board&)> lay;
    std::string args;
    // Standard error, whole: each line names where, what happened, what to do.
    std::vector<std::string> told;
    bool asRoot = false;  // the board is another user's, the run root's
    int status = -1;      // the exit status, where it matters
    // What the run left on the board, where it matters.
    std::function<void(const Board&)> left = nullptr;
  };
  const std::string statistics = "LORD, 3 , 10 ,12-01-26,11-01-26\r\n";
  // Record 3 has an unquoted comma in its name, so the six lines hold 5 * 5 + 6 = 31 items instead
  // of 30. Read five at a time that makes six full records and one item over.
  const std::string shiftedStatistics =
      "LORD, 3 , 10 ,12-01-26,11-01-26\r\n"
      "BRE, 5 , 20 ,12-01-26,11-01-26\r\n"
      "TW2002, TRADE WARS, 74 , 300 ,01-25-27,01-01-27\r\n"
      "TRIVIA, 133 , 3409 ,02-08-27,01-01-27\r\n"
      "MAIL, 12 , 40 ,12-01-26,11-01-26\r\n"
      "ZORK, 7 , 14 ,12-01-26,11-01-26\r\n";
  const std::string shiftedCause =
      "VENKALO.DAT, record 3: the record holds 6 items on its line (line 3), where a record has 5 (name, times "
      "used, minutes used, last date, first date): a name with a comma needs double quotes; write the name as "
      "\"TW2002, TRADE WARS\"; if the statistics are saved, the file as it was is kept as VENKALO.BAK: mend it "
      "there and copy it over VENKALO.DAT";
  // Record 3 takes TW2002 to 01-25-27, so record 4 starts with the left-over 01-01-27, and each
  // later one starts one item early too. The 31st item alone begins record 7, which is the one
  // dropped.
  const std::string shiftedAfter =
      "VENKALO.DAT, records 4 to 7: read out of place because of record 3: each takes its items from where the "
      "one before left off; loaded as read, 1 of them dropped (cut short by the file's end); they load right "
      "once record 3 is mended";
  const std::string longLog = [] {
    std::string log;
    for (int i = 0; i < 300; ++i) log += doorVisit("12-02-26", "LORD");
    return log;  // 1800 lines
  }();
  const Case cases[] = {
      {"a name with a comma in VENKALO.DAT, strict",
       [&](const Board& b) {
         b.write("VENKALO.CFG", config("1"));
         b.write("VENKALO.DAT", shiftedStatistics);
         b.write("CALLER1", doorVisit("01-26-27", "LORD"));
       },
       "--strict",
       {shiftedCause, shiftedAfter,
        "VENKALO.DAT: --strict, and the run did not do its whole job (see above); nothing is saved: "
        "VENKALO.DAT is left as it was"}},
      {"a name with a comma in VENKALO.DAT, a plain run",
       [&](const Board& b) {
         // The same board as in the case before, without --strict: the two causes are told alike,
         // and the line about nothing being saved must not appear.
         b.write("VENKALO.CFG", config("1"));
         b.write("VENKALO.DAT", shiftedStatistics);
         b.write("CALLER1", doorVisit("01-26-27", "LORD"));
       },
       "", {shiftedCause, shiftedAfter}},
      {"a record with an item missing",
       [](const Board& b) {
         b.write("VENKALO.CFG", config("1"));
         // 5 + 4 + 5 = 14 items. Record 2 fills its fifth place with MAIL from the next line,
         // which leaves record 3 four items, and the file ends before its fifth.
         b.write("VENKALO.DAT", "LORD, 3 , 10 ,12-01-26,11-01-26\r\nBRE, 5 , 20 ,12-01-26\r\nMAIL, 12 , 40 ,12-01-26,11-01-26\r\n");
         // The log is newer than the statistics, as after the board's day.
         b.write("CALLER1", doorVisit("01-26-27", "LORD"));
       },
       "",
       {"VENKALO.DAT, record 2: the record holds 4 items on its line (line 2), where a record has 5 (name, times "
        "used, minutes used, last date, first date): an item is missing, or a line end splits the record; write "
        "the record's five items on its one line; if the statistics are saved, the file as it was is kept as "
        "VENKALO.BAK: mend it there and copy it over VENKALO.DAT",
        "VENKALO.DAT, record 3: read out of place because of record 2: each takes its items from where the one "
        "before left off; loaded as read, 1 of them dropped (cut short by the file's end); they load right once "
        "record 2 is mended"}},
      {"VENKALO.CFG without its date line",
       [](const Board& b) {
         // Only two items: the path stands in the date's place and the 3 in the path's. The
         // message has to name the missing line, not complain of a bad date or of a log called 3.
         b.write("VENKALO.CFG", "C:\\PCB\\MAIN\\CALLER\r\n3\r\n");
       },
       "",
       {"VENKALO.CFG, item 1: the start date's line is missing: item 1, the start date's place, holds the path "
        "'C:\\PCB\\MAIN\\CALLER', and item 2 the number '3'; each item is read one place early and no caller log "
        "is read; write the date the statistics start from on a first line of its own, as 01-01-27"}},
      {"a comma in the base path",
       [](const Board& b) {
         // The unquoted comma makes four items of three lines: the date, 'C:\PCB Boards',
         // 'Inc\CALLER' and 2. The node count is taken from the third, so the 2 is never reached
         // as the count.
         b.write("VENKALO.CFG", "01-01-27\r\nC:\\PCB Boards, Inc\\CALLER\r\n2\r\n");
       },
       "",
       {"VENKALO.CFG, item 2: the caller-log base path 'C:\\PCB Boards' is cut short by a comma: the rest of it, "
        "'Inc\\CALLER', stands in the node count's place; no caller log is read; write the path between double "
        "quotes, as \"C:\\PCB Boards, Inc\\CALLER\""}},
      {"a comma in a base path with no folder before it",
       [](const Board& b) {
         // Here the first half of the path has neither a drive nor a backslash to show that it is
         // a path. It must still be told as a cut path, and not as a mistake in the whole date
         // before it.
         b.write("VENKALO.CFG", "01-01-27\r\nPCB Boards, Inc\\CALLER\r\n2\r\n");
       },
       "",
       {"VENKALO.CFG, item 2: the caller-log base path 'PCB Boards' is cut short by a comma: the rest of it, "
        "'Inc\\CALLER', stands in the node count's place; no caller log is read; write the path between double "
        "quotes, as \"PCB Boards, Inc\\CALLER\""}},
      {"VENKALO.CFG saved as UTF-16",
       [&](const Board& b) {
         std::string wide = "\xFF\xFE";
         // The braces make a string of exactly two bytes, the character and a zero byte, which is
         // how UTF-16 with the low byte first holds an ASCII character.
         for (char c : config("1")) wide += std::string{c, '\0'};
         b.write("VENKALO.CFG", wide);
         // Statistics from before, so that the check after the run can tell a file left alone from
         // one written anew.
         b.write("VENKALO.DAT", statistics);
         b.write("CALLER1", doorVisit("01-26-27", "LORD"));
       },
       "--strict -o REPORT.BBS",
       {"VENKALO.CFG: saved as UTF-16 (\"Unicode\"): it starts with the byte-order mark FF FE, and its items "
        "cannot be read as written: none is taken, and no caller log is read; save it again as ANSI or UTF-8 (in "
        "Notepad: File, Save As, Encoding)",
        "VENKALO.DAT: --strict, and the run did not do its whole job (see above); nothing is saved: VENKALO.DAT "
        "is left as it was",
        "REPORT.BBS: not replaced by this run's report (nothing was saved); the bulletin is left as it was"},
       false, 1,
       [&](const Board& b) {
         EXPECT_EQ(readFile(b.dir() / "VENKALO.DAT"), statistics);
         // No bulletin was on the board, so a run that saves nothing must not create one through
         // -o either.
         EXPECT_FALSE(fs::exists(b.dir() / "REPORT.BBS"));
       }},
      {"a folder name saved in a Windows code page",
       [](const Board& b) {
         fs::create_directory(b.dir() / "\xC3\x89lan");
         b.write("\xC3\x89lan/CALLER1", doorVisit("01-26-27", "LORD"));
         // The folder's name on disk starts with the two bytes C3 89, the configuration's with the
         // single byte C9. C9 followed by a plain letter is not valid UTF-8, so the log is not
         // found and the message can point at the encoding.
         b.write("VENKALO.CFG", "01-01-27\r\n\xC9lan\\CALLER\r\n1\r\n");
       },
       "",
       {"\\xC9lan/CALLER1: the configured caller log is not found, resolved in the run's directory (its path "
        "holds bytes that are not UTF-8, as a file saved in a Windows or DOS code page has them, and this "
        "system's file names are UTF-8); no visit is counted; the report shows the statistics as loaded; save "
        "VENKALO.CFG as UTF-8"}},
      // The board's own CP437 name, found: right as it stands.
      {"a DOS board's folder named in CP437",
       [](const Board& b) {
         fs::create_directory(b.dir() / "\x90lan");
         b.write("\x90lan/CALLER1", doorVisit("01-26-27", "LORD"));
         // The byte 90 is not valid UTF-8 either, but the folder bears the very same byte and the
         // log is found. Together with the case before, this holds the advice on encoding back to
         // logs that are missing.
         b.write("VENKALO.CFG", "01-01-27\r\n\x90lan\\CALLER\r\n1\r\n");
       },
       "", {}},
      {"a folder named in Cyrillic, not found",
       [](const Board& b) {
         // These bytes are valid UTF-8 and the folder does not exist, so the advice must be to
         // check the folder and the base path, with no word about encoding.
         b.write("VENKALO.CFG", "01-01-27\r\n\xD0\x94\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB0\\CALLER\r\n1\r\n");
       },
       "",
       {"\xD0\x94\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB0/CALLER1: the configured caller log is not found, resolved in "
        "the run's directory; no visit is counted; the report shows the statistics as loaded; check that the "
        "folder '\xD0\x94\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB0' holds the caller logs and that the base path in "
        "VENKALO.CFG (item 2) names them"}},
      {"a drive letter and no --drive",
       [](const Board& b) { b.write("VENKALO.CFG", "01-01-27\r\nC:\\PCB\\CALLER\r\n1\r\n"); },
       "",
       {"/PCB/CALLER1: the configured caller log is not found, resolved with C: dropped: no drive mapping for "
        "C:, which --drive C:=DIR gives; no visit is counted; the report shows the statistics as loaded"}},
      {"a 0x1A in the new part of a kept log",
       [&](const Board& b) {
         b.write("VENKALO.CFG", config("1"));
         b.write("CALLER1", longLog);
         // Keeps the log's present end in VENKALO.POS without counting its visits, so that the run
         // under test reads only what is appended next. Without this run the 300 old visits would
         // be new to it as well.
         b.run("--mark-counted");
         b.append("CALLER1", doorVisit("01-26-27", "BRE") + "x\x1A" + "y\r\n" + doorVisit("01-26-27", "BRE"));
       },
       "--new-only",
       {"CALLER1, line 1807: node 1: the scan stopped early at a 0x1A byte (a DOS end of file) with more of "
        "the log behind it; the visits before byte " + std::to_string(longLog.size() + 227) +
            " are counted; the rest of the call it is in, up to byte " + std::to_string(longLog.size() + 457) +
            " (the end of the next cut line), is never counted, and the next run counts on from the call after "
            "it"}},
      // The count's detail names the offset the run keeps for the log.
      {"a 0x1A in the new part of a kept log, with details",
       [&](const Board& b) {
         b.write("VENKALO.CFG", config("1"));
         b.write("CALLER1", longLog);
         b.run("--mark-counted");
         // The same bytes as in the case before. The details count 7 lines, the six of the first
         // visit and the one cut at the 0x1A, and only 1 visit.
         b.append("CALLER1", doorVisit("01-26-27", "BRE") + "x\x1A" + "y\r\n" + doorVisit("01-26-27", "BRE"));
       },
       "--new-only -v",
       {"VENKALO.DAT: not found; the statistics start empty",
        "CALLER1, line 1807: node 1: the scan stopped early at a 0x1A byte (a DOS end of file) with more of "
        "the log behind it; the visits before byte " + std::to_string(longLog.size() + 227) +
            " are counted; the rest of the call it is in, up to byte " + std::to_string(longLog.size() + 457) +
            " (the end of the next cut line), is never counted, and the next run counts on from the call after "
            "it",
        "CALLER1: node 1: counted from byte " + std::to_string(longLog.size()) + " to the stop at byte " +
            std::to_string(longLog.size() + 227) + ", the rest of that call passed over to byte " +
            std::to_string(longLog.size() + 457) + ", the end of the next cut line; what follows waits for "
            "the next run",
        "CALLER1: node 1: 7 lines read, 1 visit recorded, 7 minutes; read up to where the scan stopped",
        "VENKALO.DAT: 1 record saved; the new file is in place"},
       false, 0,
       [&](const Board& b) {
         std::string kept = readFile(b.dir() / "VENKALO.POS");
         // The kept offset is the end of the part passed over (457), not the stop (227), else the
         // next run would meet the 0x1A again. The blank behind the number keeps a longer number
         // with the same first digits from matching.
         EXPECT_NE(kept.find("node 1 offset " + std::to_string(longLog.size() + 457) + " "), std::string::npos)
             << kept;
       }},
      {"an opening line without its \")\" in the new part of a kept log",
       [&](const Board& b) {
         b.write("VENKALO.CFG", config("1"));
         b.write("CALLER1", longLog);
         b.run("--mark-counted");
         // The broken line begins right after the first visit, so the stop is at that line's
         // start, 226 bytes into the new part; the line has 36 bytes, which puts the end at 226 +
         // 36 + 226 = 488. The expected text works both out from the strings' sizes.
         b.append("CALLER1", doorVisit("01-26-27", "BRE") + "      Opened Door (BROKEN at 10:00\r\n" +
                                 doorVisit("01-26-27", "BRE"));
       },
       "--new-only",
       {"CALLER1, line 1807: node 1: the scan stopped early at an opening line without \")\"; the visits before "
        "byte " + std::to_string(longLog.size() + doorVisit("01-26-27", "BRE").size()) +
            " are counted; the rest of the call it is in, up to byte " +
            std::to_string(longLog.size() + 2 * doorVisit("01-26-27", "BRE").size() +
                           std::string("      Opened Door (BROKEN at 10:00\r\n").size()) +
            " (the end of the next cut line), is never counted, and the next run counts on from the call after "
            "it"}},
      {"visits the rules leave uncounted, in a plain run",
       [](const Board& b) {
         b.write("VENKALO.CFG", config("2"));
         // One visit for each way of being left: TW is followed by another opening in the same
         // log, and BRE is still open when this log ends.
         b.write("CALLER1", doorVisit("01-26-27", "LORD") + openVisit("01-26-27", "TW") +
                                openVisit("01-26-27", "BRE"));
         b.write("CALLER2", "      Opened Door (MAIL) at 10:00\r\n      Back from DOS at 10:07\r\n" +
                                doorVisit("01-26-27", "ZORK") + openVisit("01-26-27", "TRIVIA"));
       },
       "",
       {"the caller logs: 3 door visits are left uncounted by the counting rules: 1 still open when the last "
        "node's log ended ('TRIVIA', opened on node 2's log, line 10), 1 left open by one node's log when the next began with a door opened "
        "('BRE'), 1 whose log opened a door again before the visit ended ('TW'); a caller was in a door while "
        "the logs were read or rotated: run while no caller is in a door, or keep the logs and run with "
        "--new-only, which counts such a visit once it ends; the README's \"Visits left uncounted\" says why "
        "each is left"}},
      {"a visit left open by an earlier node's log, the later logs without an opening",
       [](const Board& b) {
         b.write("VENKALO.CFG", config("3"));
         b.write("CALLER1", doorVisit("01-26-27", "MAIL") + openVisit("01-26-27", "LORD"));
         // A log with a caller but no opening must not end or replace LORD's visit, which is
         // therefore still told as opened on node 1's log. Node 3 has no log here, and that is not
         // told.
         b.write("CALLER2", "01-26-27 (11:00) (2) B CALLER\r\n      Minutes Used: 3\r\n");
       },
       "",
       {"the caller logs: 1 door visit is left uncounted by the counting rules: 1 still open when the last "
        "node's log ended ('LORD', opened on node 1's log, line 8); a caller was in a door while the logs were "
        "read or rotated: run while no caller is in a door, or keep the logs and run with --new-only, which "
        "counts such a visit once it ends; the README's \"Visits left uncounted\" says why each is left"}},
      {"a door opened again in one log, and nothing open at the end",
       [](const Board& b) {
         b.write("VENKALO.CFG", config("1"));
         // LORD's opening puts an end to TW's visit, and LORD itself is closed. With nothing open
         // at the end, the advice to run while no caller is in a door would mislead, so the
         // message says there is nothing to mend.
         b.write("CALLER1", openVisit("01-26-27", "TW") + doorVisit("01-26-27", "LORD"));
       },
       "",
       {"the caller logs: 1 door visit is left uncounted by the counting rules: 1 whose log opened a door "
        "again before the visit ended ('TW'); nothing to mend: the log shows no return from that door; the "
        "README's \"Visits left uncounted\" says why each is left"}},
      {"VENKALO.DAT a link through a file",
       [](const Board& b) {
         b.write("VENKALO.CFG", config("1"));
         b.write("CALLER1", doorVisit("01-26-27", "LORD"));
         // The link's target is relative to the board's folder and passes through CALLER1 as if it
         // were a folder. That makes both opening and saving VENKALO.DAT fail, for root as for
         // others.
         fs::create_symlink("CALLER1/stats.dat", b.dir() / "VENKALO.DAT");
         b.write("REPORT.BBS", "the bulletin before");
       },
       "-o REPORT.BBS",
       {"VENKALO.DAT: the file cannot be opened (Path not found): its name leads through a link to "
        "'CALLER1/stats.dat', and 'CALLER1' is a file, not a folder; the statistics start empty; make "
        "VENKALO.DAT a file, or a link to one in a folder",
        "VENKALO.DAT: the statistics cannot be saved (Path not found); no VENKALO.DAT is written; this run's "
        "visits are not saved",
        "REPORT.BBS: not replaced by this run's report (nothing was saved); the bulletin is left as it was"},
       false, -1,
       [](const Board& b) { EXPECT_EQ(readFile(b.dir() / "REPORT.BBS"), "the bulletin before"); }},
      {"VENKALO.POS left by a run as root",
       [](const Board& b) {
         b.write("VENKALO.CFG", config("1"));
         b.write("CALLER1", doorVisit("01-26-27", "LORD"));
         // Before the --mark-counted run, so that root already runs it on another user's board.
         b.giveAway();
         b.run("--mark-counted");
         b.append("CALLER1", doorVisit("01-27-27", "BRE"));
         // Sets the owner outright, so the case does not depend on whom the run before gave the
         // file to. Along with the mode 0600 set next, it leaves the board's owner no way to read
         // it.
         ASSERT_EQ(::chown((b.dir() / "VENKALO.POS").c_str(), 0, 0), 0);
         fs::permissions(b.dir() / "VENKALO.POS", fs::perms::owner_read | fs::perms::owner_write);
       },
       "--new-only",
       {"VENKALO.POS: owned by user 0, group 0, which the board's owner (user 65534, group 65534) cannot read "
        "(left by an earlier run as root?); chown it to 65534:65534, so that a run as the owner can read it",
        "VENKALO.POS: cannot be read (Path/File access error: permission denied), and what is counted depends "
        "on it; no log is counted and nothing is saved; the report shows the statistics as they stand"},
       true},
  };
  std::string skipped;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Only root can give files to another user. The row is noted and passed over, because
    // GTEST_SKIP at this point would leave the test and the rows after it.
    if (c.asRoot && ::geteuid() != 0) {
      skipped += std::string(skipped.empty() ? "" : ", ") + "'" + c.what + "'";
      continue;
    }
    // Made anew for each row and removed at the end of its turn, so no VENKALO.DAT, VENKALO.BAK or
    // VENKALO.POS is carried from one row to the next.
    Board board;
    c.lay(board);
    int status = -1;
    std::string err = board.run(c.args, &status);
    EXPECT_EQ(err, linesOf(c.told));
    if (c.status >= 0) EXPECT_EQ(status, c.status);
    if (c.left) c.left(board);
  }
  // After the loop, so that each row that can run has been checked by then; the message names the
  // rows that were not.
  if (!skipped.empty()) GTEST_SKIP() << "only a run as root takes another user's board: " << skipped;
}

}  // namespace
}  // namespace venkalo
