// Draws the app block: its name as a padded label in the two colours, aligned left.
#include "blocks/app/app_block.hpp"

#include "rendering/block.hpp"
#include "rendering/text.hpp"

std::string appLine(std::span<const std::string_view> values) {
  rendering::BlockOptions block;
  block.FullText = rendering::TextWithPadding(values[kName], values[kFgColor], values[kBgColor]);
  block.Align = "left";
  std::string line = rendering::Block(values[kBlock], block);
  line += '\n';  // in the same write as the line, so that the bar never sees half of it
  return line;
}
