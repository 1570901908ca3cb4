// The app block: prints one JSON line that draws an application's name for the bar, and on a
// left click starts the block's command in a detached tmux session.
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>

#include "blocks/app/app_block.hpp"
#include "blocks/app/launch.hpp"
#include "flags/flags.hpp"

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

}  // namespace

int main(int argc, char** argv) {
  // A reader that has gone away makes the write fail, which is ignored; it must not kill the run.
  std::signal(SIGPIPE, SIG_IGN);

  const std::string_view program = argc > 0 ? argv[0] : "app";
  const std::span<const char* const> args(argv + (argc > 0 ? 1 : 0), argc > 0 ? argc - 1 : 0);
  const flags::Outcome options = flags::parse(app::kFlags, args);
  if (options.status != flags::Status::Parsed) {
    std::string message = options.error.empty() ? std::string() : options.error + '\n';
    message += flags::usage(program, app::kFlags);
    writeAll(STDERR_FILENO, message);
    return options.status == flags::Status::Help ? 0 : 2;
  }

  // On a click tmux starts first and runs while the line is drawn and written; the run ends only
  // when tmux has.
  const app::Values values{options.values};
  const std::string_view cmd = values[app::Option::Cmd];
  const pid_t tmux =
      app::clickLaunches(std::getenv("BLOCK_BUTTON"), cmd) ? app::startTmux(cmd) : -1;
  writeAll(STDOUT_FILENO, app::blockLine(values));
  app::waitForTmux(tmux);
  return 0;
}
