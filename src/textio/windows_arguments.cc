/*
 * Rebuilds the argument list in order, in one pass: an argument passes through, becomes --help, or
 * is cut at its first double quote, with the text after the cut split by wordsOf. Each cut also
 * adds one line to mended; the /? change adds none.
 */
#include "textio/windows_arguments.h"

#include <utility>

namespace venkalo {
namespace {

// The words of `text` between blanks and tabs, its double quotes dropped
// (they only opened and closed quoting there).
std::vector<std::string> wordsOf(const std::string& text) {
  std::vector<std::string> words;
  std::string word;
  for (char c : text) {
    if (c == ' ' || c == '\t') {
      // The exchange leaves word empty, so a run of blanks adds no empty words.
      if (!word.empty()) words.push_back(std::exchange(word, {}));
    } else if (c != '"') {
      word += c;
    }
  }
  if (!word.empty()) words.push_back(word);
  return words;
}

}  // namespace

WindowsArguments windowsArguments(std::vector<std::string> args) {
  WindowsArguments result;
  for (std::string& arg : args) {
    if (arg == "/?") {
      result.args.push_back("--help");
      continue;
    }
    std::size_t quote = arg.find('"');
    if (quote == std::string::npos) {
      result.args.push_back(std::move(arg));
      continue;
    }
    std::string folder = arg.substr(0, quote) + "\\";
    std::vector<std::string> after = wordsOf(arg.substr(quote + 1));
    result.mended.push_back("the argument '" + arg + "' holds a double quote, which a backslash before a closing "
                            "quote makes; taken as '" + folder + "'" +
                            (after.empty() ? std::string() : " and " + std::to_string(after.size()) +
                                                                 (after.size() == 1 ? " argument" : " arguments") +
                                                                 " after it"));
    // The message above has already copied folder, so it can be moved from only now.
    result.args.push_back(std::move(folder));
    for (std::string& word : after) result.args.push_back(std::move(word));
  }
  return result;
}

}  // namespace venkalo
