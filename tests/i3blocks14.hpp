// A model of i3blocks 1.4 between a block and the bar: what it reads of the block's line and what
// it writes out for the bar, as its src/json.c and src/block.c do it; and what the bar must then
// read for each text of the 1.4 line. tests/i3blocks14_test.sh holds the model to the real 1.4.
#pragma once

#include <cctype>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "json_reference.hpp"
#include "rendering/block.hpp"

namespace i3blocks14 {

// The members that 1.4 reads from a line and writes for the bar, in its order, with the bytes
// that its buffer for each keeps.
struct Member {
  const char* key;
  std::size_t size;  // 1.4's buffer, with its NUL
  bool string;
  bool number;
};
inline constexpr Member kMembers[] = {
    {"full_text", 1024, true, false}, {"short_text", 512, true, false},
    {"color", 8, true, false},        {"min_width", 1024, true, true},
    {"align", 8, true, false},        {"name", 32, true, false},
    {"instance", 32, true, false},    {"urgent", 8, false, false},
    {"separator", 8, false, false},   {"separator_block_width", 8, false, true},
    {"markup", 8, true, false},
};

// json_parse: the value of `key` in `line`, raw, or none where the key is not found or its string
// has no end. `found` says which.
inline std::string valueOf(std::string_view line, std::string_view key, bool& found) {
  found = false;
  std::string quoted = "\"";
  quoted.append(key).append("\"");
  const std::size_t at = line.find(quoted);
  if (at == std::string_view::npos) return {};
  // It skips the key and one byte more, the colon, then white space; past the end of the text
  // its buffer holds zeros.
  std::size_t here = at + quoted.size() + 1;
  while (here < line.size() && std::isspace(static_cast<unsigned char>(line[here]))) ++here;
  if (here < line.size() && line[here] == '"') {
    const std::size_t end = line.find('"', here + 1);
    if (end == std::string_view::npos) return {};
    found = true;
    return std::string(line.substr(here + 1, end - here - 1));
  }
  std::size_t end = here;
  while (end < line.size() && std::isdigit(static_cast<unsigned char>(line[end]))) ++end;
  found = true;
  return here < line.size() ? std::string(line.substr(here, end - here)) : std::string();
}

// is_number: what strtoul reads whole, after white space and a sign.
inline bool isNumber(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  const std::size_t digits = i;
  while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i;
  return i > digits && i == s.size();
}

// escape: '"' and '\' after a backslash, every other byte as it is.
inline std::string escaped(std::string_view s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

// What 1.4 writes for the bar of a block whose command wrote `output` (format=json) in a section
// named `section` with `markup`: the block's object, or empty where its full_text is empty and
// 1.4 leaves it out.
inline std::string handedOn(std::string_view output, std::string_view section,
                            std::string_view markup = "pango") {
  // One read of at most 2047 bytes, read as a C string.
  output = output.substr(0, 2047);
  output = output.substr(0, output.find('\0'));
  std::string object = R"({"":"")";
  for (const Member& member : kMembers) {
    const std::string_view key = member.key;
    std::string value = key == "name"     ? std::string(section)
                        : key == "markup" ? std::string(markup)
                                          : "";
    bool found = false;
    std::string read = valueOf(output, key, found);
    if (found) value = read.substr(0, member.size - 1);
    if (key == "full_text" && value.empty()) return {};
    if (value.empty()) continue;
    object.append(",\"").append(key).append("\":");
    // Strings escaped, but for a number that a member may be either; the rest as they are.
    const bool asString = member.string && !(member.number && isNumber(value));
    object += asString ? escaped(value) : value;
  }
  return object + "}";
}

// What the bar must read for a text of the 1.4 line: the text as JSON would carry it (invalid
// UTF-8 as U+FFFD, "&" as `ampersand`: "et", but in the name, which is not drawn), with each '"'
// as "'" and each control byte as U+FFFD, cut at a character's end to `limit` bytes.
inline std::string drawn(std::string_view text, std::size_t limit,
                         std::string_view ampersand = "et") {
  std::string out;
  for (const char c : decoded(text, ampersand)) {
    if (c == '"') {
      out += '\'';
    } else if (static_cast<unsigned char>(c) < 0x20) {
      out += "\xEF\xBF\xBD";
    } else {
      out += c;
    }
  }
  if (out.size() <= limit) return out;
  std::size_t end = limit;
  while (end > 0 && (static_cast<unsigned char>(out[end]) & 0xC0) == 0x80) --end;
  return out.substr(0, end);
}

// Returns what is wrong with what 1.4 hands the bar for `line`, the 1.4 line of `block` named
// `name` in the section `section`, which sets markup=pango: not JSON, or a value that is not what
// the bar must read. A text in the line that is exactly the name of a member of 1.4 is found by
// its search for that member, and then only the JSON is checked; a name that the line leaves out
// for 1.4 to take the section's is not. Empty when nothing is wrong.
inline std::string handedOnMismatch(std::string_view line, std::string_view name,
                                    const rendering::BlockOptions& block,
                                    std::string_view section = "section") {
  const std::string object = handedOn(line, section);
  const std::string fullText = drawn(block.FullText, 1023);
  const std::string align = drawn(block.Align, 7);
  const std::string named = drawn(name, 31, "&");
  if (object.empty()) return fullText.empty() ? "" : "no block, for a full_text of " + fullText;
  nlohmann::ordered_json json;
  try {
    json = nlohmann::ordered_json::parse(object);
  } catch (const nlohmann::json::exception& error) {
    return std::string("1.4 hands the bar what is not JSON: ") + error.what() + ": " + object;
  }
  const bool nameInLine = line.find(R"("name":)") != std::string_view::npos;
  for (const Member& member : kMembers) {
    for (const std::string* text : {&fullText, &align, &named}) {
      if (*text == member.key && (text != &named || nameInLine)) return {};
    }
  }
  if (json.value("markup", "") != "pango") return "markup is not the section's: " + object;
  const auto text = [&](const char* key, const std::string& expected) -> std::string {
    if (expected.empty()) return json.contains(key) ? std::string(key) + " is there" : "";
    if (!json.contains(key) || !json[key].is_string()) return std::string(key) + " is no string";
    if (json[key].get<std::string>() != expected) return std::string(key) + " differs";
    return {};
  };
  for (const std::string& mismatch :
       {text("full_text", fullText), text("align", align), text("name", named)}) {
    if (!mismatch.empty()) return std::string(mismatch).append(": ").append(object);
  }
  if (json.value("urgent", false) != block.Urgent ||
      json.value("separator", true) != block.Separator) {
    return "urgent or separator: " + object;
  }
  // 1.4 keeps seven bytes of the width.
  const std::string width = std::to_string(block.SeparatorBlockWidth).substr(0, 7);
  if (!json["separator_block_width"].is_number_integer() ||
      json["separator_block_width"].get<std::int64_t>() != std::stoll(width)) {
    return "separator_block_width: " + object;
  }
  return {};
}

}  // namespace i3blocks14
