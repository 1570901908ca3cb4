// Option parsing with the conventions of many small Unix tools: one or two dashes, a value in the
// same argument after "=" or in the next one, "--" or the first non-option ending the options.
#include "flags/flags.hpp"

#include <algorithm>

namespace flags {
namespace {

Outcome failure(std::string_view message, std::string_view what) {
  Outcome outcome;
  outcome.status = Status::Error;
  outcome.error.append(message).append(what);
  return outcome;
}

}  // namespace

Outcome parse(std::span<const Flag> flags, std::span<const char* const> args,
              std::span<std::string_view> values) {
  for (std::size_t f = 0; f < flags.size() && f < values.size(); ++f) {
    values[f] = flags[f].defaultValue;
  }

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
    std::string_view name = arg;
    name.remove_prefix(dashes);
    if (name.empty() || name[0] == '-' || name[0] == '=') {
      return failure("bad flag syntax: ", arg);
    }
    ++i;

    // The value may follow an "=" anywhere after the name's first character.
    const std::size_t equals = name.find('=', 1);
    const bool inline_value = equals != std::string_view::npos;
    std::string_view value;
    if (inline_value) {
      value = name;
      value.remove_prefix(equals + 1);
      name.remove_suffix(name.size() - equals);
    }

    const auto flag =
        std::find_if(flags.begin(), flags.end(), [name](const Flag& f) { return f.name == name; });
    if (flag == flags.end()) {
      if (name == "h" || name == "help") {
        Outcome help;
        help.status = Status::Help;
        return help;
      }
      return failure("flag provided but not defined: -", name);
    }
    if (!inline_value) {
      if (i == args.size()) return failure("flag needs an argument: -", name);
      value = args[i++];  // the whole next argument, even when it starts with a dash
    }
    const auto index = static_cast<std::size_t>(flag - flags.begin());
    if (index < values.size()) values[index] = value;
  }
  Outcome outcome;
  outcome.rest = i;
  return outcome;
}

strings::String usage(std::string_view program, std::span<const Flag> flags) {
  strings::String text("Usage of ");
  text.append(program).append(":\n");
  // The flags by name (and by place where two share one), each the first after the one before:
  // there are a handful.
  const auto before = [](const Flag* a, const Flag* b) {
    return a->name < b->name || (a->name == b->name && a < b);
  };
  const Flag* previous = nullptr;
  for (std::size_t n = 0; n < flags.size(); ++n) {
    const Flag* next = nullptr;
    for (const Flag& flag : flags) {
      if ((previous == nullptr || before(previous, &flag)) &&
          (next == nullptr || before(&flag, next))) {
        next = &flag;
      }
    }
    text.append("  -").append(next->name).append(" string\n    \t").append(next->help);
    if (!next->defaultValue.empty()) {
      text.append(" (default \"").append(next->defaultValue).append("\")");
    }
    text += '\n';
    previous = next;
  }
  return text;
}

}  // namespace flags
