// The block line for i3blocks 1.4, whose JSON reader takes each string's bytes raw.
#pragma once

#include <string_view>

#include "rendering/block.hpp"
#include "strings/string.hpp"

namespace rendering {

// Returns the record as the line that i3blocks 1.4 reads and hands on to the bar as valid JSON of
// the same texts, without a line end. Each text is written bare, with no escape, for 1.4 escapes
// it again: a double quote becomes "'", "&" the letters "et" (but in the name, which is not
// drawn), and a control byte or one that starts no UTF-8 character U+FFFD; each is cut, at a
// character's end, to the bytes that 1.4 keeps of it. The flags and the width are strings,
// which 1.4 hands on as they are, and come first, so that no text can stand where 1.4 looks for
// them. The line has failed where memory ran out for it or for a text of the record.
strings::String RawBlock(std::string_view name, const BlockOptions& block);

// Returns the same line without the name member, which 1.4 then fills with the section's name.
strings::String RawBlockUnnamed(const BlockOptions& block);

}  // namespace rendering
