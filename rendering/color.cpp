// The palette: a fixed table searched by name, so there is nothing to build or keep.
#include "rendering/color.hpp"

#include <array>
#include <utility>

namespace rendering {
namespace {

using Row = std::pair<std::string_view, std::string_view>;

constexpr std::array<Row, 11> kPalette{{
    {"grey1", "#CCCCCC"},
    {"grey2", "#DDDDDD"},
    {"white", "#E9F1FF"},
    {"red", "#FF474A"},
    {"orange", "#FF6836"},
    {"green", "#B3FF6C"},
    {"black1", "#000000"},
    {"black2", "#333333"},
    {"black3", "#222222"},
    {"black4", "#444444"},
    {"blue", "#07c0d4"},
}};

// The defaults name other rows, so that changing a shade changes the default with it.
constexpr std::array<Row, 2> kAliases{{
    {"default_background", "black1"},
    {"default_foreground", "grey2"},
}};

constexpr std::string_view find(std::string_view name) {
  for (const auto& [key, colour] : kPalette) {
    if (key == name) return colour;
  }
  return {};
}

}  // namespace

std::string_view Color(std::string_view name) {
  for (const auto& [alias, target] : kAliases) {
    if (alias == name) name = target;
  }
  const std::string_view colour = find(name);
  return colour.empty() ? find("white") : colour;
}

}  // namespace rendering
