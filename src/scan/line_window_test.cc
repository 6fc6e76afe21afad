#include "scan/line_window.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace venkalo {
namespace {

struct Lines {
  std::string current, previous, secondPrevious;
};

Lines linesOf(const LineWindow& window) {
  return {std::string(window.current()), std::string(window.previous()),
          std::string(window.secondPrevious())};
}

void expectLines(const LineWindow& window, const Lines& want) {
  Lines got = linesOf(window);
  EXPECT_EQ(got.current, want.current);
  EXPECT_EQ(got.previous, want.previous);
  EXPECT_EQ(got.secondPrevious, want.secondPrevious);
}

// How a line reaches the window: viewed where it lies, or read into it.
enum class Way { kViewed, kRead };

// Gives each line in turn, as the scanner does: shift, then the new line.
void give(LineWindow& window, std::vector<std::string>& block, const std::string& line, Way way) {
  window.shift();
  if (way == Way::kRead) {
    window.readCurrent([&](std::string& into) {
      into = line;
      return true;
    });
    return;
  }
  block.push_back(line);
  window.view(block.back());
}

TEST(LineWindowTest, StartsEmpty) { expectLines(LineWindow(), {"", "", ""}); }

TEST(LineWindowTest, LinesMoveBackOneAtATime) {
  for (Way way : {Way::kViewed, Way::kRead}) {
    LineWindow window;
    std::vector<std::string> block;
    block.reserve(8);
    give(window, block, "A", way);
    expectLines(window, {"A", "", ""});
    give(window, block, "B", way);
    give(window, block, "C", way);
    expectLines(window, {"C", "B", "A"});
    give(window, block, "D", way);
    expectLines(window, {"D", "C", "B"});
  }
}

// The viewed bytes change once kept: the window must show its copies.
TEST(LineWindowTest, KeptLinesOutliveTheirBlock) {
  LineWindow window;
  std::vector<std::string> block;
  block.reserve(8);
  give(window, block, "ONE", Way::kViewed);
  give(window, block, "TWO", Way::kRead);
  give(window, block, "THREE", Way::kViewed);
  window.keep();
  for (std::string& bytes : block) bytes.assign(bytes.size(), '#');
  expectLines(window, {"THREE", "TWO", "ONE"});
  give(window, block, "FOUR", Way::kViewed);
  expectLines(window, {"FOUR", "THREE", "TWO"});
}

TEST(LineWindowTest, AFailedReadRepeatsThePreviousLine) {
  LineWindow window;
  std::vector<std::string> block;
  block.reserve(8);
  give(window, block, "X", Way::kViewed);
  give(window, block, "Y", Way::kViewed);
  window.shift();
  window.repeatPrevious();
  expectLines(window, {"Y", "Y", "X"});
  window.keep();
  for (std::string& bytes : block) bytes.assign(bytes.size(), '#');
  expectLines(window, {"Y", "Y", "X"});
}

TEST(LineWindowTest, SetGivesAllThreeLines) {
  LineWindow window;
  window.set("C", "B", "A");
  expectLines(window, {"C", "B", "A"});
  window.shift();
  window.readCurrent([](std::string& into) {
    into = std::string("D");
    return true;
  });
  expectLines(window, {"D", "C", "B"});
}

// The repeated line is a copy: it must not change when the slot it came from
// takes new lines later.
TEST(LineWindowTest, ARepeatedLineIsItsOwn) {
  LineWindow window;
  std::vector<std::string> block;
  block.reserve(8);
  window.set("B", "A", "");
  window.shift();
  window.repeatPrevious();
  give(window, block, "X", Way::kViewed);
  give(window, block, "Y", Way::kViewed);
  window.keep();
  expectLines(window, {"Y", "X", "B"});
  give(window, block, "Z", Way::kRead);
  expectLines(window, {"Z", "Y", "X"});
}

// A copy's lines are its own: they outlive the window and block copied.
TEST(LineWindowTest, ACopyHoldsItsOwnLines) {
  std::vector<std::string> block;
  block.reserve(8);
  auto original = std::make_unique<LineWindow>();
  give(*original, block, "P", Way::kRead);
  give(*original, block, "Q", Way::kViewed);
  LineWindow copy(*original);
  LineWindow assigned;
  assigned = *original;
  original.reset();
  for (std::string& bytes : block) bytes.assign(bytes.size(), '#');
  expectLines(copy, {"Q", "P", ""});
  expectLines(assigned, {"Q", "P", ""});
}

}  // namespace
}  // namespace venkalo
