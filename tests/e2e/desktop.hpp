// A private X desktop for the end-to-end tests: Xvfb, and i3 with a bar whose status command is
// given. Every process it starts, or that records its PID for it, is ended by that PID.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

#include "image.hpp"
#include "temp_folder.hpp"

class Desktop {
 public:
  // Starts Xvfb and i3 in a scratch home; the bar runs `statusCommand` (a shell command line),
  // with `path` before the system's folders in PATH. tmux keeps its server in the scratch folder.
  Desktop(const std::string& statusCommand, const std::vector<std::string>& path);
  ~Desktop();
  Desktop(const Desktop&) = delete;
  Desktop& operator=(const Desktop&) = delete;

  [[nodiscard]] const std::filesystem::path& folder() const { return scratch.path; }

  // Returns whether the bar and its status command have recorded their PIDs.
  [[nodiscard]] bool barStarted() const;

  // Returns the whole screen, saved as `name`.ppm in the scratch folder.
  [[nodiscard]] Image screenshot(const std::string& name) const;

  // Saves the top `rows` rows of the screen as a PNG file.
  void saveTop(const std::string& file, int rows) const;

  // Moves the pointer to (x, y) and clicks `button` there.
  void click(int x, int y, int button) const;

  // Returns the command of each pane of the private tmux server, with "attached" or "detached"
  // and "dead" or "alive" in front; empty when no server runs.
  [[nodiscard]] std::vector<std::string> tmuxPanes() const;

 private:
  [[nodiscard]] std::vector<std::string> environment() const;
  void run(std::vector<std::string> argv) const;

  TempFolder scratch;
  std::string display;
  std::string path;
  pid_t xvfb = -1;
  pid_t i3 = -1;
};
