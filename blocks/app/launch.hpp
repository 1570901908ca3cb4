// The click launcher: starts the block's command in a new detached tmux session.
#pragma once

#include <string_view>

namespace app {

// Returns whether a run with this BLOCK_BUTTON value (null when unset) and this command launches:
// only a left click, the exact value "1", on a block that has a command.
bool isClick(const char* button, std::string_view cmd);

// A launch under way; what it holds is the launcher's own.
struct Launch;

// Starts `tmux new -d <cmd>` beside the caller: tmux looked up in PATH, with the null device on
// its standard streams, waited for, and its outcome ignored. Where no thread can be had, the
// launch runs in the caller before this returns. Returns the launch, for waitLaunch.
Launch* startLaunch(std::string_view cmd);

// Returns once `launch` has finished (at once for null), and frees it.
void waitLaunch(Launch* launch);

}  // namespace app
