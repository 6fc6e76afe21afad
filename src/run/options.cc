#include "run/options.h"

#include <string>
#include <vector>

#include "program_version.h"
#include "textio/diagnostics.h"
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
};

constexpr OptionEntry kOptions[] = {
    {"dry-run", 'n', false, [](Options& o, std::string_view) { o.dryRun = true; }},
    {"verbose", 'v', false, [](Options& o, std::string_view) { o.verbose = true; }},
    {"strict", 0, false, [](Options& o, std::string_view) { o.strict = true; }},
    {"new-only", 0, false, [](Options& o, std::string_view) { o.newOnly = true; }, true},
    {"mark-counted", 0, false, [](Options& o, std::string_view) { o.markCounted = true; }, true},
    {"recount-last", 0, false, [](Options& o, std::string_view) { o.recountLast = true; }, true},
    {"directory", 'C', true, [](Options& o, std::string_view dir) { o.directory = std::string(dir); }},
    {"drive", 0, true, [](Options& o, std::string_view entry) { o.drives.emplace_back(entry); }},
    {"help", 0, false, [](Options& o, std::string_view) { o.help = true; }},
    {"version", 0, false, [](Options& o, std::string_view) { o.version = true; }},
};

const OptionEntry* byLetter(char letter) {
  for (const OptionEntry& entry : kOptions) {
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
  if (prefixed.size() == 1) return prefixed.front();
  error = std::string(prefixed.empty() ? "unknown" : "ambiguous") + " option '--" +
          std::string(name) + "'";
  return nullptr;
}

class Parser {
 public:
  explicit Parser(std::span<const std::string_view> args) : args_(args) {}

  Options parse() {
    bool optionsEnded = false;
    while (next_ < args_.size() && options_.error.empty()) {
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
    return options_;
  }

 private:
  // "name" or "name=argument"; an argument may also be the next word.
  void longOption(std::string_view text) {
    std::size_t equals = text.find('=');
    const OptionEntry* entry = byName(text.substr(0, equals), options_.error);
    if (entry == nullptr) return;
    std::string shownName = "'--" + std::string(entry->name) + "'";
    if (!entry->hasArgument) {
      if (equals != std::string_view::npos) {
        options_.error = "option " + shownName + " takes no argument";
        return;
      }
      entry->set(options_, {});
    } else if (equals != std::string_view::npos) {
      entry->set(options_, text.substr(equals + 1));
    } else if (next_ < args_.size()) {
      entry->set(options_, args_[next_++]);
    } else {
      options_.error = "option " + shownName + " needs an argument";
    }
  }

  // Letters in a row; one that has an argument gets the rest of the word,
  // or the next word when the rest is empty.
  void shortOptions(std::string_view letters) {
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

Options parseOptions(std::span<const std::string_view> args) { return Parser(args).parse(); }

// The error shows the bytes of an argument as every diagnostic does.
std::string usageLine(std::string_view error) {
  return "venkalo: " + shownText(error) +
         " (usage: venkalo [-n|--dry-run] [-v|--verbose] [--strict] [--new-only [--recount-last]|--mark-counted]"
         " [-C DIR|--directory DIR] [--drive X:=DIR]... [--help] [--version])\n";
}

std::string helpText() {
  return withSystemLineEnds(
      "Usage: venkalo [OPTION]...\n"
      "Scan every node's caller log, add the door visits to VENKALO.DAT and write\n"
      "the door statistics report to standard output.\n"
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
      "      --mark-counted     count nothing; remember every log in VENKALO.POS as\n"
      "                         counted up to its last finished call\n"
      "  -C, --directory=DIR    run in DIR instead of the current directory\n"
      "      --drive=X:=DIR     drive X: of the board's paths lies at DIR (repeatable;\n"
      "                         also VENKALO_DRIVES=\"C:=DIR;D:=DIR\")\n"
      "      --help             show this help and exit\n"
      "      --version          show the version and exit\n"
      "\n"
      "Exit status: 0 when the run ended, 1 under --strict when it did not do its\n"
      "whole job, 2 for a command-line error.\n");
}

std::string versionLine() {
  return withSystemLineEnds("venkalo " + std::string(kProgramVersion) + "\n");
}

}  // namespace venkalo
