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
// with a double quote or a backslash, which the bar escapes, never matches. It reads the click's
// instance and button by searching it for them in double quotes, which finds a block's name of
// either first, just after the click's "name" key: a block named instance gets no click, and one
// named button gets the button "button".
bool routesClicks(Reader reader, std::string_view name);

// i3blocks 1.4 finds each of its keys by searching the line for the key in double quotes, the
// block's name too: a block named after one that the line does not carry (markup, color,
// min_width, instance, short_text) would have 1.4 read what follows the name for that key, in
// place of what the section sets.
//
// Returns whether `reader` needs the line without its name member for the block named `name` in
// `section`: 1.4, for a block named after such a key and its own section, which 1.4 names it after.
bool namedBySection(Reader reader, std::string_view section, std::string_view name);

// Returns whether `reader` would lose the key of that name for a block named `name` in another
// section than `section`, where the line must carry the name.
bool takenForKey(Reader reader, std::string_view section, std::string_view name);

}  // namespace app
