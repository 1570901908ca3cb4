// The one question that the line's writers ask of UTF-8: how long is the character that starts
// here.
#pragma once

#include <cstddef>

namespace rendering {

// Length of the well-formed UTF-8 sequence that starts at `p` (a byte from 0x80 up, before `end`),
// or 0 where none does: a stray continuation byte, a cut sequence, an overlong form, a surrogate
// or a value above U+10FFFF.
std::size_t SequenceLength(const unsigned char* p, const unsigned char* end);

}  // namespace rendering
