// The click launcher: starts the block's command in a new detached tmux session.
#pragma once

#include <pthread.h>

#include <string>
#include <string_view>

// Returns whether a run with this BLOCK_BUTTON value (null when unset) and this command launches:
// only a left click, the exact value "1", on a block that has a command.
bool isClick(const char* button, std::string_view cmd);

// Returns the first file named `name` in the folders of `path` (an empty entry being the current
// folder) that is not a folder and has an execute bit, following links; empty when none is.
std::string findProgram(std::string_view name, const char* path);

// Runs `tmux new -d <cmd>` with the null device on its standard streams and waits for it to end.
// How it went, a failure to find or start tmux included, is ignored.
void runCmd(const std::string& cmd) noexcept;

// A click's launch, run on a thread of its own beside the rendering of the block.
struct LaunchTask {
  std::string cmd;
  pthread_t thread{};
  bool running = false;
};

// Starts runCmd(task.cmd) beside the caller; where no thread can be had, runs it in the caller.
void startLaunch(LaunchTask& task);

// Returns once the launch has finished, at once when none was started.
void waitLaunch(LaunchTask& task);
