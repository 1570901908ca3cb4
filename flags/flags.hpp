// A set of string options on a command line: parsing them and describing them in a usage text.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace flags {

// One option that takes a text value: `-name value`, `--name value`, `-name=value`.
struct Flag {
  std::string_view name;
  std::string_view defaultValue;
  std::string_view help;
};

enum class Status { Parsed, Help, Error };

struct Outcome {
  Status status = Status::Parsed;
  std::vector<std::string_view> values;  // one per flag, in the order of the flags
  std::string error;                     // for Status::Error: the message, without a line end
  std::size_t rest = 0;                  // index of the first argument after the options
};

// Parses `args` (the arguments after the program's name) against `flags`. The values point into
// `args` or the defaults, which must outlive them.
Outcome parse(std::span<const Flag> flags, std::span<const char* const> args);

// Returns the usage text: "Usage of <program>:" and two lines per flag, sorted by name.
std::string usage(std::string_view program, std::span<const Flag> flags);

}  // namespace flags
