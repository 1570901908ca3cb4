// Labels that i3blocks could draw otherwise than typed, in the real bars fed by the machine's real
// i3blocks: each must be drawn as the README says, pixel for pixel the same as the span of what it
// must show, handed to the same bar as plain JSON by the status driver.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "desktop.hpp"
#include "image.hpp"
#include "peers.hpp"
#include "temp_folder.hpp"

namespace {

namespace fs = std::filesystem;

struct Label {
  const char* title;
  std::string typed;    // the -name given
  std::string drawn14;  // what i3blocks 1.4 must draw
  std::string drawn15;  // what 1.5 and newer must draw; empty where the README says nothing
  std::string bg;
};

const std::vector<Label> kLabels = {
    {"a backslash", R"(C:\temp)", R"(C:\temp)", R"(C:\temp)", "#204a87"},
    {"an escape spelled out", R"(\u003c x)", R"(\u003c x)", R"(\u003c x)", "#5c3566"},
    {"a double quote", R"(say "hi")", "say 'hi'", R"(say "hi")", "#8f5902"},
    {"an ampersand", "R&D", "RetD", "RetD", "#a40000"},
    // What a bar makes of a tab that reaches it is the bar's.
    {"a control character", "a\tb",
     "a\xEF\xBF\xBD"
     "b",
     "", "#4e9a06"},
};
constexpr const char* kFg = "#ffffff";
constexpr int kBarRows = 40;  // the bar is at the top and less high than this

struct LabelCase {
  const char* title;
  BarProgram bar;
};

void PrintTo(const LabelCase& c, std::ostream* os) {
  *os << c.title;
}

class Labels : public testing::TestWithParam<LabelCase> {
 protected:
  TempFolder tools;  // open to sway's user

  static void writeFile(const fs::path& file, const std::string& text) {
    std::ofstream(file, std::ios::binary) << text;
    fs::permissions(file, fs::perms(0755));
  }

  // Starts the bar with `statusCommand`, waits for a block of each label's colour, and returns
  // the screenshot with the boxes; fails where one is missing, keeping the screenshot as `name`.
  [[nodiscard]] Drawn draw(const std::string& statusCommand, const std::vector<Label>& labels,
                           const std::string& name) const {
    Desktop desktop(GetParam().bar, statusCommand, {tools.path.string()});
    std::vector<Rgb> colours;
    colours.reserve(labels.size());
    for (const Label& label : labels) colours.push_back(parseRgb(label.bg));
    Drawn drawn = waitForBoxes(desktop, colours, kBarRows, scaledSeconds(20));
    const fs::path kept =
        fs::path(OUTPUT_DIR) / (std::string(GetParam().title) + "-" + name + ".ppm");
    if (drawn.shot)
      fs::copy_file(desktop.folder() / "bar.ppm", kept, fs::copy_options::overwrite_existing);
    for (std::size_t i = 0; i < labels.size(); ++i) {
      EXPECT_TRUE(drawn.boxes[i].has_value())
          << "the label with " << labels[i].title << " is not drawn by " << statusCommand
          << " (screenshot: " << kept.string() << "). The desktop's log:\n"
          << desktop.log();
    }
    return drawn;
  }
};

// How many pixels differ between the two boxes, laid over each other from their top left; -1
// where the boxes differ in size.
int differences(const Image& a, const Box& boxA, const Image& b, const Box& boxB) {
  if (boxA.width() != boxB.width() || boxA.height() != boxB.height()) return -1;
  int count = 0;
  for (int y = 0; y < boxA.height(); ++y) {
    for (int x = 0; x < boxA.width(); ++x) {
      count += static_cast<int>(
          !(a.at(boxA.left + x, boxA.top + y) == b.at(boxB.left + x, boxB.top + y)));
    }
  }
  return count;
}

TEST_P(Labels, AreDrawnAsTheReadmeSays) {
  if (GetParam().bar == BarProgram::I3bar) {
    REQUIRE_PEERS({"/usr/bin/Xvfb", "xvfb"}, {"/usr/bin/i3", "i3-wm"},
                  {"/usr/bin/import", "imagemagick"}, {"/usr/bin/i3blocks", "i3blocks"},
                  {"/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf", "fonts-dejavu-core"});
  } else {
    REQUIRE_PEERS({"/usr/bin/sway", "sway"}, {"/usr/bin/grim", "grim"},
                  {"/usr/bin/convert", "imagemagick"}, {"/usr/bin/i3blocks", "i3blocks"},
                  {"/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf", "fonts-dejavu-core"});
  }
  const bool old = i3blocksVersion() < 105;
  std::vector<Label> labels;
  for (const Label& label : kLabels) {
    if (!(old ? label.drawn14 : label.drawn15).empty()) labels.push_back(label);
  }
  fs::permissions(tools.path, fs::perms(0755));
  const fs::path program = tools.path / "i3blocks-tmux-launcher";
  fs::copy_file(APP_PATH, program);
  fs::copy_file(STATUS_DRIVER, tools.path / "status_driver");

  // The labels through the program and the real i3blocks; what each must show through the status
  // driver, as JSON that any bar reads right.
  std::string typed;
  std::string expected;
  for (std::size_t i = 0; i < labels.size(); ++i) {
    const Label& label = labels[i];
    const std::string n = std::to_string(i);
    writeFile(tools.path / ("label-" + n), label.typed);
    typed += "[label-" + n + "]\ncommand=" + program.string() + " -name \"$(cat " +
             (tools.path / ("label-" + n)).string() + ")\" -bg-color '" + label.bg +
             "' -fg-color '" + kFg + "'\nformat=json\nmarkup=pango\ninterval=once\n\n";
    const nlohmann::json line = {
        {"full_text", "<span background=\"" + label.bg + "\" foreground=\"" + kFg + "\"> " +
                          (old ? label.drawn14 : label.drawn15) + " </span>"},
        {"align", "left"},
        {"name", "expected-" + n},
        {"urgent", false},
        {"separator", false},
        {"separator_block_width", 0}};
    writeFile(tools.path / ("expected-" + n), line.dump() + "\n");
    expected += "[expected-" + n + "]\ncommand=cat " + (tools.path / ("expected-" + n)).string() +
                "\nmarkup=pango\n\n";
  }
  writeFile(tools.path / "typed.conf", typed);
  writeFile(tools.path / "expected.conf", expected);

  const Drawn asTyped =
      draw("sed -nu p | i3blocks -c " + (tools.path / "typed.conf").string(), labels, "typed");
  if (HasFailure()) return;
  const Drawn asExpected =
      draw((tools.path / "status_driver").string() + " " + (tools.path / "expected.conf").string(),
           labels, "expected");
  if (HasFailure()) return;
  for (std::size_t i = 0; i < labels.size(); ++i) {
    const int count =
        differences(*asTyped.shot, *asTyped.boxes[i], *asExpected.shot, *asExpected.boxes[i]);
    EXPECT_EQ(count, 0) << "-name '" << labels[i].typed << "' (" << labels[i].title
                        << ") is not drawn as '" << (old ? labels[i].drawn14 : labels[i].drawn15)
                        << "' under i3blocks " << (old ? "1.4" : "1.5")
                        << (count < 0 ? ": its box is of another size" : "") << " (screenshots in "
                        << OUTPUT_DIR << ")";
  }
}

INSTANTIATE_TEST_SUITE_P(RealBar, Labels,
                         testing::Values(LabelCase{"I3bar_Labels", BarProgram::I3bar},
                                         LabelCase{"Swaybar_Labels", BarProgram::Swaybar}),
                         [](const testing::TestParamInfo<LabelCase>& info) {
                           return info.param.title;
                         });

}  // namespace
