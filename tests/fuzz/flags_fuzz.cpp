// Fuzzes the command line: the input, split at NUL bytes, is the argument list. The parser ends
// in exactly one of its outcomes, each consistent with the arguments, and the values draw a line
// that is JSON, and one that i3blocks 1.4 (the tests' model of it) hands the bar as JSON.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "blocks/app/app_block.hpp"
#include "flags/flags.hpp"
#include "i3blocks14.hpp"
#include "json_reference.hpp"
#include "rendering/text.hpp"

namespace {

using app::kFlags;
using app::Option;

// Aborting is what makes libFuzzer report the input as a crash and keep it. Since this never
// returns, callers need no return or break after it.
[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "%s\n", what.c_str());
  std::abort();
}

// Expects the name without its dashes. The match is exact, so a prefix of an option's name does
// not count.
bool isFlag(std::string_view name) {
  return std::ranges::any_of(kFlags, [name](const flags::Flag& flag) { return flag.name == name; });
}

// Whether some argument is an option written with this name: one or two dashes, then the name,
// then the end or an "=".
bool written(const std::vector<std::string>& args, std::string_view name) {
  for (std::string_view arg : args) {
    // Both prefixes are tried on each argument. For "--name=x", removing "-" leaves "-name=x",
    // which does not match "name"; removing "--" leaves "name=x", which does.
    for (std::string_view dashes : {"-", "--"}) {
      if (arg.substr(0, dashes.size()) != dashes) continue;
      const std::string_view rest = arg.substr(dashes.size());
      // The character after the name is read only when the rest is longer than the name. It keeps
      // "-names" from passing as "name".
      if (rest.substr(0, name.size()) == name &&
          (rest.size() == name.size() || rest[name.size()] == '=')) {
        return true;
      }
    }
  }
  return false;
}

// Whether `value` is one that the arguments could give: a whole argument or the part of one
// after an "=".
bool given(const std::vector<std::string>& args, std::string_view value) {
  return std::ranges::any_of(args, [value](std::string_view arg) {
    // For "-name=a=b" and the value "a=b", the index is 9 - 3 - 1 = 5, the first "=". The size
    // comparison comes first so that this subtraction cannot wrap. An empty value matches an
    // argument that ends in "=".
    return arg == value || (arg.size() > value.size() && arg.ends_with(value) &&
                            arg[arg.size() - value.size() - 1] == '=');
  });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> args;
  if (size > 0) {
    args.emplace_back();
    for (std::size_t i = 0; i < size; ++i) {
      if (data[i] == 0) {
        args.emplace_back();
      } else {
        args.back() += static_cast<char>(data[i]);
      }
    }
  }
  std::vector<const char*> argv;
  argv.reserve(args.size());
  for (const auto& arg : args) argv.push_back(arg.c_str());

  std::array<std::string_view, std::size(kFlags)> values;
  const flags::Outcome outcome = flags::parse(kFlags, argv, values);
  switch (outcome.status) {
    case flags::Status::Help:
      if (!outcome.error.empty()) fail("help with an error message");
      if (!written(args, "h") && !written(args, "help")) fail("help without -h or -help");
      return 0;
    case flags::Status::Error: {
      const std::string error(outcome.error.view());
      const auto after = [&](std::string_view prefix) -> std::optional<std::string> {
        if (error.rfind(prefix, 0) != 0) return std::nullopt;
        return error.substr(prefix.size());
      };
      if (auto arg = after("bad flag syntax: ")) {
        const bool found = std::ranges::find(args, *arg) != args.end();
        if (!found || arg->size() < 2 || (*arg)[0] != '-')
          fail("bad syntax of no argument: " + error);
      } else if (auto name = after("flag provided but not defined: -")) {
        if (isFlag(*name) || *name == "h" || *name == "help" || !written(args, *name)) {
          fail("undefined flag that is defined or not written: " + error);
        }
      } else if (auto name = after("flag needs an argument: -")) {
        const std::string& last = args.back();
        if (!isFlag(*name) || (last != "-" + *name && last != "--" + *name)) {
          fail("missing value that is not the last argument: " + error);
        }
      } else {
        fail("unknown error message: " + error);
      }
      return 0;
    }
    case flags::Status::Parsed:
      break;
  }
  if (!outcome.error.empty()) fail("an error message without an error");
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (values[i] != kFlags[i].defaultValue && !given(args, values[i])) {
      fail("a value that no argument gave: " + std::string(values[i]));
    }
  }
  const app::Values v{values};
  rendering::BlockOptions block;
  block.FullText =
      rendering::TextWithPadding(v[Option::Name], v[Option::FgColor], v[Option::BgColor]);
  block.Align = "left";
  // Outside i3blocks; under 1.4 in a section of another name, and in the block's own section.
  const std::string_view name = v[Option::Block];
  for (const app::Scheduler scheduler :
       {app::Scheduler{}, app::Scheduler{"section", app::Reader::I3blocks14},
        app::Scheduler{name, app::Reader::I3blocks14}}) {
    // The program refuses such a name.
    if (app::takenForKey(scheduler.reader, scheduler.section, name)) continue;
    std::string line(app::blockLine(v, scheduler).view());
    if (line.empty() || line.back() != '\n') fail("line without its line feed");
    const std::string mismatch =
        scheduler.reader == app::Reader::Json
            ? lineMismatch(std::string_view(line).substr(0, line.size() - 1), name, block)
            : i3blocks14::handedOnMismatch(line, name, block, scheduler.section);
    if (!mismatch.empty()) fail(std::string(mismatch).append("\nline: ").append(line));
  }
  return 0;
}
