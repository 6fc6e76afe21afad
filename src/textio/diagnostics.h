// Diagnostics: the run's events for the sysop, one line each on standard
// error. Owned by the run driver and handed down by reference to any floor.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace venkalo {

// One event. `where` names the file as found on this file system (with its
// line or record number where that applies); `happened` says what was found
// and `done` what the run decided to do about it: the caller passes both,
// from the decision it made.
struct Diagnostic {
  enum class Kind {
    kProblem,  // always shown
    kDetail,   // what a clean run did, shown with --verbose
  };
  Kind kind = Kind::kProblem;
  std::string where;
  std::string happened;
  std::string done;

  bool operator==(const Diagnostic&) const = default;
};

// "venkalo: WHERE: happened; done" and a line feed, its text shown as
// shownText shows it.
std::string diagnosticLine(const Diagnostic& event);

// `text` as a diagnostic line shows it: printable ASCII and well-formed
// UTF-8 as they stand (a name in Cyrillic or with accents reads as itself),
// and as \xHH each byte that a terminal would act on or that is not text:
// bytes below 0x20 and 0x7F, the C1 controls U+0080 to U+009F, the
// direction marks and embeddings (U+061C, U+200E, U+200F, U+202A to
// U+202E, U+2066 to U+2069), and every byte of no well-formed sequence.
std::string shownText(std::string_view text);

// Whether `text` is ASCII and well-formed UTF-8 sequences only.
bool isWellFormedUtf8(std::string_view text);

// `text` between single quotes, as a diagnostic shows what it read.
std::string quotedText(std::string_view text);

// Writes `text` to standard error, each line ended as the system's text
// files end theirs (see system_line_ends.h); a failure is ignored, and a
// reader that has gone does not end the program.
void writeStandardError(std::string_view text);

class Diagnostics {
 public:
  virtual ~Diagnostics() = default;

  virtual void report(const Diagnostic& event) = 0;
  // Whether details are shown: a caller may skip building one otherwise.
  virtual bool wantsDetails() const = 0;

  void problem(std::string where, std::string happened, std::string done) {
    report({Diagnostic::Kind::kProblem, std::move(where), std::move(happened), std::move(done)});
  }
  void detail(std::string where, std::string happened, std::string done) {
    report({Diagnostic::Kind::kDetail, std::move(where), std::move(happened), std::move(done)});
  }
};

// Writes each shown event to standard error at once. A failed write is
// ignored: it changes nothing in the run.
// Keeps the events, to be told later in their order to a sink that wants
// details as `wantsDetails` says (work done ahead on another thread).
class DeferredDiagnostics final : public Diagnostics {
 public:
  explicit DeferredDiagnostics(bool wantsDetails) : wantsDetails_(wantsDetails) {}
  void report(const Diagnostic& event) override { events.push_back(event); }
  bool wantsDetails() const override { return wantsDetails_; }
  std::vector<Diagnostic> events;

 private:
  bool wantsDetails_;
};

class StandardErrorDiagnostics : public Diagnostics {
 public:
  explicit StandardErrorDiagnostics(bool showDetails = false) : showDetails_(showDetails) {}
  void showDetails(bool show) { showDetails_ = show; }
  void report(const Diagnostic& event) override;
  bool wantsDetails() const override { return showDetails_; }

 private:
  bool showDetails_;
};

// A sink that keeps nothing, for a caller with no sysop to tell (a fuzz
// target, a test of something else).
Diagnostics& noDiagnostics();

}  // namespace venkalo
