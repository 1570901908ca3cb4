// The app block itself: the options it takes and the line it draws from their values.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "flags/flags.hpp"

enum Option { kBlock, kName, kCmd, kBgColor, kFgColor };

// In the order of Option.
inline constexpr flags::Flag kFlags[] = {
    {"block", "app", "block name"},
    {"name", "", "name of the app"},
    {"cmd", "", "command to run on click"},
    {"bg-color", "#333333", "background color"},
    {"fg-color", "#ffffff", "foreground color"},
};

// Returns the block's JSON line for these option values (one per Option), with its line feed.
std::string appLine(std::span<const std::string_view> values);
