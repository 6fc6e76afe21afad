/*
 * Runs windowsArguments over a table of arguments already split and compares both result lists, so
 * no Windows command line is needed.
 */
#include "textio/windows_arguments.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace venkalo {
namespace {

using Words = std::vector<std::string>;

TEST(WindowsArgumentsTest, MendsWhatTheCommandLineSplitWrong) {
  struct Case {
    const char* what;
    Words given;  // as the C runtime splits the command line
    Words args;
    // Compared word for word, so new wording in windowsArguments must be repeated here; empty when
    // nothing is cut, even for /?.
    Words mended;
  };
  // The bytes \xC3\x89 are one UTF-8 letter; lan can follow directly because l is no hexadecimal
  // digit and so ends the escape.
  const Case cases[] = {
      {"plain arguments stand", {"-C", "C:\\PCB", "--strict"}, {"-C", "C:\\PCB", "--strict"}, {}},
      {"/? alone is the help", {"/?"}, {"--help"}, {}},
      {"/? inside an argument is not", {"-C", "/?x"}, {"-C", "/?x"}, {}},
      // venkalo -C "C:\PCB Boards\Elan\"
      {"a backslash before the closing quote, last on the line",
       {"-C", "C:\\PCB Boards\\\xC3\x89lan\""},
       {"-C", "C:\\PCB Boards\\\xC3\x89lan\\"},
       {"the argument 'C:\\PCB Boards\\\xC3\x89lan\"' holds a double quote, which a backslash before a closing "
        "quote makes; taken as 'C:\\PCB Boards\\\xC3\x89lan\\'"}},
      // venkalo -C "C:\PCB Boards\" --strict -v
      {"... with arguments after it, run on into it",
       {"-C", "C:\\PCB Boards\" --strict -v"},
       {"-C", "C:\\PCB Boards\\", "--strict", "-v"},
       {"the argument 'C:\\PCB Boards\" --strict -v' holds a double quote, which a backslash before a closing "
        "quote makes; taken as 'C:\\PCB Boards\\' and 2 arguments after it"}},
  };
  for (const Case& c : cases) {
    // Names the case in a failure, since all cases share the two checks below.
    SCOPED_TRACE(c.what);
    WindowsArguments read = windowsArguments(c.given);
    EXPECT_EQ(read.args, c.args);
    EXPECT_EQ(read.mended, c.mended);
  }
}

}  // namespace
}  // namespace venkalo
