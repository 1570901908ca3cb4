// The markup that a block shows: a label drawn through a Pango span in two colours.
#pragma once

#include <string>
#include <string_view>

namespace rendering {

// Returns `<span background="bg" foreground="fg">label</span>`; an empty colour becomes the
// palette's default. Nothing is escaped: markup in the label or a colour stays markup.
std::string Text(std::string_view label, std::string_view fg, std::string_view bg);

// Returns Text of the label framed by one space on each side.
std::string TextWithPadding(std::string_view label, std::string_view fg, std::string_view bg);

}  // namespace rendering
