// Serialises a block record to its JSON line: fixed member order, no whitespace, every byte of
// every text accounted for (invalid UTF-8 turns into U+FFFD, one per offending byte).
#include "rendering/block.hpp"

#include <array>
#include <charconv>
#include <cstdint>

#include "rendering/utf8.hpp"

namespace rendering {
namespace {

// What each ASCII byte is written as inside a JSON string; empty where it stands for itself.
// "<" and ">" stay as they are on purpose: the bar must see the markup.
constexpr std::array<std::string_view, 128> kEscapes = [] {
  std::array<std::string_view, 128> escapes{};
  constexpr std::string_view kControls[0x20] = {
      "\\u0000", "\\u0001", "\\u0002", "\\u0003", "\\u0004", "\\u0005", "\\u0006", "\\u0007",
      "\\u0008", "\\t",     "\\n",     "\\u000b", "\\u000c", "\\r",     "\\u000e", "\\u000f",
      "\\u0010", "\\u0011", "\\u0012", "\\u0013", "\\u0014", "\\u0015", "\\u0016", "\\u0017",
      "\\u0018", "\\u0019", "\\u001a", "\\u001b", "\\u001c", "\\u001d", "\\u001e", "\\u001f",
  };
  for (std::size_t c = 0; c < 0x20; ++c) escapes[c] = kControls[c];
  escapes['"'] = "\\\"";
  escapes['\\'] = "\\\\";
  escapes['&'] = "et";
  return escapes;
}();

// Appends `text` as a JSON string, byte by byte.
void appendString(strings::String& out, std::string_view text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* end = p + text.size();
  out += '"';
  while (p < end) {
    const unsigned char c = *p;
    if (c < 0x80) {
      const std::string_view escape = kEscapes[c];
      if (escape.empty()) {
        out += static_cast<char>(c);
      } else {
        out += escape;
      }
      ++p;
      continue;
    }
    const std::size_t n = SequenceLength(p, end);
    if (n == 0) {
      out += "\\ufffd";
      ++p;
    } else if (c == 0xE2 && p[1] == 0x80 && (p[2] == 0xA8 || p[2] == 0xA9)) {
      // U+2028 and U+2029 end a line in JavaScript, so they travel escaped.
      out += p[2] == 0xA8 ? "\\u2028" : "\\u2029";
      p += n;
    } else {
      out.append(std::string_view(reinterpret_cast<const char*>(p), n));
      p += n;
    }
  }
  out += '"';
}

}  // namespace

strings::String Block(std::string_view name, const BlockOptions& block) {
  strings::String line;
  if (block.FullText.failed() || block.Align.failed()) line.fail();
  const std::size_t texts = block.FullText.size() + block.Align.size() + name.size();
  line.reserve(texts + texts / 8 + 128);
  line += "{\"full_text\":";
  appendString(line, block.FullText);
  line += ",\"align\":";
  appendString(line, block.Align);
  line += ",\"name\":";
  appendString(line, name);
  line += ",\"urgent\":";
  line += block.Urgent ? "true" : "false";
  line += ",\"separator\":";
  line += block.Separator ? "true" : "false";
  line += ",\"separator_block_width\":";
  char digits[24];
  const char* end = std::to_chars(digits, digits + sizeof digits, block.SeparatorBlockWidth).ptr;
  line += std::string_view(digits, static_cast<std::size_t>(end - digits));
  line += '}';
  return line;
}

}  // namespace rendering
