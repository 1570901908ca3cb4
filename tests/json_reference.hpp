// What a text must read as once the block line is decoded by a JSON parser: the reference that
// the serialiser is checked against, written apart from it.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "rendering/block.hpp"

// What a text decodes to from the line: each byte at which no well-formed UTF-8 sequence starts
// becomes U+FFFD and "&" becomes `ampersand`, "et" but where the line keeps it. Decodes by
// arithmetic, independently of the serialiser.
inline std::string decoded(std::string_view s, std::string_view ampersand = "et") {
  std::string out;
  std::size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      out += c == '&' ? std::string(ampersand) : std::string(1, static_cast<char>(c));
      ++i;
      continue;
    }
    const std::size_t n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 0;
    bool ok = n > 0 && c < 0xF8 && i + n <= s.size();
    std::uint32_t cp = c & (0x7FU >> n);
    for (std::size_t k = 1; ok && k < n; ++k) {
      const auto t = static_cast<unsigned char>(s[i + k]);
      ok = (t & 0xC0) == 0x80;
      cp = (cp << 6) | (t & 0x3FU);
    }
    constexpr std::uint32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    ok = ok && cp >= kLeast[n] && cp <= 0x10FFFF && (cp < 0xD800 || cp > 0xDFFF);
    if (ok) {
      out.append(s.substr(i, n));
      i += n;
    } else {
      out += "\xEF\xBF\xBD";
      ++i;
    }
  }
  return out;
}

// Returns what is wrong with `line` as the JSON line of `block` named `name`: a parse error,
// members other than the six in their order, a value of the wrong type, or a value that does not
// decode to the record's. Empty when nothing is.
inline std::string lineMismatch(std::string_view line, std::string_view name,
                                const rendering::BlockOptions& block) {
  nlohmann::ordered_json json;
  try {
    json = nlohmann::ordered_json::parse(line);
  } catch (const nlohmann::json::exception& error) {
    return std::string("not JSON: ") + error.what();
  }
  if (!json.is_object()) return "not an object";
  const std::vector<std::string> expected = {"full_text", "align",     "name",
                                             "urgent",    "separator", "separator_block_width"};
  std::vector<std::string> keys;
  for (const auto& item : json.items()) keys.push_back(item.key());
  if (keys != expected) return "members other than the six in their order";
  const auto text = [&](const char* key, std::string_view given) -> std::string {
    if (!json[key].is_string()) return std::string(key) + " is not a string";
    if (json[key].get<std::string>() != decoded(given)) return std::string(key) + " differs";
    return {};
  };
  for (std::string mismatch :
       {text("full_text", block.FullText), text("align", block.Align), text("name", name)}) {
    if (!mismatch.empty()) return mismatch;
  }
  if (!json["urgent"].is_boolean() || json["urgent"].get<bool>() != block.Urgent) return "urgent";
  if (!json["separator"].is_boolean() || json["separator"].get<bool>() != block.Separator) {
    return "separator";
  }
  if (!json["separator_block_width"].is_number_integer() ||
      json["separator_block_width"].get<std::int64_t>() != block.SeparatorBlockWidth) {
    return "separator_block_width";
  }
  if (line.find('\n') != std::string::npos) return "a line feed inside the line";
  return {};
}
