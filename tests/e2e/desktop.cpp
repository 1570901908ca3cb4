// Starts and ends the private X desktop of the end-to-end tests.
#include "desktop.hpp"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "run_program.hpp"

namespace fs = std::filesystem;

namespace {

void writeFile(const fs::path& file, const std::string& text, fs::perms perms = fs::perms(0644)) {
  std::ofstream(file) << text;
  fs::permissions(file, perms);
}

// Starts a program without waiting for it; its output goes to `log`.
pid_t start(const std::vector<std::string>& argv, const std::vector<std::string>& env,
            const fs::path& cwd, const fs::path& log, int passFd = -1) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(),
                                   O_WRONLY | O_CREAT | O_APPEND, 0644);
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  if (passFd >= 0) posix_spawn_file_actions_adddup2(&actions, passFd, 3);
  posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
  auto args = cStrings(argv);
  auto envp = cStrings(env);
  pid_t pid = -1;
  const int error = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) throw std::runtime_error("cannot start " + argv[0]);
  return pid;
}

// Reads the display number that Xvfb writes to the pipe once it is ready.
std::string readDisplay(int fd) {
  std::string number;
  pollfd ready{fd, POLLIN, 0};
  while (number.find('\n') == std::string::npos) {
    if (poll(&ready, 1, 10000) <= 0) throw std::runtime_error("Xvfb did not start within 10 s");
    char buffer[32];
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) throw std::runtime_error("Xvfb ended before it was ready");
    number.append(buffer, static_cast<std::size_t>(n));
  }
  number.resize(number.find('\n'));
  return number.insert(0, 1, ':');
}

pid_t readPid(const fs::path& file) {
  std::ifstream in(file);
  pid_t pid = -1;
  in >> pid;
  return in ? pid : -1;
}

// Ends the processes by PID: SIGTERM, then SIGKILL to any still there after two seconds. This
// process is their subreaper, so each one ends up here to be reaped.
void end(const std::vector<pid_t>& pids) {
  for (pid_t pid : pids) {
    if (pid > 0) kill(pid, SIGTERM);
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  for (bool killed = false;;) {
    while (waitpid(-1, nullptr, WNOHANG) > 0) {
    }
    bool alive = false;
    for (pid_t pid : pids) alive = alive || (pid > 0 && kill(pid, 0) == 0);
    if (!alive) return;
    if (std::chrono::steady_clock::now() > deadline) {
      if (killed) return;
      for (pid_t pid : pids) {
        if (pid > 0) kill(pid, SIGKILL);
      }
      killed = true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

}  // namespace

Desktop::Desktop(const std::string& statusCommand, const std::vector<std::string>& pathFirst) {
  // Whatever i3 starts and leaves behind is reparented here, to be reaped and never left over.
  prctl(PR_SET_CHILD_SUBREAPER, 1);
  for (const auto& folder : pathFirst) path += folder + ":";
  path += "/usr/local/bin:/usr/bin:/bin";
  const fs::path home = folder() / "home";
  fs::create_directories(home);
  fs::create_directories(folder() / "tmux");

  writeFile(folder() / "bar-wrapper",
            "#!/bin/sh\necho $$ > '" + (folder() / "bar.pid").string() + "'\nexec i3bar \"$@\"\n",
            fs::perms(0755));
  writeFile(folder() / "status-wrapper",
            "#!/bin/sh\necho $$ > '" + (folder() / "status.pid").string() + "'\nexec " +
                statusCommand + "\n",
            fs::perms(0755));
  writeFile(folder() / "i3.conf",
            "# i3 config file (v4)\n"
            "font pango:DejaVu Sans Mono 12\n"
            "ipc-socket " +
                (folder() / "i3.sock").string() +
                "\n"
                "bar {\n"
                "  i3bar_command " +
                (folder() / "bar-wrapper").string() +
                "\n"
                "  status_command " +
                (folder() / "status-wrapper").string() +
                "\n"
                "  position top\n"
                "  font pango:DejaVu Sans Mono 14\n"
                "}\n");

  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe2");
  xvfb = start({"Xvfb", "-displayfd", "3", "-screen", "0", "1024x200x24", "-nolisten", "tcp"},
               {"PATH=" + path}, folder(), folder() / "xvfb.log", fds[1]);
  close(fds[1]);
  try {
    display = readDisplay(fds[0]);
  } catch (...) {
    close(fds[0]);
    end({xvfb});
    throw;
  }
  close(fds[0]);
  try {
    i3 = start({"i3", "-c", (folder() / "i3.conf").string()}, environment(), home,
               folder() / "i3.log");
  } catch (...) {
    end({xvfb});
    throw;
  }
}

Desktop::~Desktop() {
  Launch stopTmux;
  stopTmux.argv = {"/usr/bin/tmux", "kill-server"};
  stopTmux.env = environment();
  runProgram(stopTmux);
  end({readPid(folder() / "status.pid"), readPid(folder() / "bar.pid"), i3});
  end({xvfb});
}

std::vector<std::string> Desktop::environment() const {
  return {"PATH=" + path, "HOME=" + (folder() / "home").string(), "DISPLAY=" + display,
          "TMUX_TMPDIR=" + (folder() / "tmux").string(), "LANG=C.UTF-8"};
}

void Desktop::run(std::vector<std::string> argv) const {
  Launch launch;
  launch.path = "/usr/bin/" + argv[0];
  launch.argv = std::move(argv);
  launch.env = environment();
  const Result result = runProgram(launch);
  if (result.status != 0) {
    throw std::runtime_error(launch.argv[0] + " failed: " + result.err);
  }
}

bool Desktop::barStarted() const {
  return readPid(folder() / "bar.pid") > 0 && readPid(folder() / "status.pid") > 0;
}

Image Desktop::screenshot(const std::string& name) const {
  const std::string file = (folder() / (name + ".ppm")).string();
  run({"import", "-window", "root", "-depth", "8", file});
  return readPpm(file);
}

void Desktop::saveTop(const std::string& file, int rows) const {
  const std::string shot = (folder() / "top.ppm").string();
  run({"import", "-window", "root", "-depth", "8", shot});
  run({"convert", shot, "-crop", "1024x" + std::to_string(rows) + "+0+0", "+repage", file});
}

void Desktop::click(int x, int y, int button) const {
  run({"xdotool", "mousemove", "--sync", std::to_string(x), std::to_string(y), "click",
       std::to_string(button)});
}

std::vector<std::string> Desktop::tmuxPanes() const {
  Launch list;
  const std::string format =
      "#{?session_attached,attached,detached} #{?pane_dead,dead,alive} #{pane_start_command}";
  list.argv = {"/usr/bin/tmux", "list-panes", "-a", "-F", format};
  list.env = environment();
  const Result result = runProgram(list);
  std::vector<std::string> panes;
  std::istringstream lines(result.status == 0 ? result.out : "");
  for (std::string line; std::getline(lines, line);) {
    // tmux puts a command with spaces in double quotes.
    const std::size_t command = line.find(' ', line.find(' ') + 1) + 1;
    if (line.size() > command + 1 && line[command] == '"' && line.back() == '"') {
      line = line.substr(0, command) + line.substr(command + 1, line.size() - command - 2);
    }
    panes.push_back(line);
  }
  return panes;
}
