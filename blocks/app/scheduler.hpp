// What i3blocks tells the block through its environment: the section's name and which i3blocks it
// is.
#pragma once

#include <string_view>

namespace app {

// Who reads the block's line: a JSON reader (the bar itself, or i3blocks 1.5 and newer), or
// i3blocks 1.4, which takes each string's bytes raw.
enum class Reader { Json, I3blocks14 };

struct Scheduler {
  std::string_view section;  // the name of the block's section; empty outside i3blocks
  Reader reader = Reader::Json;
};

// Returns what the variables BLOCK_NAME and command (null where unset) say. Both i3blocks set
// BLOCK_NAME to the section's name; 1.5 also sets each key of the section as a variable of its own
// name, command always, being what it runs, and 1.4 sets no such variable. So i3blocks 1.4 is
// BLOCK_NAME set without command, and a run by hand with BLOCK_NAME set writes 1.4's line.
Scheduler schedulerOf(const char* blockName, const char* command);

// Returns whether `reader` routes a click to the block named `name`. i3blocks 1.4 compares the
// click's name as the bar writes it, JSON-encoded, byte for byte with its sections' names: a name
// with a double quote or a backslash, which the bar escapes, never matches.
bool routesClicks(Reader reader, std::string_view name);

}  // namespace app
