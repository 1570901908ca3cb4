// Writes a block record in the form that i3blocks 1.4 reads: it finds each member by searching
// for its quoted name, takes a string's bytes up to the next double quote with no unescaping, and
// writes them out again with only '"' and '\' escaped. Its buffers keep 1023 bytes of full_text,
// 31 of name and 7 of align. A text that is exactly the name of a member that 1.4 looks for is
// found in its place by that search: with the texts last, such a member reads another member's
// name or nothing, which is still valid JSON; the name comes last, so that a block named after a
// member that is not written (markup, color) only empties that member. The line without a name
// member leaves 1.4 the section's name and keys.
#include "rendering/raw_block.hpp"

#include <charconv>

#include "rendering/utf8.hpp"

namespace rendering {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

// Appends `text` between double quotes as 1.4 takes it raw, at most `limit` bytes of it, each "&"
// as `ampersand`.
void appendRaw(strings::String& out, std::string_view text, std::size_t limit,
               std::string_view ampersand) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* end = p + text.size();
  out += '"';
  for (std::size_t written = 0; p < end;) {
    const unsigned char c = *p;
    if (c >= 0x20 && c < 0x80 && c != '"' && c != '&') {  // the common case, a byte as it is
      if (written == limit) break;
      out += static_cast<char>(c);
      ++written;
      ++p;
      continue;
    }
    std::string_view piece(reinterpret_cast<const char*>(p), 1);
    std::size_t length = 1;
    if (c == '"') {
      piece = "'";  // Pango takes it as it takes '"', in an attribute and in text
    } else if (c == '&') {
      piece = ampersand;
    } else if (c < 0x20) {
      piece = kReplacement;  // no JSON string holds it raw, and 1.4 writes it raw
    } else {
      length = SequenceLength(p, end);
      if (length == 0) {
        piece = kReplacement;
        length = 1;
      } else {
        piece = std::string_view(piece.data(), length);
      }
    }
    if (written + piece.size() > limit) {  // 1.4 would cut it, perhaps inside a character
      if (c == '&') out += piece.substr(0, limit - written);
      break;
    }
    out += piece;
    written += piece.size();
    p += length;
  }
  out += '"';
}

// The line of `block`, with the name member where `name` is not null.
strings::String rawLine(const std::string_view* name, const BlockOptions& block) {
  strings::String line;
  if (block.FullText.failed() || block.Align.failed()) line.fail();
  line.reserve(block.FullText.size() + block.Align.size() + (name ? name->size() : 0) + 128);
  line += block.Urgent ? R"({"urgent":"true")" : R"({"urgent":"false")";
  line += block.Separator ? R"(,"separator":"true")" : R"(,"separator":"false")";
  line += R"(,"separator_block_width":")";
  char digits[24];
  const char* end = std::to_chars(digits, digits + sizeof digits, block.SeparatorBlockWidth).ptr;
  line += std::string_view(digits, static_cast<std::size_t>(end - digits));
  line += R"(","full_text":)";
  appendRaw(line, block.FullText, 1023, "et");
  line += ",\"align\":";
  appendRaw(line, block.Align, 7, "et");
  if (name != nullptr) {
    line += ",\"name\":";
    // Not drawn, the name keeps its "&": 1.4 routes a click to the section of the name that it
    // reads from the click, which the bar writes as the line gave it.
    appendRaw(line, *name, 31, "&");
  }
  line += '}';
  return line;
}

}  // namespace

strings::String RawBlock(std::string_view name, const BlockOptions& block) {
  return rawLine(&name, block);
}

strings::String RawBlockUnnamed(const BlockOptions& block) {
  return rawLine(nullptr, block);
}

}  // namespace rendering
