// A private desktop for the end-to-end tests, with a bar whose status command is given: i3 and
// i3bar on Xvfb, or sway and swaybar headless. It ends what it started as a session ends, and
// fails the test where anything that it started is still running after that.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "image.hpp"
#include "run_program.hpp"
#include "temp_folder.hpp"

// A wait of `seconds` on a usual machine, longer where the tests run under an emulator.
constexpr int scaledSeconds(int seconds) {
  return seconds * APP_TIME_SCALE;
}

enum class BarProgram { I3bar, Swaybar };

// The machine's i3blocks' version as major * 100 + minor ("i3blocks 1.4 © ..." is 104), or 0
// where it is not installed.
int i3blocksVersion();

class Desktop {
 public:
  // Starts the bar's desktop in a scratch home; the bar runs `statusCommand`, written into the
  // bar section of the window manager's configuration as a user writes it there, with `path`
  // before the system's folders in PATH. tmux keeps its server in the scratch
  // folder. The desktop runs as the user who runs the tests; but sway will not run as root, so
  // for root its desktop runs as the user nobody, and the folders in `path` and the status
  // command must be open to that user.
  Desktop(BarProgram bar, const std::string& statusCommand, const std::vector<std::string>& path);
  ~Desktop();
  Desktop(const Desktop&) = delete;
  Desktop& operator=(const Desktop&) = delete;

  [[nodiscard]] const std::filesystem::path& folder() const { return scratch.path; }

  // Returns the log of the window manager, which holds what the bar said.
  [[nodiscard]] std::string log() const;

  // Restarts i3 in place (i3-msg restart), or reloads sway's configuration (swaymsg reload), as
  // a user does after changing it, and waits until a new bar runs.
  void restart();

  // Returns whether the bar and its status command have recorded their PIDs.
  [[nodiscard]] bool barStarted() const;

  // Returns the whole screen, saved as `name`.ppm in the scratch folder.
  [[nodiscard]] Image screenshot(const std::string& name) const;

  // Saves the top `rows` rows of the screen as a PNG file.
  void saveTop(const std::string& file, int rows) const;

  // Moves the pointer to (x, y) and clicks `button` (1 left, 3 right) there.
  void click(int x, int y, int button) const;

  // Returns the command of each pane of the private tmux server, with "attached" or "detached"
  // and "dead" or "alive" in front; empty when no server runs.
  [[nodiscard]] std::vector<std::string> tmuxPanes() const;

 private:
  void startX(const std::filesystem::path& config);
  void startSway(const std::filesystem::path& config);
  [[nodiscard]] std::filesystem::path user() const { return folder() / "user"; }
  // NAME=VALUE in the environment of everything the desktop starts, by which the processes that
  // it left running are found when it ends.
  [[nodiscard]] std::string mark() const;
  [[nodiscard]] std::vector<std::string> environment() const;
  // The argument vector that runs `argv` as the desktop's user.
  [[nodiscard]] std::vector<std::string> asUser(std::vector<std::string> argv) const;
  // Runs a program of /usr/bin as the desktop's user, in its environment, and waits for it.
  [[nodiscard]] Result runAsUser(std::vector<std::string> argv) const;
  // The same, and throws when the program fails.
  void run(std::vector<std::string> argv) const;

  BarProgram bar;
  bool asNobody{bar == BarProgram::Swaybar && geteuid() == 0};  // sway refuses root
  TempFolder scratch;
  std::string path;
  std::string display;  // X's DISPLAY, or sway's WAYLAND_DISPLAY
  std::filesystem::path swaySocket;
  pid_t server = -1;  // Xvfb, or sway
  pid_t windowManager = -1;
  pid_t pointer = -1;  // the virtual pointer that sway's seat needs for clicks
};

// What a wait for blocks saw: the last screenshot, and the box of each colour waited for (none
// where it never showed).
struct Drawn {
  std::optional<Image> shot;
  std::vector<std::optional<Box>> boxes;
};

// Takes screenshots of the desktop, once its bar runs, until each colour fills a box in the top
// `rows` rows, for up to `seconds`.
Drawn waitForBoxes(const Desktop& desktop, const std::vector<Rgb>& colours, int rows, int seconds);
