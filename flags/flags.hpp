// A set of string options on a command line: parsing them and describing them in a usage text.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

#include "strings/string.hpp"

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
  strings::String error;  // for Status::Error: the message, without a line end
  std::size_t rest = 0;   // index of the first argument after the options
};

// Parses `args` (the arguments after the program's name) against `flags` into `values`, one per
// flag in the order of the flags (the same size): each flag's default, or the value given. The
// values point into `args` or the defaults, which must outlive them.
Outcome parse(std::span<const Flag> flags, std::span<const char* const> args,
              std::span<std::string_view> values);

// Returns the usage text: "Usage of <program>:" and two lines per flag, sorted by name.
strings::String usage(std::string_view program, std::span<const Flag> flags);

}  // namespace flags
