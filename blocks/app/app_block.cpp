// Draws the app block: its name as a padded label in the two colours, aligned left.
#include "blocks/app/app_block.hpp"

#include "rendering/block.hpp"
#include "rendering/raw_block.hpp"
#include "rendering/text.hpp"

namespace app {

strings::String blockLine(Values values, Reader reader) {
  rendering::BlockOptions block;
  block.FullText = rendering::TextWithPadding(values[Option::Name], values[Option::FgColor],
                                              values[Option::BgColor]);
  block.Align = "left";
  strings::String text = reader == Reader::I3blocks14
                             ? rendering::RawBlock(values[Option::Block], block)
                             : rendering::Block(values[Option::Block], block);
  text += '\n';  // in the same write as the line, so that the bar never sees half of it
  return text;
}

}  // namespace app
