// gen_logs: writes a board directory of large generated caller logs for the
// benchmark: VENKALO.CFG and one log per node under logs/, all from one seed.
//
//   gen_logs [--doors=usual|dense] BOARD_DIR SIZE [NODES [SEED]]
//
// --doors=dense writes about one door visit in seven lines, several in most
// calls, instead of the usual one in eleven.
// SIZE is a byte count with an optional K, M or G (powers of 1024); it is split
// evenly over the nodes, each log ending with a whole call at or just past its
// share. Every third node's log ends with a caller still inside a door.

#include <charconv>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "log_sink.h"
#include "node_log.h"

namespace venkalo {
namespace {

constexpr int kStartYear = 2000;

struct Request {
  std::filesystem::path board;
  std::uint64_t bytes = 0;
  int nodes = 8;
  std::uint64_t seed = 1;
  DoorDensity doors = DoorDensity::kUsual;
};

std::uint64_t parseNumber(std::string_view text, std::string_view* rest) {
  std::uint64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end == text.data())
    throw std::invalid_argument("not a number: " + std::string(text));
  *rest = text.substr(end - text.data());
  return value;
}

std::uint64_t parseSize(std::string_view text) {
  std::string_view unit;
  std::uint64_t value = parseNumber(text, &unit);
  if (unit.empty()) return value;
  std::size_t power = std::string_view("KMG").find(unit[0] & ~0x20);
  if (unit.size() != 1 || power == std::string_view::npos)
    throw std::invalid_argument("bad size: " + std::string(text));
  for (std::size_t i = 0; i <= power; ++i) value *= 1024;
  return value;
}

std::uint64_t parsePlain(std::string_view text) {
  std::string_view rest;
  std::uint64_t value = parseNumber(text, &rest);
  if (!rest.empty()) throw std::invalid_argument("not a number: " + std::string(text));
  return value;
}

DoorDensity parseDoors(std::string_view text) {
  if (text == "usual") return DoorDensity::kUsual;
  if (text == "dense") return DoorDensity::kDense;
  throw std::invalid_argument("--doors: usual or dense, not " + std::string(text));
}

Request parseRequest(int argc, char** argv) {
  Request r;
  constexpr std::string_view kDoorsFlag = "--doors=";
  if (argc > 1 && std::string_view(argv[1]).starts_with(kDoorsFlag)) {
    r.doors = parseDoors(std::string_view(argv[1]).substr(kDoorsFlag.size()));
    --argc;
    ++argv;
  }
  if (argc < 3 || argc > 5)
    throw std::invalid_argument(
        "usage: gen_logs [--doors=usual|dense] BOARD_DIR SIZE [NODES [SEED]]");
  r.board = argv[1];
  r.bytes = parseSize(argv[2]);
  if (argc > 3) r.nodes = static_cast<int>(parsePlain(argv[3]));
  if (argc > 4) r.seed = parsePlain(argv[4]);
  if (r.nodes < 1 || r.nodes > 99) throw std::invalid_argument("nodes: 1 to 99");
  return r;
}

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

File create(const std::filesystem::path& path) {
#ifdef _WIN32
  File file(_wfopen(path.c_str(), L"wb"));  // a Windows path is wide
#else
  File file(std::fopen(path.c_str(), "wb"));
#endif
  if (!file) throw std::runtime_error("cannot create " + path.string());
  return file;
}

// Start date, base path of the logs, node count; CR LF lines.
void writeConfiguration(const Request& r) {
  File file = create(r.board / "VENKALO.CFG");
  std::string text = "01-01-" + std::to_string(kStartYear % 100 + 100).substr(1) +
                     "\r\nLOGS\\CALLER\r\n" + std::to_string(r.nodes) + "\r\n";
  if (std::fputs(text.c_str(), file.get()) < 0 || std::fflush(file.get()) != 0)
    throw std::runtime_error("cannot write VENKALO.CFG");
}

void writeLog(const Request& r, int node) {
  NodeLogPlan plan;
  plan.node = node;
  plan.seed = r.seed;
  plan.targetBytes = r.bytes / r.nodes + (node <= static_cast<int>(r.bytes % r.nodes));
  plan.startYear = kStartYear;
  plan.endsOnline = node % 3 == 0;
  plan.doors = r.doors;
  File file = create(r.board / "logs" / ("CALLER" + std::to_string(node)));
  LogSink sink(file.get());
  writeNodeLog(plan, sink);
  if (std::fflush(file.get()) != 0) throw std::runtime_error("cannot write CALLER log");
}

// One thread per node: the logs are independent of each other.
void writeLogs(const Request& r) {
  std::vector<std::string> errors(r.nodes);
  std::vector<std::thread> threads;
  for (int node = 1; node <= r.nodes; ++node) {
    threads.emplace_back([&r, &errors, node] {
      try {
        writeLog(r, node);
      } catch (const std::exception& e) {
        errors[node - 1] = e.what();
      }
    });
  }
  for (std::thread& t : threads) t.join();
  for (const std::string& e : errors)
    if (!e.empty()) throw std::runtime_error(e);
}

}  // namespace
}  // namespace venkalo

int main(int argc, char** argv) {
  try {
    venkalo::Request request = venkalo::parseRequest(argc, argv);
    std::filesystem::create_directories(request.board / "logs");
    venkalo::writeConfiguration(request);
    venkalo::writeLogs(request);
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "gen_logs: %s\n", e.what());
    return 1;
  }
}
