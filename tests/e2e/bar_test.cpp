// The block in the real bars, i3bar and swaybar, whose status command runs the built program with
// the example configurations. Checked by pixels (each block a solid box of its background colour
// with text of its foreground colour, no raw markup, no separator between blocks) and by clicks
// (a left click starts the block's own command, and only that one, in a detached tmux session; a
// right click starts nothing).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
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
// Text is smoothed, in swaybar with coloured edges: a pixel this close counts as the colour.
constexpr int kTextTolerance = 40;

// What hands the lines to the bar: Debian's i3blocks 1.4 with the filter that the 1.4
// configuration gives, or the status driver with the unfiltered line, as i3blocks 1.5 does.
enum class Source { I3blocks14, Driver };

struct BarCase {
  const char* title;
  BarProgram bar;
  Source source;
};

void PrintTo(const BarCase& c, std::ostream* os) {
  *os << c.title;
}

// Says why the blocks are not all on the screen.
std::string diagnose(const Desktop& desktop, const std::optional<Image>& shot,
                     const std::vector<std::optional<Box>>& boxes) {
  if (!desktop.barStarted() || !shot) {
    return "no bar window: the bar or its status command did not start. The window manager "
           "said:\n" +
           desktop.log();
  }
  const int drawn = countNotIn(*shot, Box{0, 0, shot->width, kBarRows}, kBarBackground);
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
  // What the status command runs, in a folder that sway's user may read: the program, the
  // status driver, the example configurations, and the blocks' commands as stand-ins that stay
  // running until tmux is ended.
  TempFolder tools;

  void SetUp() override {
    fs::permissions(tools.path, fs::perms(0755));
    for (const char* name : {"htop", "vim", "mutt"}) {
      const fs::path stub = tools.path / name;
      std::ofstream(stub) << "#!/bin/sh\nexec sleep 600\n";
      fs::permissions(stub, fs::perms(0755));
    }
    for (const char* file : {APP_PATH, STATUS_DRIVER, EXAMPLES_DIR "/i3blocks.conf",
                             EXAMPLES_DIR "/i3blocks-1.4.conf"}) {
      fs::copy_file(file, tools.path / fs::path(file).filename());
    }
  }

  [[nodiscard]] std::string statusCommand() const {
    const std::string dir = tools.path.string() + "/";
    return GetParam().source == Source::I3blocks14 ? "i3blocks -c " + dir + "i3blocks-1.4.conf"
                                                   : dir + "status_driver " + dir + "i3blocks.conf";
  }
};

TEST_P(Bar, DrawsEachBlockAsMarkupAndStartsItsCommandOnAClick) {
  Desktop desktop(GetParam().bar, statusCommand(), {tools.path.string()});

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
  int inBlocks = 0;
  for (std::size_t i = 0; i < kBlocks.size(); ++i) {
    const Expected& block = kBlocks[i];
    const Box& box = *boxes[i];
    SCOPED_TRACE(block.name);
    // Solid: the background fills most of its box; the rest is the label's text.
    const int area = box.width() * box.height();
    EXPECT_GE(box.height(), 12);
    EXPECT_GE(box.width(), 8 * static_cast<int>(block.name.size()));
    EXPECT_GE(countIn(*shot, box, parseRgb(block.bg)), area / 2);
    EXPECT_GE(countIn(*shot, box, parseRgb(block.fg), kTextTolerance), 15)
        << "no text of " << block.fg;
    // With no separator and no gap, each block begins where the one before it ends; a separator
    // line would stand between them.
    if (i > 0) {
      EXPECT_EQ(box.left, boxes[i - 1]->right) << "a gap, a separator or blocks out of order";
    }
    left = std::min(left, box.left);
    inBlocks += countNotIn(*shot, box, kBarBackground);
  }
  // Beside the blocks, down to their foot, the status area is bare: raw markup, a separator or
  // a block of the status source's own would show there.
  const Box status{left / 2, 0, shot->width, boxes[0]->bottom};
  EXPECT_EQ(countNotIn(*shot, status, kBarBackground) - inBlocks, 0)
      << "something drawn beside the blocks: raw markup, a separator or a stray block?";

  if (const char* picture = std::getenv("APP_SCREENSHOT");
      picture && GetParam().title == std::string("I3bar_Driver")) {
    desktop.saveTop(picture, boxes[0]->bottom + 4);
  }

  // One left click on each block in turn: its command joins the detached sessions, and nothing
  // else does.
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
        << "after a left click on " << kBlocks[i].name;
  }

  // A right click on each block starts nothing more.
  for (const auto& box : boxes) {
    desktop.click((box->left + box->right) / 2, (box->top + box->bottom) / 2, 3);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  const auto list = desktop.tmuxPanes();
  EXPECT_EQ((std::multiset<std::string>(list.begin(), list.end())), expected)
      << "after a right click on each block";
}

INSTANTIATE_TEST_SUITE_P(
    RealBar, Bar,
    testing::Values(BarCase{"I3bar_I3blocks14", BarProgram::I3bar, Source::I3blocks14},
                    BarCase{"I3bar_Driver", BarProgram::I3bar, Source::Driver},
                    BarCase{"Swaybar_I3blocks14", BarProgram::Swaybar, Source::I3blocks14},
                    BarCase{"Swaybar_Driver", BarProgram::Swaybar, Source::Driver}),
    [](const testing::TestParamInfo<BarCase>& info) { return info.param.title; });

}  // namespace
