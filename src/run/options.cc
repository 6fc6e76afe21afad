/*
 * Turns the words after the program name into an Options value and builds the usage, help and
 * version texts. A Parser walks the words once, finds each option's entry in the static table
 * kOptions by letter or by name, and calls its setter, which writes into the Options being filled.
 * The `error` string doubles as the stop signal: the walk ends at the first error, and the checks
 * between options, made after the walk, keep an error already set. Node lists are read inside the
 * setters, while drive entries are stored raw and checked after the walk.
 */
#include "run/options.h"

#include <algorithm>
#include <string>
#include <vector>

#include "program_version.h"
#include "textio/diagnostics.h"
#include "textio/dos_path.h"
#include "textio/system_line_ends.h"

namespace venkalo {
namespace {

// One option: its long name, its short letter (0: long form only), and
// whether it has an argument. `set` stores it; the argument is empty for
// an option without one.
struct OptionEntry {
  std::string_view name;
  char letter;
  bool hasArgument;
  void (*set)(Options& options, std::string_view argument);
  bool wholeNameOnly = false;  // never matched by a prefix of its name
  // The argument may be left out; given, it follows "=" ("--name=ARG").
  bool optionalArgument = false;
};

// A list of nodes: numbers from 1 to 32767 and ranges ("2,5-7"), in any
// order; an empty list is an error, as any other word is.
bool readNodeList(std::string_view text, std::vector<int16_t>& nodes) {
  // Five digits at most keep `value` at 99999 or below, which a long holds. Leading zeros count as
  // digits: 00007 reads as 7, 000007 is refused.
  auto number = [](std::string_view digits, int16_t& node) {
    if (digits.empty() || digits.size() > 5) return false;
    long value = 0;
    for (char c : digits) {
      if (c < '0' || c > '9') return false;
      value = value * 10 + (c - '0');
    }
    if (value < 1 || value > 32767) return false;
    node = static_cast<int16_t>(value);
    return true;
  };
  if (text.empty()) return false;
  while (true) {
    std::size_t comma = std::min(text.find(','), text.size());
    std::string_view item = text.substr(0, comma);
    std::size_t dash = item.find('-');
    int16_t first = 0;
    int16_t last = 0;
    if (!number(item.substr(0, dash), first)) return false;
    // An item without a dash is a range of one: substr(0, npos) gave the whole item to the first
    // call, and `last` follows `first`.
    last = first;
    // What follows the first dash has to be digits to the item's end, so "5-" fails on the empty
    // part and "5-7-9" on the second dash.
    if (dash != std::string_view::npos && !number(item.substr(dash + 1), last)) return false;
    if (last < first) return false;
    // An int counts here because `last` may be 32767: an int16_t could not step past it, and the
    // loop would not end.
    for (int node = first; node <= last; ++node) nodes.push_back(static_cast<int16_t>(node));
    if (comma == text.size()) break;
    // A comma at the end leaves an empty text, whose empty item the next round refuses: "2," is an
    // error.
    text.remove_prefix(comma + 1);
  }
  // unique drops equal neighbours only, hence the sort first: "5-7,2,6" gives 5 6 7 2 6, then 2 5
  // 6 6 7, then 2 5 6 7.
  std::sort(nodes.begin(), nodes.end());
  nodes.erase(std::unique(nodes.begin(), nodes.end()), nodes.end());
  return true;
}

// The node list of `option` into `nodes`, or the error for the usage line.
void setNodes(Options& o, std::string_view option, std::string_view argument,
              std::vector<int16_t>& nodes) {
  // A repeated option starts over, so its last list counts. An empty argument leaves the list
  // empty, which stands for every node.
  nodes.clear();
  if (!argument.empty() && !readNodeList(argument, nodes)) {
    o.error = "option '--" + std::string(option) + "' takes a list of nodes such as 2,5-7, not '" +
              std::string(argument) + "'";
  }
}

// Names are matched by prefix over the whole table, so a new entry can make a short form
// ambiguous: --dri is --drive, while --dr fits both --dry-run and --drive. Entries marked
// whole-name-only stay out of this, so --n is unknown rather than short for --new-only.
constexpr OptionEntry kOptions[] = {
    {"dry-run", 'n', false, [](Options& o, std::string_view) { o.dryRun = true; }},
    {"verbose", 'v', false, [](Options& o, std::string_view) { o.verbose = true; }},
    {"strict", 0, false, [](Options& o, std::string_view) { o.strict = true; }},
    {"new-only", 0, false, [](Options& o, std::string_view) { o.newOnly = true; }, true},
    {"mark-counted", 0, true,
     [](Options& o, std::string_view nodes) {
       // The flag is needed beside the list, since an empty list means every node and could not
       // tell the option from its absence.
       o.markCounted = true;
       setNodes(o, "mark-counted", nodes, o.markCountedNodes);
     },
     true, true},
    {"recount-last", 0, false, [](Options& o, std::string_view) { o.recountLast = true; }, true},
    {"count-from-start", 0, true,
     [](Options& o, std::string_view nodes) {
       o.countFromStart = true;
       setNodes(o, "count-from-start", nodes, o.countFromStartNodes);
     },
     true, true},
    {"output", 'o', true, [](Options& o, std::string_view file) { o.output = std::string(file); }},
    {"directory", 'C', true, [](Options& o, std::string_view dir) { o.directory = std::string(dir); }},
    {"drive", 0, true, [](Options& o, std::string_view entry) { o.drives.emplace_back(entry); }},
    {"help", 0, false, [](Options& o, std::string_view) { o.help = true; }},
    {"version", 0, false, [](Options& o, std::string_view) { o.version = true; }},
};

const OptionEntry* byLetter(char letter) {
  for (const OptionEntry& entry : kOptions) {
    // Entries without a short form carry letter 0; the first test keeps a zero byte in a word from
    // matching one of them.
    if (entry.letter != 0 && entry.letter == letter) return &entry;
  }
  return nullptr;
}

// The option that `name` names in full, or else the one option it is a
// prefix of; nullptr with `error` set otherwise.
const OptionEntry* byName(std::string_view name, std::string& error) {
  std::vector<const OptionEntry*> prefixed;
  for (const OptionEntry& entry : kOptions) {
    if (entry.name == name) return &entry;
    if (entry.name.starts_with(name) && !entry.wholeNameOnly) prefixed.push_back(&entry);
  }
  // No candidate and several both fail, with different messages. An empty name, as in "--=x", is a
  // prefix of every name and so ambiguous.
  if (prefixed.size() == 1) return prefixed.front();
  error = std::string(prefixed.empty() ? "unknown" : "ambiguous") + " option '--" +
          std::string(name) + "'";
  return nullptr;
}

// Serves one parse() call, since `next_` and `options_` are not reset. It keeps a view of the
// words, which have to outlive it.
class Parser {
 public:
  explicit Parser(std::span<const std::string_view> args) : args_(args) {}

  Options parse() {
    bool optionsEnded = false;
    while (next_ < args_.size() && options_.error.empty()) {
      // The step past the word happens before it is handled, so longOption and shortOptions find a
      // separate argument at `next_`.
      std::string_view arg = args_[next_++];
      if (!optionsEnded && arg == "--") {
        optionsEnded = true;
      } else if (!optionsEnded && arg.starts_with("--")) {
        longOption(arg.substr(2));
      } else if (!optionsEnded && arg.size() > 1 && arg[0] == '-') {
        shortOptions(arg.substr(1));
      } else {
        options_.error = "unexpected operand '" + std::string(arg) + "'";
      }
    }
    if (options_.error.empty() && options_.newOnly && options_.markCounted) {
      options_.error = "'--new-only' and '--mark-counted' exclude each other";
    }
    if (options_.error.empty() && options_.recountLast && !options_.newOnly) {
      options_.error = "'--recount-last' is only taken with '--new-only'";
    }
    if (options_.error.empty() && options_.countFromStart && !options_.newOnly) {
      options_.error = "'--count-from-start' is only taken with '--new-only'";
    }
    if (options_.error.empty() && options_.countFromStart && options_.recountLast) {
      options_.error = "'--count-from-start' and '--recount-last' exclude each other";
    }
    for (const std::string& entry : options_.drives) {
      if (options_.error.empty() && !parseDriveEntry(entry)) {
        options_.error = "option '--drive' takes X:=DIR, not '" + entry + "'";
      }
    }
    if (options_.error.empty() && options_.output && options_.output->empty()) {
      options_.error = "option '--output' needs a file name";
    }
    return options_;
  }

 private:
  // "name" or "name=argument"; an argument may also be the next word.
  void longOption(std::string_view text) {
    // The split is at the first "=", so an argument may hold more of them: --drive=C:=DIR has the
    // name drive and the argument C:=DIR.
    std::size_t equals = text.find('=');
    const OptionEntry* entry = byName(text.substr(0, equals), options_.error);
    if (entry == nullptr) return;
    std::string shownName = "'--" + std::string(entry->name) + "'";
    // This test comes first because entries with an optional argument have hasArgument set too;
    // further down they would swallow the next word. So in "--mark-counted 5" the 5 is an operand,
    // and an error.
    if (entry->optionalArgument) {
      entry->set(options_, equals == std::string_view::npos ? std::string_view() : text.substr(equals + 1));
      // The setter reads an empty argument as no list; this tells "--mark-counted=" apart from the
      // bare option and refuses it.
      if (equals != std::string_view::npos && equals + 1 == text.size()) {
        options_.error = "option " + shownName + " takes a list of nodes after '=', not an empty one";
      }
    } else if (!entry->hasArgument) {
      if (equals != std::string_view::npos) {
        options_.error = "option " + shownName + " takes no argument";
        return;
      }
      entry->set(options_, {});
    } else if (equals != std::string_view::npos) {
      entry->set(options_, text.substr(equals + 1));
    } else if (next_ < args_.size()) {
      // The next word is taken whatever it looks like: "--output -n" names -n as the output file.
      entry->set(options_, args_[next_++]);
    } else {
      options_.error = "option " + shownName + " needs an argument";
    }
  }

  // Letters in a row; one that has an argument gets the rest of the word,
  // or the next word when the rest is empty.
  void shortOptions(std::string_view letters) {
    // For "-nCDIR" the n is set, then C takes DIR and the loop is left. Letters set before an
    // unknown one stay set, with `error` telling the failure.
    for (std::size_t i = 0; i < letters.size(); ++i) {
      const OptionEntry* entry = byLetter(letters[i]);
      if (entry == nullptr) {
        options_.error = "unknown option '-" + std::string(1, letters[i]) + "'";
        return;
      }
      if (!entry->hasArgument) {
        entry->set(options_, {});
        continue;
      }
      if (i + 1 < letters.size()) {
        entry->set(options_, letters.substr(i + 1));
      } else if (next_ < args_.size()) {
        entry->set(options_, args_[next_++]);
      } else {
        options_.error = "option '-" + std::string(1, letters[i]) + "' needs an argument";
      }
      return;
    }
  }

  std::span<const std::string_view> args_;
  std::size_t next_ = 0;
  Options options_;
};

}  // namespace

// The result holds its own strings, so it may outlive the words in `args`.
Options parseOptions(std::span<const std::string_view> args) { return Parser(args).parse(); }

// The error shows the bytes of an argument as every diagnostic does.
std::string usageLine(std::string_view error) {
  // shownText escapes control bytes, so a line break typed into an argument cannot split the line;
  // the one line end is added here.
  return "venkalo: " + shownText(error) +
         " (usage: venkalo [-n|--dry-run] [-v|--verbose] [--strict] [--new-only [--recount-last]|--mark-counted]"
         " [-C DIR|--directory DIR] [--drive X:=DIR]... [--help] [--version])\n";
}

std::string helpText() {
  // The list below is kept by hand: an entry added to kOptions does not appear here by itself.
  return withSystemLineEnds(
      "Usage: venkalo [OPTION]...\n"
      "Scan every node's caller log, add the door visits to VENKALO.DAT and write\n"
      "the door statistics report to standard output (with -o, into a file).\n"
      "\n"
      "  -n, --dry-run          run as usual but create, change and remove no file\n"
      "  -v, --verbose          also tell on standard error what each node's log gave\n"
      "                         and how many records were loaded and saved\n"
      "      --strict           exit 1 when the run did not do its whole job\n"
      "      --new-only         count only what each log gained since the last such run,\n"
      "                         up to its last finished call (kept in VENKALO.POS)\n"
      "      --recount-last     with --new-only: count again, once, the part of each\n"
      "                         log that the last run counted (after restoring a\n"
      "                         VENKALO.DAT from before that run); only the last run\n"
      "      --count-from-start[=NODES]\n"
      "                         with --new-only: count the logs of NODES (every\n"
      "                         node's when none are given) from their start; the\n"
      "                         visits earlier runs counted from them are counted again\n"
      "      --mark-counted[=NODES]\n"
      "                         count nothing; remember the log of each of NODES\n"
      "                         (every node's when none are given) in VENKALO.POS as\n"
      "                         counted up to its last finished call\n"
      "  -o, --output=FILE      write the report into FILE, replaced only once the\n"
      "                         statistics are saved (kept as it was otherwise)\n"
      "  -C, --directory=DIR    run in DIR instead of the current directory\n"
      "      --drive=X:=DIR     drive X: of the board's paths lies at DIR (repeatable;\n"
      "                         also VENKALO_DRIVES=\"C:=DIR;D:=DIR\")\n"
      "      --help             show this help and exit\n"
      "      --version          show the version and exit\n"
      "NODES is a list of node numbers and ranges, such as 2,5-7.\n"
      "\n"
      "Exit status: 0 when the run ended, 1 under --strict when it did not do its\n"
      "whole job, 2 for a command-line error.\n");
}

std::string versionLine() {
  return withSystemLineEnds("venkalo " + std::string(kProgramVersion) + "\n");
}

}  // namespace venkalo
