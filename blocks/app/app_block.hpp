// The app block itself: the options it takes and the line it draws from their values.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <span>
#include <string_view>

#include "blocks/app/scheduler.hpp"
#include "flags/flags.hpp"
#include "strings/string.hpp"

namespace app {

enum class Option : std::size_t { Block, Name, Cmd, BgColor, FgColor, Count };

// The options, each at the index of its Option, so that the table cannot drift from the enum.
inline constexpr std::array<flags::Flag, static_cast<std::size_t>(Option::Count)> kFlags = [] {
  std::array<flags::Flag, static_cast<std::size_t>(Option::Count)> table{};
  const auto row = [&table](Option option, flags::Flag flag) {
    table[static_cast<std::size_t>(option)] = flag;
  };
  row(Option::Block, {"block", "app", "block name"});
  row(Option::Name, {"name", "", "name of the app"});
  row(Option::Cmd, {"cmd", "", "command to run on click"});
  row(Option::BgColor, {"bg-color", "#333333", "background color"});
  row(Option::FgColor, {"fg-color", "#ffffff", "foreground color"});
  return table;
}();
// A forgotten row would leave a nameless option, drawn as "-  string" in the usage.
static_assert(std::ranges::none_of(kFlags,
                                   [](const flags::Flag& flag) { return flag.name.empty(); }),
              "every Option needs its row in kFlags");

// Returns kFlags for a block of this section: -block names the block after its section by
// default, where there is one, so that i3blocks routes its clicks to it.
inline std::array<flags::Flag, kFlags.size()> flagsFor(std::string_view section) {
  std::array<flags::Flag, kFlags.size()> table = kFlags;
  if (!section.empty()) table[static_cast<std::size_t>(Option::Block)].defaultValue = section;
  return table;
}

// The parsed values of kFlags, read by Option.
struct Values {
  std::span<const std::string_view> values;
  [[nodiscard]] std::string_view operator[](Option option) const {
    return values[static_cast<std::size_t>(option)];
  }
};

// Returns the block's JSON line for these option values, in the form that the scheduler's reader
// reads, with its line feed; it has failed where memory ran out.
strings::String blockLine(Values values, const Scheduler& scheduler);

}  // namespace app
