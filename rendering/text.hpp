// The markup that a block shows: a label drawn through a Pango span in two colours.
#pragma once

#include <string_view>

#include "strings/string.hpp"

namespace rendering {

// Returns `<span background="bg" foreground="fg">label</span>`; an empty colour becomes the
// palette's default. Nothing is escaped: markup in the label or a colour stays markup.
strings::String Text(std::string_view label, std::string_view fg, std::string_view bg);

// Returns Text of the label framed by one space on each side.
strings::String TextWithPadding(std::string_view label, std::string_view fg, std::string_view bg);

}  // namespace rendering
