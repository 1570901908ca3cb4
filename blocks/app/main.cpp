// The app block: prints one JSON line that draws an application's name for the bar, and on a
// left click starts the block's command in a detached tmux session.
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <span>
#include <string_view>

#include "blocks/app/app_block.hpp"
#include "blocks/app/launch.hpp"
#include "flags/flags.hpp"
#include "strings/string.hpp"

namespace {

// Writes all of `text`, across partial writes and interruptions; an error ends the attempt.
void writeAll(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = write(fd, text.data(), text.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    text.remove_prefix(static_cast<std::size_t>(n));
  }
}

// Says on standard error that memory ran out, in words that need none.
void outOfMemory(std::string_view program) {
  writeAll(STDERR_FILENO, program);
  writeAll(STDERR_FILENO, ": out of memory\n");
}

// Writes `message` on standard error, or that memory ran out for it.
void complain(std::string_view program, const strings::String& message) {
  if (message.failed()) {
    outOfMemory(program);
  } else {
    writeAll(STDERR_FILENO, message);
  }
}

}  // namespace

int main(int argc, char** argv) {
  // A reader that has gone away makes the write fail, which is ignored; it must not kill the run.
  std::signal(SIGPIPE, SIG_IGN);

  const std::string_view program = argc > 0 ? argv[0] : "app";
  const std::span<const char* const> args(argv + (argc > 0 ? 1 : 0), argc > 0 ? argc - 1 : 0);
  const app::Scheduler scheduler =
      app::schedulerOf(std::getenv("BLOCK_NAME"), std::getenv("command"));
  std::array<std::string_view, app::kFlags.size()> values;
  const flags::Outcome options = flags::parse(app::flagsFor(scheduler.section), args, values);
  if (options.status != flags::Status::Parsed) {
    strings::String message = options.error;
    if (!message.empty()) message += '\n';
    message += flags::usage(program, app::kFlags);
    complain(program, message);
    return options.status == flags::Status::Help ? 0 : 2;
  }

  // A block with a command that no click can reach is a mistake, said where the others are, and so
  // is a name that loses a key of its section; before any click starts its command.
  const app::Values given{values};
  const std::string_view cmd = given[app::Option::Cmd];
  const std::string_view name = given[app::Option::Block];
  const char* mistake = nullptr;
  if (!cmd.empty() && !app::routesClicks(scheduler.reader, name)) {
    mistake =
        "i3blocks 1.4 routes no click to a block whose name holds a double quote or a "
        "backslash, or is instance or button: ";
  } else if (app::takenForKey(scheduler.reader, scheduler.section, name)) {
    mistake =
        "i3blocks 1.4 takes a block's name for its key of that name, unless the block is "
        "named after its section: ";
  }
  if (mistake != nullptr) {
    strings::String message(mistake);
    message.append(name).append("\n");
    complain(program, message);
    return 2;
  }

  // On a click tmux starts first and runs while the line is drawn and written; the run ends only
  // when tmux has. A line that memory ran out for is not written at all: the bar would take half
  // of one for a block.
  const pid_t tmux =
      app::clickLaunches(std::getenv("BLOCK_BUTTON"), cmd) ? app::startTmux(cmd) : -1;
  const strings::String line = app::blockLine(given, scheduler);
  if (line.failed()) {
    outOfMemory(program);
  } else {
    writeAll(STDOUT_FILENO, line);
  }
  app::waitForTmux(tmux);
  return line.failed() ? 1 : 0;
}
