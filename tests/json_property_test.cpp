// Over many generated texts, the block line is valid JSON that decodes to what was given, and
// matches the plain escape-then-replace serialisation wherever that one is sound; and the line for
// i3blocks 1.4, through a model of 1.4, reaches the bar as valid JSON of what the bar must draw.
#include <gtest/gtest.h>

#include <cstdint>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <string_view>

#include "i3blocks14.hpp"
#include "json_reference.hpp"
#include "print_string.hpp"
#include "rendering/block.hpp"
#include "rendering/raw_block.hpp"

namespace {

void replaceAll(std::string& s, std::string_view from, std::string_view to) {
  for (std::size_t at = 0; (at = s.find(from, at)) != std::string::npos; at += to.size()) {
    s.replace(at, from.size(), to);
  }
}

// The line as a general JSON encoder writes it (with "<", ">" and "&" as \u escapes), after
// plain textual replacements of those escapes: the bar's format for texts without a backslash
// before the letters of such an escape.
std::string escapedThenReplaced(std::string_view name, const rendering::BlockOptions& b) {
  const auto quote = [](std::string_view s) {
    std::string out = "\"";
    for (char ch : decoded(s)) {  // decoding already turned each "&" into "et"
      const auto c = static_cast<unsigned char>(ch);
      constexpr char kHex[] = "0123456789abcdef";
      if (c == '"' || c == '\\') {
        out += '\\';
        out += ch;
      } else if (c == '\n') {
        out += "\\n";
      } else if (c == '\r') {
        out += "\\r";
      } else if (c == '\t') {
        out += "\\t";
      } else if (c < 0x20 || c == '<' || c == '>') {
        out += "\\u00";
        out += kHex[c >> 4];
        out += kHex[c & 15];
      } else {
        out += ch;
      }
    }
    replaceAll(out, "\xEF\xBF\xBD", "\\ufffd");
    replaceAll(out, "\xE2\x80\xA8", "\\u2028");
    replaceAll(out, "\xE2\x80\xA9", "\\u2029");
    return out + "\"";
  };
  std::string line = "{\"full_text\":" + quote(b.FullText) + ",\"align\":" + quote(b.Align) +
                     ",\"name\":" + quote(name) + ",\"urgent\":" + (b.Urgent ? "true" : "false") +
                     ",\"separator\":" + (b.Separator ? "true" : "false") +
                     ",\"separator_block_width\":" + std::to_string(b.SeparatorBlockWidth) + "}";
  replaceAll(line, "\\u003c", "<");
  replaceAll(line, "\\u003e", ">");
  return line;
}

std::string randomText(std::mt19937& random) {
  static const char* const kPieces[] = {
      "a",
      "Z",
      " ",
      "<",
      ">",
      "&",
      "\"",
      "\\",
      "\n",
      "\t",
      "\x1b",
      "\x7f",
      "<span>",
      "\\u003c",
      "\\u0026",
      "\\\\u003e",
      "\xc3\xa9",
      "\xe2\x82\xac",
      "\xf0\x9f\x98\x80",
      "\xe2\x80\xa8",
      "\xe2\x80\xa9",
      "\xed\xa0\x80",
      "\xc0\xaf",
      "\xf4\x90\x80\x80",
      "\xe2\x80",
      "\x80",
      "\xff",
      // Names of members that i3blocks 1.4 searches its line for.
      "name",
      "urgent",
      "markup",
  };
  // Beyond the pieces: a random byte, or a random lead byte with up to three continuation bytes,
  // which forms every kind of sequence, well-formed or not (overlong, surrogate, too high, cut).
  const std::size_t kRandomByte = std::size(kPieces);
  const std::size_t kRandomSequence = kRandomByte + 1;
  std::uniform_int_distribution<int> length(0, 12);
  std::uniform_int_distribution<std::size_t> piece(0, kRandomSequence);
  std::uniform_int_distribution<int> byte(0, 255);
  std::uniform_int_distribution<int> lead(0xC0, 0xFF);
  std::uniform_int_distribution<int> continuation(0x80, 0xBF);
  std::uniform_int_distribution<int> continuations(0, 3);
  std::string text;
  for (int n = length(random); n > 0; --n) {
    const std::size_t k = piece(random);
    if (k == kRandomByte) {
      text += static_cast<char>(byte(random));
    } else if (k == kRandomSequence) {
      text += static_cast<char>(lead(random));
      for (int more = continuations(random); more > 0; --more) {
        text += static_cast<char>(continuation(random));
      }
    } else {
      text += kPieces[k];
    }
  }
  return text;
}

// Every length from empty to well past the widths that a serialiser may take texts in, plain and
// between bytes that need escaping, written exactly as the plain serialisation writes it: a
// serialiser that reads or writes past a text's end shows up at one of these lengths.
TEST(BlockLengths, EveryLengthIsWrittenExactly) {
  const std::pair<std::string, std::string> ends[] = {
      {"", ""}, {"\"", "\\"}, {"&", "\n"}, {"\x01", "\xff"}, {"\xc3\xa9", "\xe2\x80\xa8"}};
  for (const auto& [head, tail] : ends) {
    std::string plain;
    for (std::size_t n = 0; n <= 64; plain += static_cast<char>('a' + n++ % 26)) {
      rendering::BlockOptions block;
      block.FullText = head;
      block.FullText.append(plain).append(tail);
      block.Align = plain;
      const std::string name = plain + tail;
      EXPECT_EQ(rendering::Block(name, block).view(), escapedThenReplaced(name, block))
          << "a plain run of " << n << " bytes between \"" << head << "\" and \"" << tail << '"';
    }
  }
}

TEST(BlockProperty, EveryLineIsJsonThatDecodesToTheTexts) {
  std::mt19937 random(20261215);
  for (int round = 0; round < 20000; ++round) {
    rendering::BlockOptions block;
    block.FullText = randomText(random);
    // Now and then a long text, which the serialiser writes out in several pieces.
    for (int more = round % 50 == 0 ? 1000 : 0; more > 0; --more)
      block.FullText += randomText(random);
    block.Align = randomText(random);
    block.Name = randomText(random);
    block.Urgent = round % 2 == 1;
    block.Separator = round % 3 == 1;
    block.SeparatorBlockWidth = static_cast<std::int64_t>(random()) - (1LL << 31);
    const std::string name = randomText(random);
    const std::string line(rendering::Block(name, block).view());
    SCOPED_TRACE(line);

    EXPECT_EQ(lineMismatch(line, name, block), "");
    const std::string raw(rendering::RawBlock(name, block).view());
    EXPECT_EQ(i3blocks14::handedOnMismatch(raw + "\n", name, block), "") << raw;

    const bool plainBackslashes =
        (std::string(block.FullText) + std::string(block.Align) + name).find("\\u00") ==
        std::string::npos;
    if (plainBackslashes) {
      EXPECT_EQ(line, escapedThenReplaced(name, block));
    }
  }
}

}  // namespace
