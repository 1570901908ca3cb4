// The block record and the JSON line that the bar reads for it (the i3bar block format).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace rendering {

// One block as the bar draws it; the members of the JSON line, in their order.
struct BlockOptions {
  std::string FullText;
  std::string Align;
  std::string Name;  // ignored by Block, which writes its own name argument instead
  bool Urgent = false;
  bool Separator = false;
  std::int64_t SeparatorBlockWidth = 0;
};

// Returns the record as one compact JSON object named `name`, without a line end. "<" and ">"
// stand unescaped, so that Pango markup reaches the bar as markup; "&" becomes the letters "et".
std::string Block(std::string_view name, const BlockOptions& block);

}  // namespace rendering
