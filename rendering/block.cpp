// Serialises a block record to its JSON line: fixed member order, no whitespace, every byte of
// every text accounted for (invalid UTF-8 turns into U+FFFD, one per offending byte).
#include "rendering/block.hpp"

#include <array>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>

namespace rendering {
namespace {

// What each ASCII byte becomes, padded to eight bytes so that it is written with one fixed-size
// copy. "<" and ">" stay as they are on purpose: the bar must see the markup.
struct Escape {
  char text[7];
  unsigned char size;
};

constexpr std::array<Escape, 128> kEscapes = [] {
  std::array<Escape, 128> escapes{};
  constexpr char kHex[] = "0123456789abcdef";
  for (int c = 0; c < 128; ++c) {
    Escape& e = escapes[c];
    if (c < 0x20) {
      e = {{'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xF]}, 6};
    } else {
      e = {{static_cast<char>(c)}, 1};
    }
  }
  escapes['\n'] = {{'\\', 'n'}, 2};
  escapes['\r'] = {{'\\', 'r'}, 2};
  escapes['\t'] = {{'\\', 't'}, 2};
  escapes['"'] = {{'\\', '"'}, 2};
  escapes['\\'] = {{'\\', '\\'}, 2};
  escapes['&'] = {{'e', 't'}, 2};
  return escapes;
}();

// For each byte from 0x80 up: the length of the UTF-8 sequence that it starts (0 when none
// can start there) and the range that the sequence's second byte must lie in, which rules out
// overlong forms, surrogates and values above U+10FFFF.
struct Lead {
  unsigned char size;
  unsigned char low;
  unsigned char high;
};

constexpr std::array<Lead, 128> kLeads = [] {
  std::array<Lead, 128> leads{};
  for (int c = 0xC2; c <= 0xDF; ++c) leads[c - 0x80] = {2, 0x80, 0xBF};
  for (int c = 0xE0; c <= 0xEF; ++c) leads[c - 0x80] = {3, 0x80, 0xBF};
  leads[0xE0 - 0x80].low = 0xA0;
  leads[0xED - 0x80].high = 0x9F;
  for (int c = 0xF0; c <= 0xF4; ++c) leads[c - 0x80] = {4, 0x80, 0xBF};
  leads[0xF0 - 0x80].low = 0x90;
  leads[0xF4 - 0x80].high = 0x8F;
  return leads;
}();

// Length of the well-formed UTF-8 sequence that starts at `p` (a byte from 0x80 up), or 0.
std::size_t sequenceLength(const unsigned char* p, const unsigned char* end) {
  const Lead lead = kLeads[p[0] - 0x80];
  const auto continues = [p](std::size_t i) { return (p[i] & 0xC0) == 0x80; };
  if (lead.size == 0 || end - p < lead.size || p[1] < lead.low || p[1] > lead.high) return 0;
  if (lead.size >= 3 && !continues(2)) return 0;
  if (lead.size == 4 && !continues(3)) return 0;
  return lead.size;
}

constexpr std::size_t kWord = 16;

// Number of leading bytes of the sixteen at `p` that are copied as they are: a byte below 0x20,
// from 0x80 up, or '"', '\\' or '&' ends the run. All sixteen are tested at once.
std::size_t plainPrefix(const unsigned char* p) {
  using Bytes = signed char __attribute__((vector_size(kWord)));
  Bytes x;
  std::memcpy(&x, p, kWord);
  // Signed, the bytes from 0x80 up are negative: one comparison finds them and the controls.
  const Bytes special = (x < 0x20) | (x == '"') | (x == '\\') | (x == '&');
  std::uint64_t halves[2];
  std::memcpy(halves, &special, kWord);
  // The index of the first flagged byte of a half, in memory order.
  const auto first = [](std::uint64_t flags) {
    const int bits = std::endian::native == std::endian::little ? std::countr_zero(flags)
                                                                : std::countl_zero(flags);
    return static_cast<std::size_t>(bits) / 8;
  };
  return halves[0] != 0 ? first(halves[0]) : 8 + first(halves[1]);
}

// Appends `text` as a JSON string, through a buffer on the stack: a label is mostly runs of plain
// bytes, tested and copied sixteen at a time, and each escape is one fixed-size copy.
void appendString(std::string& out, std::string_view text) {
  constexpr std::size_t kMostPerStep = kWord + sizeof(Escape);
  char buffer[4096];
  char* w = buffer;
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* end = p + text.size();
  out += '"';
  while (p < end) {
    if (buffer + sizeof buffer - w < static_cast<std::ptrdiff_t>(kMostPerStep)) {
      out.append(buffer, w);
      w = buffer;
    }
    if (end - p >= static_cast<std::ptrdiff_t>(kWord)) {
      const std::size_t plain = plainPrefix(p);
      std::memcpy(w, p, kWord);
      w += plain;
      p += plain;
      if (plain == kWord) continue;
    }
    const unsigned char c = *p;
    if (c < 0x80) {
      std::memcpy(w, &kEscapes[c], sizeof(Escape));
      w += kEscapes[c].size;
      ++p;
      continue;
    }
    const std::size_t n = sequenceLength(p, end);
    if (n == 0) {
      std::memcpy(w, "\\ufffd", 6);
      w += 6;
      ++p;
    } else if (c == 0xE2 && p[1] == 0x80 && (p[2] == 0xA8 || p[2] == 0xA9)) {
      // U+2028 and U+2029 end a line in JavaScript, so they travel escaped.
      std::memcpy(w, p[2] == 0xA8 ? "\\u2028" : "\\u2029", 6);
      w += 6;
      p += n;
    } else {
      std::memcpy(w, p, n);
      w += n;
      p += n;
    }
  }
  out.append(buffer, w);
  out += '"';
}

}  // namespace

std::string Block(std::string_view name, const BlockOptions& block) {
  std::string line;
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
  line.append(digits, std::to_chars(digits, digits + sizeof digits, block.SeparatorBlockWidth).ptr);
  line += '}';
  return line;
}

}  // namespace rendering
