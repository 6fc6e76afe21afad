/*
 * Checks parseOptions on tables of argument lists, good ones by the options they yield and bad
 * ones by the exact error text, and looks for the option names in the help text. Parsing opens no
 * file, so the names in the tables need not exist.
 */
#include "view/view_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace venkalo::view {
namespace {

TEST(ViewOptions, GoodCommandLines) {
  struct Case {
    std::vector<std::string> args;
    OutputForm form;
    std::string path;
    bool help;
    // Defaulted so that rows without --version can leave it out.
    bool version = false;
  };
  // Options may follow the file. After "--" an argument is a path whatever it looks like: in
  // --html -- --plain the form stays kHtml and the path is "--plain".
  const Case cases[] = {
      {{}, OutputForm::kAnsi, "", false},
      {{"REPORT.BBS"}, OutputForm::kAnsi, "REPORT.BBS", false},
      {{"--cp437", "r"}, OutputForm::kAnsiCp437, "r", false},
      {{"r", "--html"}, OutputForm::kHtml, "r", false},
      {{"--plain", "-"}, OutputForm::kPlain, "-", false},
      {{"--ansi", "--ansi"}, OutputForm::kAnsi, "", false},
      {{"--help"}, OutputForm::kAnsi, "", true},
      {{"-h", "--html"}, OutputForm::kHtml, "", true},
      {{"--version"}, OutputForm::kAnsi, "", false, true},
      {{"r", "--version", "--plain"}, OutputForm::kPlain, "r", false, true},
      {{"--html", "--", "--plain"}, OutputForm::kHtml, "--plain", false},
      {{"--", "-"}, OutputForm::kAnsi, "-", false},
  };
  for (const Case& c : cases) {
    ParsedOptions parsed = parseOptions(c.args);
    // Adds the arguments to the failures below, which would otherwise not tell which row failed.
    SCOPED_TRACE(testing::PrintToString(c.args));
    EXPECT_EQ(parsed.error, "");
    EXPECT_EQ(parsed.options.form, c.form);
    EXPECT_EQ(parsed.options.path, c.path);
    EXPECT_EQ(parsed.options.help, c.help);
    EXPECT_EQ(parsed.options.version, c.version);
  }
}

TEST(ViewOptions, BadCommandLines) {
  struct Case {
    std::vector<std::string> args;
    std::string error;
  };
  // A file seen before "--" still counts after it, so the last row fails just as the one above
  // does.
  const Case cases[] = {
      {{"--colour"}, "unknown option '--colour'"},
      {{"-x", "r"}, "unknown option '-x'"},
      {{"--help", "--html=x"}, "unknown option '--html=x'"},
      {{"--html", "--plain"}, "choose one of --ansi, --cp437, --html and --plain"},
      {{"--ansi", "r", "--cp437"}, "choose one of --ansi, --cp437, --html and --plain"},
      {{"a", "b"}, "only one file at a time ('b' is one too many)"},
      {{"a", "--", "b"}, "only one file at a time ('b' is one too many)"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parseOptions(c.args).error, c.error) << testing::PrintToString(c.args);
  }
}

TEST(ViewOptions, HelpNamesEveryForm) {
  std::string help = helpText();
  // This list is kept by hand: a new option has to be added here to be checked.
  for (const char* option : {"--ansi", "--cp437", "--html", "--plain", "--help", "--version"}) {
    EXPECT_NE(help.find(option), std::string::npos) << option;
  }
}

}  // namespace
}  // namespace venkalo::view
