// Tells from the block's environment whether i3blocks runs it, and which.
#include "blocks/app/scheduler.hpp"

#include <algorithm>
#include <array>

namespace app {
namespace {

// The keys that 1.4 reads from a block's line and that its line does not carry: the others
// (full_text, align, name, urgent, separator, separator_block_width) stand before the name.
bool isUncarriedKey(std::string_view name) {
  constexpr std::array<std::string_view, 5> kKeys = {"short_text", "color", "min_width", "instance",
                                                     "markup"};
  return std::ranges::find(kKeys, name) != kKeys.end();
}

}  // namespace

Scheduler schedulerOf(const char* blockName, const char* command) {
  Scheduler scheduler;
  if (blockName == nullptr) return scheduler;
  scheduler.section = blockName;
  if (command == nullptr) scheduler.reader = Reader::I3blocks14;
  return scheduler;
}

bool routesClicks(Reader reader, std::string_view name) {
  return reader != Reader::I3blocks14 || (name.find_first_of("\"\\") == std::string_view::npos &&
                                          name != "instance" && name != "button");
}

bool namedBySection(Reader reader, std::string_view section, std::string_view name) {
  return reader == Reader::I3blocks14 && name == section && isUncarriedKey(name);
}

bool takenForKey(Reader reader, std::string_view section, std::string_view name) {
  return reader == Reader::I3blocks14 && name != section && isUncarriedKey(name);
}

}  // namespace app
