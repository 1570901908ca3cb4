// Starts the block's command in a detached tmux session, so that it outlives the block's run.
#include "blocks/app/launch.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>

#include "strings/string.hpp"

namespace app {

namespace {

// Starts `program` as `tmux new -d <cmd>` and returns its pid, or -1.
pid_t spawnTmux(const strings::String& program, std::string_view cmd) {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attributes);

  // Nothing the child writes may reach the block line, and it must not read the bar's input.
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  // The tmux server lives on for days: it must not hold a pipe or socket that the bar or
  // i3blocks left open in the block, or their reader would never see an end of file.
  posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);

  // This program ignores SIGPIPE for its own write; the command must get the usual behaviour,
  // and a signal mask of nothing blocked, as if started from a shell.
  sigset_t none;
  sigset_t pipe;
  sigemptyset(&none);
  sigemptyset(&pipe);
  sigaddset(&pipe, SIGPIPE);
  posix_spawnattr_setsigdefault(&attributes, &pipe);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  char tmux[] = "tmux";
  char newSession[] = "new";
  char detached[] = "-d";
  strings::String command(cmd);
  if (command.failed()) return -1;
  // posix_spawn does not write to the arguments; its signature is older than const.
  char* argv[] = {tmux, newSession, detached, const_cast<char*>(command.c_str()), nullptr};
  pid_t pid = -1;
  const int failed = posix_spawn(&pid, program.c_str(), &actions, &attributes, argv, environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  return failed != 0 ? -1 : pid;
}

// Returns the first file named `name` in the folders of `path` (an empty entry being the current
// folder) that is not a folder and has an execute bit, following links; empty when none is.
// A candidate that memory ran out for is taken as none.
strings::String findProgram(std::string_view name, const char* path) {
  if (path == nullptr || *path == '\0') return {};
  std::string_view folders = path;
  while (true) {
    const std::size_t colon = folders.find(':');
    const std::string_view folder(folders.data(), std::min(colon, folders.size()));
    strings::String candidate(folder.empty() ? "." : folder);
    candidate.append("/").append(name);
    struct stat info {};
    if (!candidate.failed() && stat(candidate.c_str(), &info) == 0 && !S_ISDIR(info.st_mode) &&
        (info.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0) {
      return candidate;
    }
    if (colon == std::string_view::npos) return {};
    folders.remove_prefix(colon + 1);
  }
}

}  // namespace

bool clickLaunches(const char* button, std::string_view cmd) {
  return button != nullptr && std::string_view(button) == "1" && !cmd.empty();
}

pid_t startTmux(std::string_view cmd) {
  // Out of memory before the start, the click is lost; the block is still drawn.
  const strings::String program = findProgram("tmux", std::getenv("PATH"));
  return program.empty() ? -1 : spawnTmux(program, cmd);
}

void waitForTmux(pid_t pid) {
  if (pid < 0) return;
  // Only an interruption is worth another wait: any other failure (ECHILD, where SIGCHLD is
  // ignored and the child was reaped) would recur for ever.
  while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
  }
}

}  // namespace app
