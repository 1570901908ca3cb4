// Tells from the block's environment whether i3blocks runs it, and which.
#include "blocks/app/scheduler.hpp"

namespace app {

Scheduler schedulerOf(const char* blockName, const char* command) {
  Scheduler scheduler;
  if (blockName == nullptr) return scheduler;
  scheduler.section = blockName;
  if (command == nullptr) scheduler.reader = Reader::I3blocks14;
  return scheduler;
}

bool routesClicks(Reader reader, std::string_view name) {
  return reader != Reader::I3blocks14 || name.find_first_of("\"\\") == std::string_view::npos;
}

}  // namespace app
