// The JSON line of a block record: member order, values and the escaping of every kind of byte.
#include "rendering/block.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "print_string.hpp"
#include "rendering/text.hpp"

namespace {

using rendering::Block;
using rendering::BlockOptions;

TEST(Block, WritesTheLabelSpanAsTheBarReadsIt) {
  BlockOptions block;
  block.FullText = rendering::TextWithPadding("shell", "#ffffff", "#333333");
  block.Align = "left";
  EXPECT_EQ(Block("app", block),
            R"({"full_text":"<span background=\"#333333\" foreground=\"#ffffff\"> shell </span>",)"
            R"("align":"left","name":"app","urgent":false,"separator":false,)"
            R"("separator_block_width":0})");
}

TEST(Block, WritesEveryMemberOfAnEmptyRecord) {
  EXPECT_EQ(Block("app", {}),
            R"({"full_text":"","align":"","name":"app","urgent":false,"separator":false,)"
            R"("separator_block_width":0})");
}

TEST(Block, NamesTheLineAfterItsArgumentNotTheRecord) {
  BlockOptions block;
  block.Name = "other";
  const strings::String line = Block("app", block);
  EXPECT_NE(line.view().find(R"("name":"app")"), std::string::npos) << line.view();
  EXPECT_EQ(line.view().find("other"), std::string::npos) << line.view();
}

TEST(Block, WritesFlagsAndNegativeWidth) {
  BlockOptions block;
  block.Urgent = true;
  block.Separator = true;
  block.SeparatorBlockWidth = -4;
  EXPECT_EQ(Block("app", block),
            R"({"full_text":"","align":"","name":"app","urgent":true,"separator":true,)"
            R"("separator_block_width":-4})");
  block.SeparatorBlockWidth = INT64_MIN;
  EXPECT_NE(Block("app", block).view().find(R"("separator_block_width":-9223372036854775808})"),
            std::string::npos);
}

TEST(Block, TurnsAmpersandsIntoEtInEveryText) {
  BlockOptions block;
  block.FullText = "R&D";
  block.Align = "l&r";
  EXPECT_EQ(Block("a&b", block),
            R"({"full_text":"RetD","align":"letr","name":"aetb","urgent":false,)"
            R"("separator":false,"separator_block_width":0})");
}

// A text ends where its view ends, even inside a character whose bytes go on in the buffer.
TEST(Block, EndsATextAtTheEndOfItsView) {
  const std::string buffer = "\xc3\xa9";  // é
  const strings::String line = Block(std::string_view(buffer).substr(0, 1), {});
  EXPECT_NE(line.view().find(R"("name":"\ufffd")"), std::string::npos) << line.view();
}

struct Escape {
  const char* name;
  std::string text;
  std::string json;  // what stands between the quotes of full_text
};

void PrintTo(const Escape& c, std::ostream* os) {
  *os << c.name;
}

class Escaping : public testing::TestWithParam<Escape> {};

TEST_P(Escaping, EscapesTheText) {
  BlockOptions block;
  block.FullText = GetParam().text;
  const std::string line(Block("app", block).view());
  const std::string prefix = R"({"full_text":")";
  const std::string suffix = R"(","align":"","name":"app",)";
  ASSERT_EQ(line.substr(0, prefix.size()), prefix) << line;
  const std::size_t end = line.find(suffix, prefix.size());
  ASSERT_NE(end, std::string::npos) << line;
  EXPECT_EQ(line.substr(prefix.size(), end - prefix.size()), GetParam().json);
}

using namespace std::string_literals;

INSTANTIATE_TEST_SUITE_P(
    Bytes, Escaping,
    testing::Values(
        Escape{"Markup", R"(<b a="1">x</b>)", R"(<b a=\"1\">x</b>)"},
        Escape{"Backslash", R"(a\b)", R"(a\\b)"},
        Escape{"LineFeedReturnTab", "\n\r\t", R"(\n\r\t)"},
        Escape{"OtherControlsAsHex", "\x01\x08\x0c\x1b\x1f"s + '\0',
               R"(\u0001\u0008\u000c\u001b\u001f\u0000)"},
        Escape{"DelCopied", "\x7f", "\x7f"},
        Escape{"TwoThreeFourByteCharacters", "\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80",
               "\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80"},
        Escape{"LineAndParagraphSeparators", "\xe2\x80\xa8\xe2\x80\xa9", R"(\u2028\u2029)"},
        Escape{"LoneFF", "\xff", R"(\ufffd)"}, Escape{"StrayContinuation", "\x80x", R"(\ufffdx)"},
        Escape{"TruncatedBeforeLetter", "\xe2\x80z", R"(\ufffd\ufffdz)"},
        Escape{"TruncatedAtEnd", "a\xf0\x9f\x98", R"(a\ufffd\ufffd\ufffd)"},
        Escape{"TruncatedTwoByteAtEnd", "a\xc3", R"(a\ufffd)"},
        Escape{"TruncatedThreeByteAtEnd", "a\xe2\x82", R"(a\ufffd\ufffd)"},
        // Each byte of an overlong form is replaced: lead C0 and C1, and E0 or F0 followed by a
        // byte below the least that their length allows (A0 and 90).
        Escape{"OverlongTwoByte", "\xc0\xaf\xc1\xbf", R"(\ufffd\ufffd\ufffd\ufffd)"},
        Escape{"OverlongThreeByte", "\xe0\x80\xaf\xe0\x9f\xbf",
               R"(\ufffd\ufffd\ufffd\ufffd\ufffd\ufffd)"},
        Escape{"OverlongFourByte", "\xf0\x80\x80\xaf\xf0\x8f\xbf\xbf",
               R"(\ufffd\ufffd\ufffd\ufffd\ufffd\ufffd\ufffd\ufffd)"},
        Escape{"Surrogates", "\xed\xa0\x80\xed\xbf\xbf", R"(\ufffd\ufffd\ufffd\ufffd\ufffd\ufffd)"},
        Escape{"AboveMax", "\xf4\x90\x80\x80", R"(\ufffd\ufffd\ufffd\ufffd)"},
        // No character starts with F5 to FF: each lead and each byte after it is replaced.
        Escape{"LeadsF5ToF7", "\xf5\x80\x80\x80\xf7\xbf\xbf\xbf",
               R"(\ufffd\ufffd\ufffd\ufffd\ufffd\ufffd\ufffd\ufffd)"},
        Escape{"LeadsF8ToFF", "\xf8\x88\x80\x80\x80\xfc\xfe\xff",
               R"(\ufffd\ufffd\ufffd\ufffd\ufffd\ufffd\ufffd\ufffd)"},
        Escape{"HighestCharacters", "\xed\x9f\xbf\xf4\x8f\xbf\xbf", "\xed\x9f\xbf\xf4\x8f\xbf\xbf"},
        // A backslash and the letters of an escape are text, and must stay text.
        Escape{"BackslashBeforeEscapeLetters", R"(\u003c\u003e\u0026)",
               R"(\\u003c\\u003e\\u0026)"}),
    [](const testing::TestParamInfo<Escape>& info) { return info.param.name; });

}  // namespace
