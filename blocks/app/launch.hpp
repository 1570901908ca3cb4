// The click launcher: starts the block's command in a new detached tmux session.
#pragma once

#include <pthread.h>

#include <string>
#include <string_view>

// Returns whether a run with this BLOCK_BUTTON value (null when unset) and this command launches:
// only a left click, the exact value "1", on a block that has a command.
bool isClick(const char* button, std::string_view cmd);

// A click's launch, run on a thread of its own beside the rendering of the block.
struct LaunchTask {
  std::string cmd;
  pthread_t thread{};
  bool running = false;
};

// Starts the launch beside the caller: `tmux new -d <task.cmd>`, looked up in PATH, with the null
// device on its standard streams, waited for, and its outcome ignored. Where no thread can be
// had, the launch runs in the caller before this returns.
void startLaunch(LaunchTask& task);

// Returns once the launch has finished, at once when none was started.
void waitLaunch(LaunchTask& task);
