// The label's Pango span and the palette behind its default colours.
#include "rendering/text.hpp"

#include <gtest/gtest.h>

#include "print_string.hpp"
#include "rendering/color.hpp"

namespace {

using rendering::Color;
using rendering::Text;
using rendering::TextWithPadding;

// The label's tags and bare ampersand must come through unescaped, and comparing whole strings
// also pins the attribute order and quoting.
TEST(Text, PutsBackgroundFirstAndInsertsEverythingUnchanged) {
  EXPECT_EQ(Text("<b>R&D</b>", "#ffffff", "#333333"),
            R"(<span background="#333333" foreground="#ffffff"><b>R&D</b></span>)");
  // Each colour falls back on its own: the empty background becomes #000000, while "red" stays a
  // word and is not swapped for the palette's #FF474A.
  EXPECT_EQ(Text("x", "red", ""), R"(<span background="#000000" foreground="red">x</span>)");
}

TEST(Text, FallsBackToThePaletteDefaults) {
  // These two values match default_background and default_foreground in the palette table below,
  // so a changed default must be updated in both tests.
  EXPECT_EQ(Text("x", "", ""), R"(<span background="#000000" foreground="#DDDDDD">x</span>)");
}

TEST(TextWithPadding, FramesTheLabelWithSpaces) {
  // An empty label still gets both spaces, leaving two between the tags.
  EXPECT_EQ(TextWithPadding("", "#ffffff", "#333333"),
            R"(<span background="#333333" foreground="#ffffff">  </span>)");
  EXPECT_EQ(TextWithPadding("shell", "", ""),
            R"(<span background="#000000" foreground="#DDDDDD"> shell </span>)");
}

TEST(Color, LooksUpEveryName) {
  // The "white" row cannot tell a match from a miss, since unknown names give the same value.
  const std::pair<const char*, const char*> palette[] = {
      {"grey1", "#CCCCCC"},
      {"grey2", "#DDDDDD"},
      {"white", "#E9F1FF"},
      {"red", "#FF474A"},
      {"orange", "#FF6836"},
      {"green", "#B3FF6C"},
      {"black1", "#000000"},
      {"black2", "#333333"},
      {"black3", "#222222"},
      {"black4", "#444444"},
      {"blue", "#07c0d4"},
      {"default_background", "#000000"},
      {"default_foreground", "#DDDDDD"},
      // Unknown names, matched exactly and with case, give white.
      {"", "#E9F1FF"},
      {"Blue", "#E9F1FF"},
      {"grey3", "#E9F1FF"},
      {"blue ", "#E9F1FF"},
  };
  for (const auto& [name, colour] : palette) EXPECT_EQ(Color(name), colour) << name;
}

}  // namespace
