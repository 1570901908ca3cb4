// The block in the real bar: i3, i3bar and a status command run the built program with the
// example configurations. Checked by pixels (each block a solid box of its background colour with
// text of its foreground colour, no raw markup) and by clicks (each starts its own command, and
// only that one, in a detached tmux session).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "desktop.hpp"
#include "image.hpp"
#include "temp_folder.hpp"

namespace {

namespace fs = std::filesystem;
using std::chrono::steady_clock;

// The blocks of the example configurations, in their order.
struct Expected {
  std::string name;
  std::string bg;
  std::string fg;
  std::string cmd;
};

const std::vector<Expected> kBlocks = {
    {"shell", "#333333", "#ffffff", "htop"},
    {"notes", "#07c0d4", "#000000", "vim notes.txt"},
    {"mail", "#FF474A", "#E9F1FF", "mutt"},
};

constexpr int kBarRows = 40;  // the bar is at the top and less high than this
const Rgb kBarBackground{0, 0, 0};
const Rgb kStatusText{255, 255, 255};  // i3bar's colour for text without colours of its own

struct BarCase {
  const char* title;
  std::string statusCommand;
};

void PrintTo(const BarCase& c, std::ostream* os) {
  *os << c.title;
}

std::string readFile(const fs::path& file) {
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Says why the blocks are not all on the screen.
std::string diagnose(const Desktop& desktop, const std::optional<Image>& shot,
                     const std::vector<std::optional<Box>>& boxes) {
  if (!desktop.barStarted() || !shot) {
    return "no bar window: i3bar or its status command did not start. i3 said:\n" +
           readFile(desktop.folder() / "i3.log");
  }
  const int drawn = countNot(*shot, kBarBackground, kBarRows);
  if (drawn == 0) return "no bar window: nothing is drawn";
  std::string why;
  for (std::size_t i = 0; i < kBlocks.size(); ++i) {
    if (boxes[i]) continue;
    why += "block " + kBlocks[i].name + " is not drawn as markup: no area of " + kBlocks[i].bg +
           " in the bar. ";
  }
  return why + (drawn > 2000 ? "The bar holds much plain text: markup was not applied."
                             : "The bar is nearly empty: the status line was rejected.");
}

class Bar : public testing::TestWithParam<BarCase> {
 protected:
  TempFolder stubs;

  void SetUp() override {
    // The blocks' commands, as stand-ins that stay running until tmux is ended.
    for (const char* name : {"htop", "vim", "mutt"}) {
      const fs::path stub = stubs.path / name;
      std::ofstream(stub) << "#!/bin/sh\nexec sleep 600\n";
      fs::permissions(stub, fs::perms(0755));
    }
  }
};

TEST_P(Bar, DrawsEachBlockAsMarkupAndStartsItsCommandOnAClick) {
  Desktop desktop(GetParam().statusCommand, {stubs.path.string(), APP_DIR});

  std::optional<Image> shot;
  std::vector<std::optional<Box>> boxes(kBlocks.size());
  const auto deadline = steady_clock::now() + std::chrono::seconds(20);
  for (bool all = false; !all && steady_clock::now() < deadline;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    if (!desktop.barStarted()) continue;
    shot = desktop.screenshot("bar");
    all = true;
    for (std::size_t i = 0; i < kBlocks.size(); ++i) {
      boxes[i] = boxOf(*shot, parseRgb(kBlocks[i].bg), kBarRows);
      all = all && boxes[i].has_value();
    }
  }
  for (const auto& box : boxes) {
    if (box) continue;
    const fs::path kept = fs::path(OUTPUT_DIR) / (std::string(GetParam().title) + "-failed.ppm");
    if (shot)
      fs::copy_file(desktop.folder() / "bar.ppm", kept, fs::copy_options::overwrite_existing);
    FAIL() << diagnose(desktop, shot, boxes) << " (screenshot: " << kept.string() << ")";
  }

  int left = shot->width;
  for (std::size_t i = 0; i < kBlocks.size(); ++i) {
    const Expected& block = kBlocks[i];
    const Box& box = *boxes[i];
    SCOPED_TRACE(block.name);
    // Solid: the background fills most of its box; the rest is the label's text.
    const int area = box.width() * box.height();
    EXPECT_GE(box.height(), 12);
    EXPECT_GE(box.width(), 8 * static_cast<int>(block.name.size()));
    EXPECT_GE(countIn(*shot, box, parseRgb(block.bg)), area / 2);
    EXPECT_GE(countIn(*shot, box, parseRgb(block.fg)), 15) << "no text of " << block.fg;
    if (i > 0) {
      EXPECT_GE(box.left, boxes[i - 1]->right) << "blocks out of order or overlapping";
    }
    left = std::min(left, box.left);
  }
  // Raw markup would stand as text in i3bar's own colour; there must be none beside the blocks.
  const Box status{left / 2, 0, shot->width, kBarRows};
  int stray = countIn(*shot, status, kStatusText);
  for (std::size_t i = 0; i < kBlocks.size(); ++i) {
    if (kBlocks[i].fg == "#ffffff") stray -= countIn(*shot, *boxes[i], kStatusText);
  }
  EXPECT_EQ(stray, 0) << "text in i3bar's own colour beside the blocks: raw markup?";

  if (const char* picture = std::getenv("APP_SCREENSHOT");
      picture && GetParam().title == std::string("Driver")) {
    desktop.saveTop(picture, boxes[0]->bottom + 4);
  }

  // One click on each block in turn: its command joins the detached sessions, and nothing else.
  std::multiset<std::string> expected;
  for (std::size_t i = 0; i < kBlocks.size(); ++i) {
    const Box& box = *boxes[i];
    desktop.click((box.left + box.right) / 2, (box.top + box.bottom) / 2, 1);
    expected.insert("detached alive " + kBlocks[i].cmd);
    std::multiset<std::string> panes;
    const auto until = steady_clock::now() + std::chrono::seconds(10);
    while (panes != expected && steady_clock::now() < until) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      const auto list = desktop.tmuxPanes();
      panes = {list.begin(), list.end()};
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const auto list = desktop.tmuxPanes();
    EXPECT_EQ((std::multiset<std::string>(list.begin(), list.end())), expected)
        << "after a click on " << kBlocks[i].name;
  }
}

INSTANTIATE_TEST_SUITE_P(
    RealBar, Bar,
    testing::Values(
        // Debian 12's i3blocks 1.4, with the filter that its JSON reader needs.
        BarCase{"I3blocks14", "i3blocks -c " EXAMPLES_DIR "/i3blocks-1.4.conf"},
        // The unfiltered line in i3bar, as i3blocks 1.5 and newer hand it on.
        BarCase{"Driver", STATUS_DRIVER " " EXAMPLES_DIR "/i3blocks.conf"}),
    [](const testing::TestParamInfo<BarCase>& info) { return info.param.title; });

}  // namespace
