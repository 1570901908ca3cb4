// The line that the program writes for `-name shell` with its default colours and block name.
#pragma once

#include <string>

inline const std::string kShellLine =
    R"({"full_text":"<span background=\"#333333\" foreground=\"#ffffff\"> shell </span>",)"
    R"("align":"left","name":"app","urgent":false,"separator":false,"separator_block_width":0})"
    "\n";
