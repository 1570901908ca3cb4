// Draws the app block: its name as a padded label in the two colours, aligned left.
#include "blocks/app/app_block.hpp"

#include "rendering/block.hpp"
#include "rendering/raw_block.hpp"
#include "rendering/text.hpp"

namespace app {

strings::String blockLine(Values values, const Scheduler& scheduler) {
  rendering::BlockOptions block;
  block.FullText = rendering::TextWithPadding(values[Option::Name], values[Option::FgColor],
                                              values[Option::BgColor]);
  block.Align = "left";
  const std::string_view name = values[Option::Block];
  strings::String text;
  if (scheduler.reader == Reader::Json) {
    text = rendering::Block(name, block);
  } else if (namedBySection(scheduler.reader, scheduler.section, name)) {
    text = rendering::RawBlockUnnamed(block);
  } else {
    text = rendering::RawBlock(name, block);
  }
  text += '\n';  // in the same write as the line, so that the bar never sees half of it
  return text;
}

}  // namespace app
