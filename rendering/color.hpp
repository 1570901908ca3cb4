// The palette of named colours that blocks fall back on.
#pragma once

#include <string_view>

namespace rendering {

// Returns the palette's colour for `name` (exact, case-sensitive); "white" for an unknown name.
std::string_view Color(std::string_view name);

}  // namespace rendering
