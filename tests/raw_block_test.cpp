// The block line for i3blocks 1.4: member order, values, how each kind of byte is written bare,
// and where a text is cut.
#include "rendering/raw_block.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "print_string.hpp"
#include "rendering/text.hpp"

namespace {

using rendering::BlockOptions;
using rendering::RawBlock;
using namespace std::string_literals;

TEST(RawBlock, WritesTheLabelSpanAs14ReadsIt) {
  BlockOptions block;
  block.FullText = rendering::TextWithPadding(R"(C:\temp)", "#ffffff", "#333333");
  block.Align = "left";
  EXPECT_EQ(RawBlock("shell", block),
            R"({"urgent":"false","separator":"false","separator_block_width":"0",)"
            R"("full_text":"<span background='#333333' foreground='#ffffff'> C:\temp </span>",)"
            R"("align":"left","name":"shell"})");
}

TEST(RawBlock, WritesFlagsAndWidthAsStrings) {
  BlockOptions block;
  block.Urgent = true;
  block.Separator = true;
  block.SeparatorBlockWidth = -4;
  EXPECT_EQ(RawBlock("app", block),
            R"({"urgent":"true","separator":"true","separator_block_width":"-4",)"
            R"("full_text":"","align":"","name":"app"})");
}

// 1.4 routes a click by the name as the bar writes it back: an "&" there stays one, while the
// bar draws it as "et" in the texts.
TEST(RawBlock, KeepsTheNamesAmpersand) {
  BlockOptions block;
  block.FullText = "R&D";
  block.Align = "a&b";
  EXPECT_EQ(RawBlock("R&D", block),
            R"({"urgent":"false","separator":"false","separator_block_width":"0",)"
            R"("full_text":"RetD","align":"aetb","name":"R&D"})");
}

// Without the name member, 1.4 names the block after its section, and no key is found in it.
TEST(RawBlock, UnnamedLeavesTheNameOut) {
  BlockOptions block;
  block.FullText = "x";
  block.Align = "left";
  EXPECT_EQ(RawBlockUnnamed(block),
            R"({"urgent":"false","separator":"false","separator_block_width":"0",)"
            R"("full_text":"x","align":"left"})");
  block.FullText.fail();
  EXPECT_TRUE(RawBlockUnnamed(block).failed());
}

TEST(RawBlock, FailsWithAFailedText) {
  BlockOptions block;
  block.FullText.fail();
  EXPECT_TRUE(RawBlock("app", block).failed());
  EXPECT_FALSE(RawBlock("app", {}).failed());
}

struct Bare {
  const char* name;
  std::string text;
  std::string written;  // what stands between the quotes of full_text
};

void PrintTo(const Bare& c, std::ostream* os) {
  *os << c.name;
}

class Writing : public testing::TestWithParam<Bare> {};

TEST_P(Writing, WritesTheTextBare) {
  BlockOptions block;
  block.FullText = GetParam().text;
  const std::string line(RawBlock("app", block).view());
  const std::string prefix = R"(","full_text":")";
  const std::string suffix = R"(","align":"","name":"app"})";
  const std::size_t start = line.find(prefix);
  ASSERT_NE(start, std::string::npos) << line;
  ASSERT_TRUE(line.ends_with(suffix)) << line;
  const std::size_t from = start + prefix.size();
  EXPECT_EQ(line.substr(from, line.size() - suffix.size() - from), GetParam().written);
}

const std::string kFFFD = "\xEF\xBF\xBD";

INSTANTIATE_TEST_SUITE_P(Bytes, Writing,
                         testing::Values(
                             // 1.4 ends a string at any '"'; Pango takes "'" for it.
                             Bare{"QuotesAsApostrophes", R"(<b a="1">"x"</b>)", "<b a='1'>'x'</b>"},
                             // 1.4 escapes a backslash itself: one written bare is drawn once.
                             Bare{"BackslashBare", R"(C:\temp\)", R"(C:\temp\)"},
                             Bare{"EscapeLettersBare", R"(\u003c\n\\)", R"(\u003c\n\\)"},
                             Bare{"AmpersandAsEt", "R&D", "RetD"},
                             // 1.4 writes them raw, where JSON allows none.
                             Bare{"ControlsAsReplacement", "a\n\t\x01\x1f"s + '\0' + "b",
                                  "a" + kFFFD + kFFFD + kFFFD + kFFFD + kFFFD + "b"},
                             Bare{"DelCopied", "\x7f", "\x7f"},
                             Bare{"CharactersCopied",
                                  "\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\xe2\x80\xa8",
                                  "\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\xe2\x80\xa8"},
                             Bare{"EachBadByteAsReplacement", "\xff\xe2\x80z\xed\xa0\x80",
                                  kFFFD + kFFFD + kFFFD + "z" + kFFFD + kFFFD + kFFFD}),
                         [](const testing::TestParamInfo<Bare>& info) { return info.param.name; });

// Each text as 1.4 keeps it: full_text 1023 bytes, align 7, name 31, cut at a character's end.
struct Cut {
  const char* name;
  std::string fullText;
  std::string align;
  std::string blockName;
  std::string line;
};

void PrintTo(const Cut& c, std::ostream* os) {
  *os << c.name;
}

class Cutting : public testing::TestWithParam<Cut> {};

TEST_P(Cutting, KeepsWhat14Keeps) {
  BlockOptions block;
  block.FullText = GetParam().fullText;
  block.Align = GetParam().align;
  EXPECT_EQ(
      RawBlock(GetParam().blockName, block).view(),
      R"({"urgent":"false","separator":"false","separator_block_width":"0",)" + GetParam().line);
}

const std::string k1023(1023, 'a');

INSTANTIATE_TEST_SUITE_P(
    Texts, Cutting,
    testing::Values(Cut{"AllThatFits", k1023, "1234567", std::string(31, 'n'),
                        R"("full_text":")" + k1023 + R"(","align":"1234567","name":")" +
                            std::string(31, 'n') + R"("})"},
                    Cut{"OneByteMore", k1023 + "b", "centered", std::string(32, 'n'),
                        R"("full_text":")" + k1023 + R"(","align":"centere","name":")" +
                            std::string(31, 'n') + R"("})"},
                    // A character that would end past the limit goes whole; an "et" is two.
                    Cut{"CharacterAtTheEnd", std::string(1022, 'a') + "\xc3\xa9", "123456&",
                        std::string(29, 'n') + "\xe2\x82\xac",
                        R"("full_text":")" + std::string(1022, 'a') +
                            R"(","align":"123456e","name":")" + std::string(29, 'n') + R"("})"},
                    // The name's "&" is one byte.
                    Cut{"AmpersandAtTheNamesEnd", "", "", std::string(30, 'n') + "&&",
                        R"("full_text":"","align":"","name":")" + std::string(30, 'n') + R"(&"})"},
                    Cut{"ReplacementAtTheEnd", std::string(1021, 'a') + "\xff", "", "",
                        R"("full_text":")" + std::string(1021, 'a') +
                            R"(","align":"","name":""})"}),
    [](const testing::TestParamInfo<Cut>& info) { return info.param.name; });

}  // namespace
