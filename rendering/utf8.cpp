// Tells well-formed UTF-8 sequences from the bytes that start none.
#include "rendering/utf8.hpp"

#include <array>

namespace rendering {
namespace {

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

}  // namespace

std::size_t SequenceLength(const unsigned char* p, const unsigned char* end) {
  const Lead lead = kLeads[p[0] - 0x80];
  const auto continues = [p](std::size_t i) { return (p[i] & 0xC0) == 0x80; };
  if (lead.size == 0 || end - p < lead.size || p[1] < lead.low || p[1] > lead.high) return 0;
  if (lead.size >= 3 && !continues(2)) return 0;
  if (lead.size == 4 && !continues(3)) return 0;
  return lead.size;
}

}  // namespace rendering
