// Option parsing with the conventions of many small Unix tools: one or two dashes, a value in the
// same argument after "=" or in the next one, "--" or the first non-option ending the options.
#include "flags/flags.hpp"

#include <algorithm>

namespace flags {
namespace {

Outcome failure(std::string message) {
  Outcome outcome;
  outcome.status = Status::Error;
  outcome.error = std::move(message);
  return outcome;
}

}  // namespace

Outcome parse(std::span<const Flag> flags, std::span<const char* const> args) {
  Outcome outcome;
  outcome.values.reserve(flags.size());
  for (const Flag& flag : flags) outcome.values.push_back(flag.defaultValue);

  std::size_t i = 0;
  while (i < args.size()) {
    const std::string_view arg = args[i];
    if (arg.size() < 2 || arg[0] != '-') break;  // a non-option or a lone "-" stays in place
    std::size_t dashes = 1;
    if (arg[1] == '-') {
      if (arg.size() == 2) {  // "--" ends the options and is consumed
        ++i;
        break;
      }
      dashes = 2;
    }
    std::string_view name = arg.substr(dashes);
    if (name.empty() || name[0] == '-' || name[0] == '=') {
      return failure("bad flag syntax: " + std::string(arg));
    }
    ++i;

    // The value may follow an "=" anywhere after the name's first character.
    const std::size_t equals = name.find('=', 1);
    const bool inline_value = equals != std::string_view::npos;
    std::string_view value;
    if (inline_value) {
      value = name.substr(equals + 1);
      name = name.substr(0, equals);
    }

    const auto flag =
        std::find_if(flags.begin(), flags.end(), [name](const Flag& f) { return f.name == name; });
    if (flag == flags.end()) {
      if (name == "h" || name == "help") {
        Outcome help;
        help.status = Status::Help;
        return help;
      }
      return failure("flag provided but not defined: -" + std::string(name));
    }
    if (!inline_value) {
      if (i == args.size()) return failure("flag needs an argument: -" + std::string(name));
      value = args[i++];  // the whole next argument, even when it starts with a dash
    }
    outcome.values[static_cast<std::size_t>(flag - flags.begin())] = value;
  }
  outcome.rest = i;
  return outcome;
}

std::string usage(std::string_view program, std::span<const Flag> flags) {
  std::vector<const Flag*> sorted;
  sorted.reserve(flags.size());
  for (const Flag& flag : flags) sorted.push_back(&flag);
  std::sort(sorted.begin(), sorted.end(),
            [](const Flag* a, const Flag* b) { return a->name < b->name; });

  std::string text = "Usage of ";
  text.append(program).append(":\n");
  for (const Flag* flag : sorted) {
    text.append("  -").append(flag->name).append(" string\n    \t").append(flag->help);
    if (!flag->defaultValue.empty()) {
      text.append(" (default \"").append(flag->defaultValue).append("\")");
    }
    text += '\n';
  }
  return text;
}

}  // namespace flags
