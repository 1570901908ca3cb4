// Builds the Pango span of a block's label.
#include "rendering/text.hpp"

#include "rendering/color.hpp"

namespace rendering {
namespace {

// The span with `pad` on both sides of the label, assembled in one allocation.
strings::String span(std::string_view label, std::string_view pad, std::string_view fg,
                     std::string_view bg) {
  if (fg.empty()) fg = Color("default_foreground");
  if (bg.empty()) bg = Color("default_background");
  constexpr std::string_view kOpen = "<span background=\"";
  constexpr std::string_view kMiddle = "\" foreground=\"";
  constexpr std::string_view kClose = "\">";
  constexpr std::string_view kEnd = "</span>";
  strings::String text;
  text.reserve(kOpen.size() + bg.size() + kMiddle.size() + fg.size() + kClose.size() +
               2 * pad.size() + label.size() + kEnd.size());
  text.append(kOpen).append(bg).append(kMiddle).append(fg).append(kClose);
  text.append(pad).append(label).append(pad).append(kEnd);
  return text;
}

}  // namespace

strings::String Text(std::string_view label, std::string_view fg, std::string_view bg) {
  return span(label, "", fg, bg);
}

strings::String TextWithPadding(std::string_view label, std::string_view fg, std::string_view bg) {
  return span(label, " ", fg, bg);
}

}  // namespace rendering
