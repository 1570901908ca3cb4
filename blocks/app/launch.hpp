// The click launcher: starts the block's command in a new detached tmux session.
#pragma once

#include <sys/types.h>

#include <string_view>

namespace app {

// Returns whether a run with this BLOCK_BUTTON value (null when unset) launches `cmd`: only on a
// left click, the exact value "1", and only when there is a command.
bool clickLaunches(const char* button, std::string_view cmd);

// Starts `tmux new -d <cmd>`, tmux being the first one in PATH, with the null device on its
// standard streams and no other descriptor. Returns its pid, or -1 when none could be started.
pid_t startTmux(std::string_view cmd);

// Returns once the tmux process `pid` has ended (at once for -1). How it ended is ignored.
void waitForTmux(pid_t pid);

}  // namespace app
