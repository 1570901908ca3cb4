// Starts the block's command in a detached tmux session, so that it outlives the block's run.
#include "blocks/app/launch.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>

namespace {

// Owns the spawn settings for the length of one start.
struct SpawnSettings {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  SpawnSettings() {
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
  }
  ~SpawnSettings() {
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
  }
  SpawnSettings(const SpawnSettings&) = delete;
  SpawnSettings& operator=(const SpawnSettings&) = delete;
};

// Starts `program` as `tmux new -d <cmd>` and returns its pid, or -1.
pid_t spawnTmux(const std::string& program, const std::string& cmd) {
  SpawnSettings spawn;
  // Nothing the child writes may reach the block line, and it must not read the bar's input.
  posix_spawn_file_actions_addopen(&spawn.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&spawn.actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&spawn.actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);

  // This program ignores SIGPIPE for its own write; the command must get the usual behaviour,
  // and a signal mask of nothing blocked, as if started from a shell.
  sigset_t none;
  sigset_t pipe;
  sigemptyset(&none);
  sigemptyset(&pipe);
  sigaddset(&pipe, SIGPIPE);
  posix_spawnattr_setsigdefault(&spawn.attributes, &pipe);
  posix_spawnattr_setsigmask(&spawn.attributes, &none);
  posix_spawnattr_setflags(&spawn.attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  char tmux[] = "tmux";
  char newSession[] = "new";
  char detached[] = "-d";
  // posix_spawn does not write to the arguments; its type only predates const.
  char* argv[] = {tmux, newSession, detached, const_cast<char*>(cmd.c_str()), nullptr};
  pid_t pid = -1;
  if (posix_spawn(&pid, program.c_str(), &spawn.actions, &spawn.attributes, argv, environ) != 0) {
    return -1;
  }
  return pid;
}

}  // namespace

bool isClick(const char* button, std::string_view cmd) {
  return button != nullptr && std::string_view(button) == "1" && !cmd.empty();
}

std::string findProgram(std::string_view name, const char* path) {
  if (path == nullptr || *path == '\0') return {};
  std::string_view folders = path;
  while (true) {
    const std::size_t colon = folders.find(':');
    const std::string_view folder = folders.substr(0, colon);
    std::string candidate(folder.empty() ? "." : folder);
    candidate.append("/").append(name);
    struct stat info {};
    if (stat(candidate.c_str(), &info) == 0 && !S_ISDIR(info.st_mode) &&
        (info.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0) {
      return candidate;
    }
    if (colon == std::string_view::npos) return {};
    folders.remove_prefix(colon + 1);
  }
}

void runCmd(const std::string& cmd) noexcept {
  try {
    const std::string program = findProgram("tmux", std::getenv("PATH"));
    if (program.empty()) return;
    const pid_t pid = spawnTmux(program, cmd);
    if (pid < 0) return;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  } catch (...) {
    // Out of memory while preparing the start: the click is lost, the block is still drawn.
  }
}

void startLaunch(LaunchTask& task) {
  const auto body = [](void* argument) -> void* {
    runCmd(static_cast<LaunchTask*>(argument)->cmd);
    return nullptr;
  };
  task.running = pthread_create(&task.thread, nullptr, body, &task) == 0;
  if (!task.running) runCmd(task.cmd);
}

void waitLaunch(LaunchTask& task) {
  if (task.running) pthread_join(task.thread, nullptr);
  task.running = false;
}
