// The block record and the JSON line that the bar reads for it (the i3bar block format).
#pragma once

#include <cstdint>
#include <string_view>

#include "strings/string.hpp"

namespace rendering {

// One block as the bar draws it; the members of the JSON line, in their order.
struct BlockOptions {
  strings::String FullText;
  strings::String Align;
  strings::String Name;  // ignored by Block, which writes its own name argument instead
  bool Urgent = false;
  bool Separator = false;
  std::int64_t SeparatorBlockWidth = 0;
};

// Returns the record as one compact JSON object named `name`, without a line end. "<" and ">"
// stand unescaped, so that Pango markup reaches the bar as markup; "&" becomes the letters "et".
// The line has failed where memory ran out for it or for a text of the record.
strings::String Block(std::string_view name, const BlockOptions& block);

}  // namespace rendering
