// The block in the real bars, i3bar and swaybar, whose status command runs the built program with
// the example configuration. Checked by pixels (each block a solid box of its background colour
// with text of its foreground colour, no raw markup, no separator between blocks) and by clicks
// (every run of the block with BLOCK_BUTTON 1 starts exactly one session of its command, detached,
// and every other run starts none), then again after a restart of the window manager. The block
// runs through a recorder, so that the test knows when the bar and the status source have
// handled a click: a click that the bar never sends is the bar's, and is clicked again, a bounded
// number of times, and counted; one that the status source drops fails.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "desktop.hpp"
#include "image.hpp"
#include "peers.hpp"
#include "temp_folder.hpp"

namespace {

namespace fs = std::filesystem;
using std::chrono::steady_clock;

// A block of an example configuration: its section's name (its -block too), its colours and its
// command.
struct Expected {
  std::string name;
  std::string bg;
  std::string fg;
  std::string cmd;
};

// The blocks of an example configuration, in their order, as tests/example_blocks.sh reads them
// from it: the configuration is the one source of the blocks. Empty, with `error` set, where
// they cannot be read.
std::vector<Expected> blocksOf(const fs::path& config, std::string& error) {
  Child reader;
  reader.path = EXAMPLE_BLOCKS;
  reader.argv = {"example_blocks.sh", config.string()};
  reader.env = {"PATH=/usr/bin:/bin"};
  const Result read = runProgram(reader);
  if (read.status != 0) {
    error = read.err;
    return {};
  }
  std::vector<Expected> blocks;
  std::istringstream lines(read.out);
  for (std::string line; std::getline(lines, line);) {
    std::vector<std::string> fields;
    std::istringstream columns(line);
    for (std::string field; std::getline(columns, field, '\t');) fields.push_back(field);
    if (fields.size() != 6) {
      error = "example_blocks.sh wrote: " + line;
      return {};
    }
    blocks.push_back({fields[0], fields[3], fields[4], fields[5]});
  }
  return blocks;
}

constexpr int kBarRows = 40;  // the bar is at the top and less high than this
const Rgb kBarBackground{0, 0, 0};
// Text is smoothed, in swaybar with coloured edges; the strokes of a label hold at least this many
// pixels within a few steps of its colour (60 or more in i3bar 4.22 and swaybar 1.7, 21 in swaybar
// 1.10), and a label in another colour none.
constexpr int kTextTolerance = 6;
constexpr int kTextPixels = 10;
// How often a click is made before the bar and the status source count as never handling it.
constexpr int kClickAttempts = 3;

// One run of the block, as the recorder saw it.
struct BlockRun {
  std::string block;
  std::string button;  // "none" for a run that no click caused
  bool ended = false;
  int status = -1;
  bool operator==(const BlockRun&) const = default;
};

// The runs in the recorder's log, in the order they started.
std::vector<BlockRun> readRuns(const fs::path& log) {
  std::vector<BlockRun> runs;
  std::map<std::string, std::size_t> byPid;
  std::ifstream in(log);
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::string what;
    std::string pid;
    words >> what >> pid;
    if (what == "start") {
      BlockRun run;
      words >> run.block >> run.button;
      byPid[pid] = runs.size();
      runs.push_back(run);
    } else if (what == "end" && byPid.contains(pid)) {
      BlockRun& run = runs[byPid[pid]];
      run.ended = true;
      words >> run.status;
    }
  }
  return runs;
}

// One click event as the bar sent it to the status source.
struct ClickEvent {
  std::string block;
  std::string button;
};

// The click events that the bar wrote to the status source, in order: after the opening "[", one
// JSON object a line, each but the first after a comma.
std::vector<ClickEvent> readEvents(const fs::path& log) {
  std::vector<ClickEvent> events;
  std::ifstream in(log);
  for (std::string line; std::getline(in, line);) {
    const std::size_t start = line.find('{');
    if (start == std::string::npos) continue;
    const auto event = nlohmann::json::parse(line.substr(start), nullptr, false);
    if (!event.is_object()) {
      events.push_back({"?", "?"});
      continue;
    }
    events.push_back(
        {event.value("name", "?"), event.contains("button") ? event["button"].dump() : "?"});
  }
  return events;
}

// Waits up to `seconds` for `done`; returns whether it came.
template <typename Done>
bool waitUntil(Done done, int seconds) {
  const auto deadline = steady_clock::now() + std::chrono::seconds(seconds);
  while (!done()) {
    if (steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

std::multiset<std::string> asSet(const std::vector<std::string>& list) {
  return {list.begin(), list.end()};
}

// What hands the lines to the bar: the machine's i3blocks, on the example configuration and
// through the status_command that it gives; or, where that i3blocks is older than 1.5, the status
// driver, which runs the blocks as 1.5 does and hands the bar the line that 1.5 gets as it stands.
enum class Source { I3blocks, LineAsIs };

// The example configuration, which serves every i3blocks.
constexpr const char* kConfig = "i3blocks.conf";

// The status_command that a configuration gives for the bar: its comment line
// "#   status_command COMMAND" holds COMMAND, as the README writes it.
std::string statusCommandOf(const fs::path& config) {
  std::ifstream in(config);
  const std::string prefix = "#   status_command ";
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(prefix, 0) == 0) return line.substr(prefix.size());
  }
  return "";
}

struct BarCase {
  const char* title;
  BarProgram bar;
  Source source;
};

void PrintTo(const BarCase& c, std::ostream* os) {
  *os << c.title;
}

// The columns that a bar leaves between adjacent blocks. i3bar and swaybar up to 1.9 make them
// touch. swaybar 1.10 places each block at the next whole pixel, while Pango ends the span's
// background a fraction of a pixel before it: the block's last column is then its colour blended
// with the bar's, a seam of one column that nothing in the block's line can fill.
int seamOf(BarProgram bar) {
  if (bar == BarProgram::I3bar) return 0;
  Child version;
  version.path = "/usr/bin/sway";
  version.argv = {"sway", "--version"};
  const std::string text = runProgram(version).out;  // "sway version 1.10.1"
  int major = 0;
  int minor = 0;
  std::istringstream(text.substr(text.find_first_of("0123456789"))) >> major;
  std::istringstream(text.substr(text.find('.') + 1)) >> minor;
  return major > 1 || (major == 1 && minor >= 10) ? 1 : 0;
}

// Says why the blocks of `config` are not all on the screen.
std::string diagnose(const Desktop& desktop, const std::optional<Image>& shot,
                     const std::vector<Expected>& blocks, const std::string& config,
                     const std::vector<std::optional<Box>>& boxes) {
  if (!desktop.barStarted() || !shot) {
    return "no bar window: the bar or its status command did not start. The window manager "
           "said:\n" +
           desktop.log();
  }
  const int drawn = countNotIn(*shot, Box{0, 0, shot->width, kBarRows}, kBarBackground);
  if (drawn == 0) return "no bar window: nothing is drawn";
  std::string why;
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    if (boxes[i]) continue;
    why += "block [" + blocks[i].name + "] of " + config + " is not drawn: no area of its " +
           blocks[i].bg + " in the bar. ";
  }
  return why + (drawn > 2000 ? "The bar holds much plain text: markup was not applied."
                             : "The bar is nearly empty: the status line was rejected.");
}

class Bar : public testing::TestWithParam<BarCase> {
 protected:
  // What the status command runs, in a folder that sway's user may read: the program behind its
  // recorder, the status driver, the example configuration, and the blocks' commands as
  // stand-ins that stay running until tmux is ended.
  TempFolder tools;
  fs::path runLog = tools.path / "runs.log";
  fs::path eventLog = tools.path / "events.log";  // what the bar sends the status source
  int clicks = 0;
  int unhandled = 0;  // clicks that the bar never sent
  int dropped = 0;    // clicks that the bar sent and the status source did not act on
  // The example configuration of the case (the one for the machine's i3blocks, or the one whose
  // line the status driver hands on) and its blocks.
  std::string config;
  std::vector<Expected> blocks;

  void SetUp() override {
    if (GetParam().bar == BarProgram::I3bar) {
      REQUIRE_PEERS({"/usr/bin/Xvfb", "xvfb"}, {"/usr/bin/i3", "i3-wm"},
                    {"/usr/bin/xdotool", "xdotool"}, {"/usr/bin/import", "imagemagick"},
                    {"/usr/bin/tmux", "tmux"},
                    {"/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf", "fonts-dejavu-core"});
    } else {
      REQUIRE_PEERS({"/usr/bin/sway", "sway"}, {"/usr/bin/grim", "grim"}, {"/usr/bin/tmux", "tmux"},
                    {"/usr/bin/convert", "imagemagick"},
                    {"/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf", "fonts-dejavu-core"});
    }
    if (GetParam().source == Source::I3blocks) {
      REQUIRE_PEERS({"/usr/bin/i3blocks", "i3blocks"});
    }
    config = kConfig;
    std::string error;
    blocks = blocksOf(fs::path(EXAMPLES_DIR) / config, error);
    ASSERT_FALSE(blocks.empty()) << "the blocks of " << config << " cannot be read: " << error;
    fs::permissions(tools.path, fs::perms(0755));
    // Each block's program, a stand-in that stays running until tmux is ended.
    for (const Expected& block : blocks) {
      const fs::path stub = tools.path / block.cmd.substr(0, block.cmd.find(' '));
      std::ofstream(stub) << "#!/bin/sh\nexec sleep 600\n";
      fs::permissions(stub, fs::perms(0755));
    }
    fs::copy_file(STATUS_DRIVER, tools.path / "status_driver");
    fs::copy_file(APP_PATH, tools.path / "app.bin");
    const fs::path recorder = tools.path / "app";
    ASSERT_NO_FATAL_FAILURE(
        copyConfig(fs::path(EXAMPLES_DIR) / kConfig, tools.path / kConfig, recorder));
    std::ofstream(recorder) << "#!/bin/sh\n"
                            << "echo \"start $$ ${BLOCK_NAME:-?} ${BLOCK_BUTTON:-none}\" >> '"
                            << runLog.string() << "'\n'" << (tools.path / "app.bin").string()
                            << "' \"$@\"\nstatus=$?\necho \"end $$ $status\" >> '"
                            << runLog.string() << "'\nexit $status\n";
    fs::permissions(recorder, fs::perms(0755));
    if (GetParam().source == Source::I3blocks) {
      // The status command that the configuration gives is the README's, word for word.
      const std::string command = statusCommandOf(tools.path / kConfig);
      ASSERT_NE(command, "") << kConfig << " gives no status_command";
      std::ifstream readme(README_PATH);
      const std::string text((std::istreambuf_iterator<char>(readme)),
                             std::istreambuf_iterator<char>());
      ASSERT_NE(text.find("\n  status_command " + command + "\n"), std::string::npos)
          << "the README's bar section does not give: status_command " << command;
    }
    for (const fs::path& log : {runLog, eventLog}) {
      const std::ofstream created(log);
      fs::permissions(log, fs::perms(0666));  // sway's user appends to it
    }
  }

  void TearDown() override {
    if (clicks == 0) return;
    RecordProperty("clicks", clicks);
    RecordProperty("unhandled_clicks", unhandled);
    std::cerr << "[   peer   ] " << GetParam().title << ": " << unhandled << " of " << clicks
              << " clicks never sent by the bar\n";
    if (dropped > 0) {
      std::cerr << "[  FAILED  ] " << GetParam().title << ": " << dropped << " of " << clicks
                << " clicks sent by the bar and dropped by the status source\n";
    }
  }

  // Clicks the middle of `box` until the status source runs `block` with this button, and waits
  // until that run is over. A click that the bar never sends is the bar's: it is made again, up
  // to kClickAttempts times, and counted. Everything after that is checked once: a click sent for
  // another block (the block's line names it wrongly), a block that is no longer drawn, a run of
  // ours that does not end. A click that the status source had and did not act on fails the test
  // too, and is counted and made again, so that a run shows how many it drops.
  void clickUntilRun(const Desktop& desktop, const Box& box, const Expected& block, int button) {
    const std::string name = std::to_string(button);
    const auto count = [&](bool ended) {
      int n = 0;
      for (const BlockRun& run : readRuns(runLog)) {
        n += static_cast<int>(run.block == block.name && run.button == name &&
                              (run.ended || !ended));
      }
      return n;
    };
    const int before = count(false);
    for (int attempt = 1; attempt <= kClickAttempts; ++attempt) {
      const std::size_t sent = readEvents(eventLog).size();
      desktop.click((box.left + box.right) / 2, (box.top + box.bottom) / 2, button);
      ++clicks;
      if (waitUntil([&] { return count(false) > before; }, scaledSeconds(5))) {
        ASSERT_TRUE(waitUntil([&] { return count(true) > before; }, scaledSeconds(10)))
            << "the run of " << block.name << " with button " << name << " did not end";
        return;
      }
      const std::vector<ClickEvent> events = readEvents(eventLog);
      for (std::size_t i = sent; i < events.size(); ++i) {
        ASSERT_EQ(events[i].block, block.name)
            << "a click on " << block.name << " was sent for the block named '" << events[i].block
            << "': the block's line gave the bar that name";
      }
      if (events.size() > sent) {
        ADD_FAILURE() << "the status source had click " << clicks << ", on " << block.name
                      << " with button " << events[sent].button << ", and did not run the block";
        ++dropped;
        --attempt;  // the status source's, not the bar's
        if (dropped > 100) return;
        continue;
      }
      const Image shot = desktop.screenshot("after-click");
      ASSERT_GE(countIn(shot, box, parseRgb(block.bg)), box.width() * box.height() / 2)
          << block.name << " is no longer drawn after its last run: the bar rejected its line";
      ++unhandled;
    }
    FAIL() << "the bar never sent a click on " << block.name << " after " << kClickAttempts
           << " clicks with button " << name;
  }

  // Once no run is under way: the detached sessions, and the sessions that the runs so far must
  // have started, one for each run with button 1. A run that starts while the sessions are listed
  // makes it look again.
  [[nodiscard]] std::pair<std::multiset<std::string>, std::multiset<std::string>> sessions(
      const Desktop& desktop) const {
    for (;;) {
      std::vector<BlockRun> runs;
      EXPECT_TRUE(waitUntil(
          [&] {
            runs = readRuns(runLog);
            return std::all_of(runs.begin(), runs.end(), [](const BlockRun& r) { return r.ended; });
          },
          scaledSeconds(10)))
          << "a run of the block did not end";
      const auto panes = asSet(desktop.tmuxPanes());
      if (readRuns(runLog) != runs) continue;
      std::multiset<std::string> expected;
      for (const BlockRun& run : runs) {
        EXPECT_EQ(run.status, 0) << run.block << " with button " << run.button;
        if (run.button != "1") continue;
        for (const Expected& block : blocks) {
          if (block.name == run.block) expected.insert("detached alive " + block.cmd);
        }
      }
      return {panes, expected};
    }
  }

  // Copies an example configuration with each block's command running the program through
  // `recorder`. Each command must run the program by the name that PATH finds it by, first in
  // the command or first in a command substitution.
  static void copyConfig(const fs::path& from, const fs::path& to, const fs::path& recorder) {
    std::ifstream in(from);
    ASSERT_TRUE(in) << "no configuration " << from;
    std::ofstream out(to);
    const std::string name = std::string(APP_COMMAND) + " ";
    for (std::string line; std::getline(in, line);) {
      if (line.rfind("command=", 0) == 0) {
        const std::size_t at = line.find(name);
        ASSERT_TRUE(at != std::string::npos && (line[at - 1] == '=' || line[at - 1] == '('))
            << from << ": the block's command does not run " << APP_COMMAND << ": " << line;
        line.replace(at, name.size(), recorder.string() + " ");
      }
      out << line << '\n';
    }
  }

  // What the bar runs: the events recorded, then the status source. i3blocks runs through the
  // configuration's status_command (APP_STATUS_COMMAND in its place tries another), on the copy
  // of that configuration.
  [[nodiscard]] std::string statusCommand() const {
    const std::string dir = tools.path.string() + "/";
    std::string source = dir + "status_driver " + dir + kConfig;
    if (GetParam().source == Source::I3blocks) {
      const char* tried = std::getenv("APP_STATUS_COMMAND");
      source = (tried != nullptr ? tried : statusCommandOf(tools.path / kConfig)) + " -c " + dir +
               kConfig;
    }
    return "tee -a " + eventLog.string() + " | " + source;
  }

  // Waits until every block is drawn; returns the screenshot that shows them, and their boxes.
  void waitUntilDrawn(const Desktop& desktop, std::optional<Image>& shot,
                      std::vector<std::optional<Box>>& boxes) const {
    std::vector<Rgb> colours;
    colours.reserve(blocks.size());
    for (const Expected& block : blocks) colours.push_back(parseRgb(block.bg));
    Drawn drawn = waitForBoxes(desktop, colours, kBarRows, scaledSeconds(20));
    shot = std::move(drawn.shot);
    boxes = std::move(drawn.boxes);
    for (const auto& box : boxes) {
      if (box) continue;
      const fs::path kept = fs::path(OUTPUT_DIR) / (std::string(GetParam().title) + "-failed.ppm");
      if (shot) {
        fs::copy_file(desktop.folder() / "bar.ppm", kept, fs::copy_options::overwrite_existing);
      }
      FAIL() << diagnose(desktop, shot, blocks, config, boxes) << " (screenshot: " << kept.string()
             << ")";
    }
  }

  // A left click on each block in turn: the run that it brings starts the block's command in a
  // detached session, and nothing else.
  void clickEachLeft(const Desktop& desktop, const std::vector<std::optional<Box>>& boxes) {
    for (std::size_t i = 0; i < blocks.size(); ++i) {
      clickUntilRun(desktop, *boxes[i], blocks[i], 1);
      if (HasFatalFailure() || dropped > 100) return;
      const auto [panes, expected] = sessions(desktop);
      EXPECT_EQ(panes, expected) << "after a left click on [" << blocks[i].name << "] of "
                                 << config;
    }
  }
};

TEST_P(Bar, DrawsEachBlockAsMarkupAndStartsItsCommandOnAClick) {
  Desktop desktop(GetParam().bar, statusCommand(), {tools.path.string()});

  std::optional<Image> shot;
  std::vector<std::optional<Box>> boxes;
  waitUntilDrawn(desktop, shot, boxes);
  if (HasFatalFailure()) return;

  const int seam = seamOf(GetParam().bar);
  int left = shot->width;
  int inBlocks = 0;
  // Where a check fails, the screenshot is kept and named with the block.
  const fs::path kept = fs::path(OUTPUT_DIR) / (std::string(GetParam().title) + "-drawn.ppm");
  fs::copy_file(desktop.folder() / "bar.ppm", kept, fs::copy_options::overwrite_existing);
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    const Expected& block = blocks[i];
    const Box& box = *boxes[i];
    SCOPED_TRACE("block [" + block.name + "] of " + config + ", background " + block.bg +
                 ", text " + block.fg + " (screenshot: " + kept.string() + ")");
    // Solid: the background fills most of its box; the rest is the label's text.
    const int area = box.width() * box.height();
    EXPECT_GE(box.height(), 12);
    EXPECT_GE(box.width(), 8 * static_cast<int>(block.name.size()));
    EXPECT_GE(countIn(*shot, box, parseRgb(block.bg)), area / 2);
    // The text: glyph edges blend into the background, but the strokes are the foreground colour
    // itself. #DDDDDD in place of #ffffff, say, leaves none within these few steps.
    EXPECT_GE(countIn(*shot, box, parseRgb(block.fg), kTextTolerance), kTextPixels)
        << "too little text of its colour " << block.fg;
    // With no separator and no gap, each block begins where the one before it ends, or where the
    // bar's seam after it ends; a separator line would stand between them. The last block may
    // have a seam after it too.
    const bool last = i + 1 == blocks.size();
    const Box after{box.right, box.top,
                    last ? std::min(box.right + seam, shot->width) : boxes[i + 1]->left,
                    box.bottom};
    EXPECT_GE(after.width(), 0) << "blocks out of order";
    EXPECT_LE(after.width(), seam) << "a gap or a separator after the block";
    if (after.width() > 0 && (!last || countNotIn(*shot, after, kBarBackground) > 0)) {
      EXPECT_TRUE(blendedIn(*shot, after, parseRgb(block.bg), kBarBackground))
          << "the seam after the block is not its colour blended with the bar's";
      inBlocks += countNotIn(*shot, after, kBarBackground);
    }
    left = std::min(left, box.left);
    inBlocks += countNotIn(*shot, box, kBarBackground);
  }
  // Beside the blocks, down to their foot, the status area is bare: raw markup, a separator or
  // a block of the status source's own would show there.
  const Box status{left / 2, 0, shot->width, boxes[0]->bottom};
  EXPECT_EQ(countNotIn(*shot, status, kBarBackground) - inBlocks, 0)
      << "pixels drawn beside the " << blocks.size() << " blocks of " << config
      << " (raw markup, a separator, or a block that " << config
      << " does not have) (screenshot: " << kept.string() << ")";

  // The picture of the case run: pick one with ctest -R.
  if (const char* picture = std::getenv("APP_SCREENSHOT")) {
    desktop.saveTop(picture, boxes[0]->bottom + 4);
  }

  // A left click on each block, APP_CLICK_ROUNDS times.
  const char* rounds = std::getenv("APP_CLICK_ROUNDS");
  for (int round = rounds != nullptr ? std::atoi(rounds) : 1; round > 0; --round) {
    clickEachLeft(desktop, boxes);
    if (HasFatalFailure() || dropped > 100) return;
  }

  // A right click on each block brings a run of it that starts nothing.
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    clickUntilRun(desktop, *boxes[i], blocks[i], 3);
    if (HasFatalFailure() || dropped > 100) return;
  }
  const auto [panes, expected] = sessions(desktop);
  EXPECT_EQ(panes, expected) << "after a right click on each block";

  // As a user restarts i3 or reloads sway: a new bar with a new status command, whose clicks
  // reach the blocks as before. The old pipeline must end with the old bar, which the desktop
  // checks when it ends.
  desktop.restart();
  waitUntilDrawn(desktop, shot, boxes);
  if (HasFatalFailure()) return;
  clickEachLeft(desktop, boxes);
}

// Each bar with the machine's i3blocks; where that is older than 1.5, each bar with the line that
// 1.5 gets too, which no real status source of the machine hands it.
std::vector<BarCase> barCases() {
  std::vector<BarCase> cases = {{"I3bar_I3blocks", BarProgram::I3bar, Source::I3blocks},
                                {"Swaybar_I3blocks", BarProgram::Swaybar, Source::I3blocks}};
  if (const int version = i3blocksVersion(); version == 0 || version < 105) {
    cases.push_back({"I3bar_LineAsIs", BarProgram::I3bar, Source::LineAsIs});
    cases.push_back({"Swaybar_LineAsIs", BarProgram::Swaybar, Source::LineAsIs});
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(RealBar, Bar, testing::ValuesIn(barCases()),
                         [](const testing::TestParamInfo<BarCase>& info) {
                           return info.param.title;
                         });

}  // namespace
