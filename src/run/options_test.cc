/*
 * Runs command lines through parseOptions and compares what comes out as text. In the table test,
 * parse hands over the words of a case, summary flattens the resulting Options into one short
 * string, and that string must equal the expected one. A refused command line goes the same way,
 * as its error message, so one table covers both outcomes. The two later tests check the line
 * usageLine builds around such an error.
 */
#include "run/options.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace venkalo {
namespace {

// Takes the words by value, so the table's const rows stay as written whatever parseOptions does
// with its argument.
Options parse(std::vector<std::string_view> args) { return parseOptions(args); }

// What a command line sets, as one comparable line.
std::string summary(const Options& o) {
  // An error hides the rest: the case with a bad drive followed by -n expects the message alone
  // and says nothing of the flag.
  if (!o.error.empty()) return "error: " + o.error;
  std::string s;
  // Letters come out in this fixed order, not the order typed, and once however often the flag was
  // given: -vn followed by -n gives "nv". Moving a line here changes the strings the table must
  // expect.
  if (o.dryRun) s += "n";
  if (o.verbose) s += "v";
  if (o.strict) s += "s";
  if (o.help) s += "h";
  if (o.version) s += "V";
  if (o.newOnly) s += "N";
  if (o.markCounted) s += "M";
  if (o.recountLast) s += "R";
  // An empty list gives no brackets, so "M" means the option came without nodes. The list is
  // printed in its stored order, without sorting, which lets the table check that parsing sorts
  // and drops duplicates: 7,7,6-7 must give M[6,7].
  auto nodes = [](const std::vector<int16_t>& list) {
    std::string text;
    for (int16_t node : list) text += (text.empty() ? "" : ",") + std::to_string(node);
    return text.empty() ? std::string() : "[" + text + "]";
  };
  if (o.markCounted) s += nodes(o.markCountedNodes);
  if (o.countFromStart) s += "F" + nodes(o.countFromStartNodes);
  // Tests whether a value is present, not whether it is empty, so an empty directory given after
  // "=" still shows, as C[], and differs from no directory at all.
  if (o.output) s += "O[" + *o.output + "]";
  if (o.directory) s += "C[" + *o.directory + "]";
  // Each entry has its own brackets with its spaces kept, so the table sees the order of the
  // drives and that " E: = e " is stored untrimmed.
  for (const std::string& d : o.drives) s += "D[" + d + "]";
  return s;
}

TEST(OptionsTest, CommandLines) {
  struct Case {
    // The views point into string literals, which last for the whole program; a view of a
    // temporary string would dangle by the time the loop reads it.
    std::vector<std::string_view> args;
    std::string summary;
  };
  const Case cases[] = {
      {{}, ""},
      {{"--dry-run"}, "n"},
      {{"-n"}, "n"},
      {{"--verbose", "--strict"}, "vs"},
      {{"-nv"}, "nv"},
      {{"-vn", "-n"}, "nv"},
      {{"--help"}, "h"},
      {{"--version"}, "V"},
      {{"--directory", "a b"}, "C[a b]"},
      {{"--directory=/x"}, "C[/x]"},
      {{"--directory="}, "C[]"},
      {{"-C", "DIR"}, "C[DIR]"},
      {{"-CDIR"}, "C[DIR]"},
      {{"-nvCDIR"}, "nvC[DIR]"},
      {{"-nC", "-v"}, "nC[-v]"},
      {{"-C", "a", "-C", "b"}, "C[b]"},
      {{"--dir", "d"}, "C[d]"},
      {{"--dry"}, "n"},
      {{"--drive", "C:=/srv/c", "--drive=d:=dos d", "--dri= E: = e "}, "D[C:=/srv/c]D[d:=dos d]D[ E: = e ]"},
      // A malformed drive entry is the command line's error: a board's path
      // on an unmapped drive could lead to another board's files.
      {{"--drive", "C=C:\\DOSBOX\\C"}, "error: option '--drive' takes X:=DIR, not 'C=C:\\DOSBOX\\C'"},
      {{"--drive=C:", "--bogus"}, "error: unknown option '--bogus'"},
      {{"--drive=C:=", "-n"}, "error: option '--drive' takes X:=DIR, not 'C:='"},
      {{"--drive"}, "error: option '--drive' needs an argument"},
      {{"--dr", "x"}, "error: ambiguous option '--dr'"},
      {{"--str", "--verb"}, "vs"},
      {{"-n", "--"}, "n"},
      // Errors: unknown, ambiguous, missing or unwanted arguments, operands.
      {{"--bogus"}, "error: unknown option '--bogus'"},
      {{"-x"}, "error: unknown option '-x'"},
      {{"-nx"}, "error: unknown option '-x'"},
      {{"--ver"}, "error: ambiguous option '--ver'"},
      {{"--v"}, "error: ambiguous option '--v'"},
      {{"-C"}, "error: option '-C' needs an argument"},
      {{"-nC"}, "error: option '-C' needs an argument"},
      {{"--directory"}, "error: option '--directory' needs an argument"},
      {{"--strict=yes"}, "error: option '--strict' takes no argument"},
      {{"--help=1"}, "error: option '--help' takes no argument"},
      {{"board"}, "error: unexpected operand 'board'"},
      {{"-"}, "error: unexpected operand '-'"},
      {{"-n", "--", "-v"}, "error: unexpected operand '-v'"},
      {{"--", "--"}, "error: unexpected operand '--'"},
      // The count-once options are taken only by their whole names, so
      // that "--n" is never one typed for "-n".
      {{"--new-only"}, "N"},
      {{"--mark-counted", "-n"}, "nM"},
      {{"--n"}, "error: unknown option '--n'"},
      {{"--new"}, "error: unknown option '--new'"},
      {{"--mark"}, "error: unknown option '--mark'"},
      {{"--new-only", "--mark-counted"},
       "error: '--new-only' and '--mark-counted' exclude each other"},
      {{"--new-only", "--recount-last"}, "NR"},
      {{"--recount-last", "--new-only"}, "NR"},
      {{"--recount-last"}, "error: '--recount-last' is only taken with '--new-only'"},
      {{"--mark-counted", "--recount-last"},
       "error: '--recount-last' is only taken with '--new-only'"},
      {{"--new-only", "--recount"}, "error: unknown option '--recount'"},
      // Node lists follow "=" only: a next word is an operand.
      {{"--mark-counted=2,5-7,3"}, "M[2,3,5,6,7]"},
      {{"--mark-counted=7,7,6-7"}, "M[6,7]"},
      {{"--mark-counted", "2"}, "error: unexpected operand '2'"},
      {{"--mark-counted="}, "error: option '--mark-counted' takes a list of nodes after '=', not an empty one"},
      {{"--mark-counted=0"}, "error: option '--mark-counted' takes a list of nodes such as 2,5-7, not '0'"},
      {{"--mark-counted=32768"}, "error: option '--mark-counted' takes a list of nodes such as 2,5-7, not '32768'"},
      {{"--mark-counted=32767"}, "M[32767]"},
      {{"--mark-counted=3-1"}, "error: option '--mark-counted' takes a list of nodes such as 2,5-7, not '3-1'"},
      {{"--mark-counted=1,"}, "error: option '--mark-counted' takes a list of nodes such as 2,5-7, not '1,'"},
      {{"--mark-counted=a"}, "error: option '--mark-counted' takes a list of nodes such as 2,5-7, not 'a'"},
      {{"--mark-counted=1-2-3"}, "error: option '--mark-counted' takes a list of nodes such as 2,5-7, not '1-2-3'"},
      {{"--new-only", "--count-from-start"}, "NF"},
      {{"--new-only", "--count-from-start=4"}, "NF[4]"},
      {{"--count-from-start", "--new-only"}, "NF"},
      {{"--count-from-start"}, "error: '--count-from-start' is only taken with '--new-only'"},
      {{"--new-only", "--count-from-start", "--recount-last"},
       "error: '--count-from-start' and '--recount-last' exclude each other"},
      {{"--new-only", "--count"}, "error: unknown option '--count'"},
      {{"-o", "GEN/BLT5"}, "O[GEN/BLT5]"},
      {{"-nvoBLT"}, "nvO[BLT]"},
      {{"--output=a b"}, "O[a b]"},
      {{"--out", "x"}, "O[x]"},
      {{"-o", ""}, "error: option '--output' needs a file name"},
      {{"-o"}, "error: option '-o' needs an argument"},
      {{"--help", "x"}, "error: unexpected operand 'x'"},
      // The first error is the one shown.
      {{"-q", "--bogus"}, "error: unknown option '-q'"},
  };
  for (const Case& c : cases) {
    std::string line;
    for (std::string_view a : c.args) line += std::string(a) + " ";
    // EXPECT lets the loop go on after a mismatch, so one run reports every failing row, each with
    // its words.
    EXPECT_EQ(summary(parse(c.args)), c.summary) << line;
  }
}

TEST(OptionsTest, UsageIsOneLine) {
  std::string line = usageLine("unknown option '-x'");
  // With position 0, rfind can match only at the start, so this is a prefix test: the result is 0
  // or npos.
  EXPECT_EQ(line.rfind("venkalo: unknown option '-x' (usage: venkalo ", 0), 0u) << line;
  // The first newline being the last character proves there is exactly one. An empty line would
  // make both sides npos, but the prefix test has then failed already.
  EXPECT_EQ(line.find('\n'), line.size() - 1);
}

// An argument's bytes reach the terminal escaped, as in every diagnostic.
TEST(OptionsTest, UsageEscapesTheArgument) {
  // The leading dashes make this an unknown long option, so its raw bytes reach the error text.
  // The bytes 1B, 07 and FF must each come out as a backslash, an x and two uppercase hex digits.
  std::vector<std::string_view> args = {"--\x1b[2J\a\xff"};
  std::string line = usageLine(parseOptions(args).error);
  EXPECT_EQ(line.rfind("venkalo: unknown option '--\\x1B[2J\\x07\\xFF' (usage: ", 0), 0u) << line;
  // The prefix test stops at "usage: "; this one covers the whole line.
  EXPECT_EQ(line.find('\x1b'), std::string::npos);
  EXPECT_EQ(line.find('\n'), line.size() - 1);
}

}  // namespace
}  // namespace venkalo
