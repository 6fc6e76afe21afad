/*
 * Simulates the calls of one node as a stream of random choices and writes them as 64-byte
 * records. writeNodeLog() drives a CallWriter, which idles, logs a caller on, plays a number of
 * events and logs off, while one minute counter moves forward through all of it. Every choice
 * comes from one generator, so the order and number of draws are part of the result: adding,
 * dropping or swapping one can change all the text that follows.
 */
#include "node_log.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "board_clock.h"
#include "random.h"

namespace venkalo {

namespace {

struct Door {
  std::string_view name;
  int weight;
};

// A board's doors, the popular ones first; weights are relative.
constexpr Door kDoors[] = {
    {"LORD", 30},    {"TW2002", 22},  {"MAIL", 18},    {"BRE", 14},
    {"TRIVIA", 9},   {"USURPER", 8},  {"QWKMAIL", 8},  {"FALCONS", 6},
    {"CHESS", 5},    {"POKER", 5},    {"BLKJACK", 4},  {"SLOTS", 4},
    {"YAHTZEE", 3},  {"HANGMAN", 3},  {"DRAGONS", 3},  {"GALACTIC", 2},
    {"CLANS", 2},    {"LORD2", 2},    {"TOP10", 2},    {"FILEFIND", 2},
    {"REGISTER", 1}, {"VOTING", 1},   {"ONELINER", 1}, {"BJ-21", 1},
};

constexpr std::string_view kFirstNames[] = {
    "JOHN", "MARY", "SAM", "LINDA", "ROBERT", "SUSAN", "MICHAEL", "KAREN",
    "DAVID", "LISA", "JAMES", "NANCY", "WILLIAM", "BETTY", "RICHARD", "HELEN",
    "THOMAS", "SANDRA", "CHRISTOPHER", "DONNA", "DANIEL", "CAROL", "PAUL", "RUTH"};

constexpr std::string_view kLastNames[] = {
    "DOE", "ROE", "SMITH", "JOHNSON", "WILLIAMS", "BROWN", "JONES", "MILLER",
    "DAVIS", "GARCIA", "WILSON", "ANDERSON", "TAYLOR", "THOMAS", "MOORE",
    "MARTIN", "JACKSON", "THOMPSON", "WHITE", "HARRIS", "CLARK", "LEWIS",
    "ROBINSON", "WASHINGTON"};

constexpr std::string_view kCities[] = {
    "SPRINGFIELD, IL", "DECATUR, IL",  "CHAMPAIGN, IL", "PEORIA, IL",
    "BLOOMINGTON, IL", "URBANA, IL",   "DANVILLE, IL",  "JACKSONVILLE, IL",
    "ROCKFORD, IL",    "JOLIET, IL",   "NAPERVILLE, IL", "ST. LOUIS, MO",
    "INDIANAPOLIS, IN", "TERRE HAUTE, IN", "CHICAGO, IL", "EAST ST. LOUIS, IL"};

constexpr std::string_view kConferences[] = {
    "Main Board (0)", "Support (1)", "Games (2)", "Files (3)",
    "Programming (4)", "Ham Radio (5)", "Trading Post (6)"};

constexpr std::string_view kFiles[] = {
    "SOMEFILE.ZIP", "PKZ204G.EXE", "QMODEM5.ZIP", "TELIX322.ZIP", "GIFLIST.TXT",
    "DOOM19S.ZIP", "NEWFILES.ZIP", "ALLFILES.ZIP", "SCAN112.ZIP", "ARJ241.EXE",
    "LHA213.EXE", "QWKNEWS.QWK", "TETRIS.ZIP", "MODEMS.DOC", "BBSLIST.TXT"};

// Repeated entries act as weights: 14400 sits at three of the eight indexes.
constexpr int kSpeeds[] = {2400, 9600, 9600, 14400, 14400, 14400, 16800, 28800};
constexpr int kSecurity[] = {10, 20, 30, 30, 30, 50, 100};
constexpr char kProtocols[] = {'Z', 'Z', 'Z', 'Y', 'X', 'G'};
constexpr std::string_view kIndent = "      ";

template <class T, std::size_t N>
const T& pick(Random& random, const T (&table)[N]) {
  return table[random.below(static_cast<int>(N))];
}

// Walks the table, taking each weight off the roll until the roll falls inside one. The weights
// add up to 156; a roll of 35 passes LORD, becomes 5 and lands on TW2002. A roll below the total
// always ends within the loop.
std::string_view pickDoor(Random& random) {
  int total = 0;
  for (const Door& d : kDoors) total += d.weight;
  int roll = random.below(total);
  for (const Door& d : kDoors) {
    if (roll < d.weight) return d.name;
    roll -= d.weight;
  }
  return kDoors[0].name;
}

// "1,061,432": the board writes caller numbers with thousands separators.
void putGrouped(LineText& line, long n) {
  if (n >= 1000) {
    putGrouped(line, n / 1000);
    long rest = n % 1000;
    // The remainder has no leading zeros as a number, so they are put back: 61 gives ",0" and
    // "61", 7 gives ",00" and "7".
    line << (rest < 100 ? (rest < 10 ? ",00" : ",0") : ",") << rest;
  } else {
    line << n;
  }
}

// What a call holds besides its fixed lines: a number of events from
// `fewestEvents` to `fewestEvents + eventChoices - 1`, each a door visit with
// the chance `doorPercent`.
struct CallMix {
  int fewestEvents;
  int eventChoices;
  int doorPercent;
};

// Zero to six events against two to six. Both end at six, which bounds the length of a call in
// lines.
constexpr CallMix kUsualMix = {0, 7, 35};
constexpr CallMix kDenseMix = {2, 5, 48};

std::uint64_t nodeSeed(const NodeLogPlan& plan) {
  // Both products wrap modulo 2^64. The multiplier of the node is odd, so two nodes with the same
  // seed get different starting values.
  return plan.seed * 0x9E3779B97F4A7C15ull ^
         static_cast<std::uint64_t>(plan.node) * 0xD1B54A32D192ED03ull;
}

// Follows one node through its calls, one minute clock for the whole log.
class CallWriter {
 public:
  CallWriter(const NodeLogPlan& plan, LogSink& sink)
      : random_(nodeSeed(plan)), clock_(plan.startYear), sink_(sink),
        node_(plan.node),
        mix_(plan.doors == DoorDensity::kDense ? kDenseMix : kUsualMix) {}

  void writeCall();
  void writeOpenEnd();

 private:
  void idle();
  void logOn();
  bool writeEvent();
  bool visitDoor();
  void openDoor();
  void joinConference();
  void transferFile();
  void leaveMessage();
  void logOff(std::string_view how);
  LineText callLine();
  LineText eventLine() const;
  void put(const LineText& line) { sink_.record(line.view()); }
  void pass(int upTo) { minute_ += random_.below(upTo + 1); }

  Random random_;
  BoardClock clock_;
  LogSink& sink_;
  int node_;
  CallMix mix_;
  long calls_ = 0;
  std::int64_t minute_ = 0;
  std::int64_t logOnMinute_ = 0;
  std::string_view first_, last_;
  int speed_ = 2400;
};

void CallWriter::writeCall() {
  idle();
  logOn();
  int events = mix_.fewestEvents + random_.below(mix_.eventChoices);
  for (int i = 0; i < events; ++i) {
    if (!writeEvent()) return logOff("Carrier Lost");
  }
  logOff("Off Normally");
}

// A caller who is on line as the log is read: the log ends inside a door.
void CallWriter::writeOpenEnd() {
  idle();
  logOn();
  openDoor();
}

// Quiet at night, busy in the evening.
void CallWriter::idle() {
  int hour = static_cast<int>(minute_ % 1440 / 60);
  // The gap is 1 to 110 minutes from 02:00 to 07:59 and 1 to 40 otherwise, judged by the hour in
  // which the last call ended.
  minute_ += 1 + random_.below(hour >= 2 && hour < 8 ? 110 : 40);
}

void CallWriter::logOn() {
  ++calls_;
  logOnMinute_ = minute_;
  first_ = pick(random_, kFirstNames);
  last_ = pick(random_, kLastNames);
  speed_ = pick(random_, kSpeeds);
  // A long name pushes the city past the line width: for CHRISTOPHER WASHINGTON on node 1 at
  // 28800, the city keeps five characters.
  put(callLine() << "(" << speed_ << "E) (G) " << pick(random_, kCities));
  put(eventLine() << "=> CONNECT " << speed_ << "/ARQ/V32/LAPM/V42BIS");
  // A copy is needed: << returns a reference to the temporary line, which ends with this
  // statement.
  LineText number = eventLine() << "Caller Number: ";
  putGrouped(number, 1000 + calls_ * 10 + node_);
  put(number);
  put(eventLine() << "Caller Security: " << pick(random_, kSecurity));
}

// One thing the caller does; false when the carrier dropped. A roll that is
// no door visit is spread over the other events in the usual mix's shares.
bool CallWriter::writeEvent() {
  int roll = random_.below(100);
  if (roll < mix_.doorPercent) return visitDoor();
  // In the usual mix this leaves the roll as it is. In the dense mix 48 to 99 stretch to 35 to 98:
  // 60 becomes 35 + 12 * 65 / 52 = 50, a conference. Multiplying before dividing keeps the shares;
  // 65 / 52 alone would be 1.
  roll = kUsualMix.doorPercent + (roll - mix_.doorPercent) *
         (100 - kUsualMix.doorPercent) / (100 - mix_.doorPercent);
  if (roll < 55) joinConference();
  else if (roll < 82) transferFile();
  else leaveMessage();
  return true;
}

// Most callers come back from the door; some drop carrier inside it.
bool CallWriter::visitDoor() {
  openDoor();
  // The time inside the door is added before the drop is decided, so a lost call still counts it
  // in its minutes.
  minute_ += random_.chance(6) ? 45 + random_.below(120) : 1 + random_.below(45);
  if (random_.chance(7)) return false;
  put(eventLine() << "Back from DOS at " << clock_.timeText(minute_));
  return true;
}

void CallWriter::openDoor() {
  pass(2);
  put(eventLine() << "Opened Door (" << pickDoor(random_) << ") at "
                  << clock_.timeText(minute_));
}

void CallWriter::joinConference() {
  pass(2);
  put(eventLine() << pick(random_, kConferences) << " Conference Joined");
}

void CallWriter::transferFile() {
  pass(15);
  bool upload = random_.chance(15);
  int cps = speed_ / 10 * (80 + random_.below(19)) / 100;
  // The protocol letter is wrapped as a text of one character, since a bare char would convert to
  // long and print as a number.
  put(eventLine() << (upload ? "(U) " : "(D) ") << pick(random_, kFiles)
                  << "  Completed using " << std::string_view(&pick(random_, kProtocols), 1)
                  << " (B)  T/E=" << long{random_.below(3)} << "  CPS=" << cps);
}

void CallWriter::leaveMessage() {
  pass(8);
  put(eventLine() << "Message Left to ALL (#" << 1000L + random_.below(60000) << ")");
}

// The last three lines of every call: minutes used, the off line, asterisks.
void CallWriter::logOff(std::string_view how) {
  pass(1);
  // A call that ends in the minute it began still counts as one.
  put(eventLine() << "Minutes Used: " << std::max<long>(1, minute_ - logOnMinute_));
  put(callLine() << how);
  static const std::string separator(kLineWidth, '*');
  sink_.record(separator);
}

// "MM-DD-YY (HH:MM) (N) NAME " at the current minute.
LineText CallWriter::callLine() {
  LineText line;
  line << clock_.dateText(minute_) << " (" << clock_.timeText(minute_) << ") ("
       << long{node_} << ") " << first_ << " " << last_ << " ";
  return line;
}

LineText CallWriter::eventLine() const {
  LineText line;
  line << kIndent;
  return line;
}

}  // namespace

void writeNodeLog(const NodeLogPlan& plan, LogSink& sink) {
  // The target is compared with the records put into the sink, held ones included; with an empty
  // sink, a target of 0 writes no whole call. The open call comes after the target is reached and
  // adds five records.
  CallWriter writer(plan, sink);
  while (sink.bytes() < plan.targetBytes) writer.writeCall();
  if (plan.endsOnline) writer.writeOpenEnd();
  sink.flush();
}

}  // namespace venkalo
