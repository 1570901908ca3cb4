// Starts and ends the private desktops of the end-to-end tests: i3 on Xvfb, or sway headless.
#include "desktop.hpp"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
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
  const int limit = scaledSeconds(10);
  const std::string late = "Xvfb did not start within " + std::to_string(limit) + " s";
  while (number.find('\n') == std::string::npos) {
    if (poll(&ready, 1, limit * 1000) <= 0) throw std::runtime_error(late);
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

std::string readFile(const fs::path& file) {
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// What a process is doing, for a failure to show why it is still there: its state, parent,
// process group, where it waits, and its signals pending, blocked and caught (masks in hex; of a
// program that qemu runs, they are qemu's own).
std::string describe(pid_t pid) {
  const fs::path proc = "/proc/" + std::to_string(pid);
  const std::string stat = readFile(proc / "stat");
  const std::size_t end = stat.rfind(") ");  // after the name, which may hold spaces
  std::istringstream fields(end == std::string::npos ? "" : stat.substr(end + 2));
  std::string state;
  std::string parent;
  std::string group;
  fields >> state >> parent >> group;
  std::string signals;
  std::istringstream status(readFile(proc / "status"));
  for (std::string line; std::getline(status, line);) {
    for (const char* name : {"SigPnd:", "ShdPnd:", "SigBlk:", "SigCgt:"}) {
      if (line.rfind(name, 0) == 0) signals += ", " + line;
    }
  }
  std::replace(signals.begin(), signals.end(), '\t', ' ');
  return "(state " + state + ", parent " + parent + ", group " + group + ", waiting in " +
         readFile(proc / "wchan") + signals + ")";
}

// Ends the processes by PID: `first` (SIGTERM, or 0 for what is ending on its own), then SIGKILL
// to any still there after `grace` seconds. Returns those that needed SIGKILL, each as
// "PID (what it was doing)", or nothing. This process is their subreaper, so each one ends up
// here to be reaped.
std::string endAll(const std::vector<pid_t>& pids, int grace = scaledSeconds(2),
                   int first = SIGTERM) {
  for (pid_t pid : pids) {
    if (pid > 0 && first != 0) kill(pid, first);
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(grace);
  for (std::string killed;;) {
    while (waitpid(-1, nullptr, WNOHANG) > 0) {
    }
    bool alive = false;
    for (pid_t pid : pids) alive = alive || (pid > 0 && kill(pid, 0) == 0);
    if (!alive) return killed;
    if (std::chrono::steady_clock::now() > deadline) {
      if (!killed.empty()) return killed;
      for (pid_t pid : pids) {
        if (pid > 0 && kill(pid, 0) == 0) {
          killed += "\n  " + std::to_string(pid) + " " + describe(pid);
          kill(pid, SIGKILL);
        }
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

// Waits up to `seconds` for `ready` to hold, while `pid` runs; throws `what` otherwise.
template <typename Ready>
void waitFor(Ready ready, pid_t pid, int seconds, const std::string& what) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!ready()) {
    if (waitpid(pid, nullptr, WNOHANG) != 0) throw std::runtime_error(what + ": it ended");
    if (std::chrono::steady_clock::now() > deadline) {
      throw std::runtime_error(what + " within " + std::to_string(seconds) + " s");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

// The processes whose environment holds `mark` (NAME=VALUE), each as "PID COMMAND LINE".
std::vector<std::pair<pid_t, std::string>> marked(const std::string& mark) {
  std::vector<std::pair<pid_t, std::string>> found;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator("/proc", error)) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::string environ = readFile(entry.path() / "environ");
    if (('\0' + environ).find('\0' + mark + '\0') == std::string::npos) continue;
    std::string command = readFile(entry.path() / "cmdline");
    std::replace(command.begin(), command.end(), '\0', ' ');
    const pid_t pid = std::stoi(name);
    found.emplace_back(pid, command + describe(pid));
  }
  return found;
}

}  // namespace

Desktop::Desktop(BarProgram bar, const std::string& statusCommand,
                 const std::vector<std::string>& pathFirst)
    : bar(bar) {
  // Whatever the desktop starts and leaves behind is reparented here, to be reaped and never
  // left over.
  prctl(PR_SET_CHILD_SUBREAPER, 1);
  for (const auto& folder : pathFirst) path += folder + ":";
  path += "/usr/local/bin:/usr/bin:/bin";
  for (const char* folder : {"home", "tmux", "run"}) fs::create_directories(user() / folder);

  // The bar and its status command record their PIDs in the user's folder.
  const std::string barProgram = bar == BarProgram::I3bar ? "i3bar" : "swaybar";
  writeFile(folder() / "bar-wrapper",
            "#!/bin/sh\necho $$ > '" + (user() / "bar.pid").string() + "'\nexec " + barProgram +
                " \"$@\"\n",
            fs::perms(0755));
  // The status command as a user writes it in the window manager's configuration, which each
  // window manager reads in its own way (sway takes a semicolon for the end of the command, and
  // a dollar sign for a variable), after a program that records the PID of the shell running it.
  writeFile(folder() / "status-pid",
            "#!/bin/sh\necho $PPID > '" + (user() / "status.pid").string() + "'\n",
            fs::perms(0755));
  const std::string barSection = "bar {\n  " + barProgram + "_command " +
                                 (folder() / "bar-wrapper").string() + "\n  status_command " +
                                 (folder() / "status-pid").string() + " && " + statusCommand +
                                 "\n  position top\n  font pango:DejaVu Sans Mono 14\n}\n";
  const fs::path config = folder() / "wm.conf";
  if (bar == BarProgram::I3bar) {
    writeFile(config, "# i3 config file (v4)\nfont pango:DejaVu Sans Mono 12\nipc-socket " +
                          (folder() / "i3.sock").string() + "\n" + barSection);
    startX(config);
  } else {
    writeFile(config, "xwayland disable\noutput HEADLESS-1 resolution 1024x200 position 0 0\n" +
                          barSection);
    startSway(config);
  }
}

void Desktop::startX(const fs::path& config) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe2");
  // -noreset: an X server resets when its last client leaves, and refuses connections while it
  // does. i3 restarting in place may be that client ("i3: Cannot open display" once in a while).
  server = start(
      {"Xvfb", "-displayfd", "3", "-screen", "0", "1024x200x24", "-nolisten", "tcp", "-noreset"},
      {mark(), "PATH=" + path}, folder(), folder() / "xvfb.log", fds[1]);
  close(fds[1]);
  try {
    display = readDisplay(fds[0]);
  } catch (...) {
    close(fds[0]);
    endAll({server});
    throw;
  }
  close(fds[0]);
  try {
    windowManager =
        start({"i3", "-c", config.string()}, environment(), user() / "home", folder() / "wm.log");
  } catch (...) {
    endAll({server});
    throw;
  }
}

void Desktop::startSway(const fs::path& config) {
  // sway refuses root: as root, its desktop is the user nobody's, who then owns the folders that
  // it writes; anyone else runs it as themselves.
  uid_t uid = geteuid();
  if (asNobody) {
    const passwd* nobody = getpwnam("nobody");
    const group* nogroup = getgrnam("nogroup");
    if (nobody == nullptr || nogroup == nullptr) throw std::runtime_error("no user nobody");
    uid = nobody->pw_uid;
    fs::permissions(folder(), fs::perms(0755));
    for (const fs::path& folder : {user(), user() / "home", user() / "tmux", user() / "run"}) {
      if (chown(folder.c_str(), nobody->pw_uid, nogroup->gr_gid) != 0) {
        throw std::runtime_error("cannot give " + folder.string() + " to nobody");
      }
    }
  }
  fs::permissions(user() / "run", fs::perms(0700));  // as XDG_RUNTIME_DIR must be

  std::vector<std::string> env = environment();
  env.insert(env.end(),
             {"WLR_BACKENDS=headless", "WLR_LIBINPUT_NO_DEVICES=1", "WLR_RENDERER=pixman"});
  // setpriv execs sway: its PID is sway's.
  server =
      start(asUser({"sway", "-c", config.string()}), env, user() / "home", folder() / "wm.log");
  try {
    const fs::path run = user() / "run";
    swaySocket = run / ("sway-ipc." + std::to_string(uid) + "." + std::to_string(server) + ".sock");
    waitFor(
        [&] {
          for (const auto& entry : fs::directory_iterator(run)) {
            const std::string name = entry.path().filename().string();
            if (name.rfind("wayland-", 0) == 0 && entry.path().extension() != ".lock") {
              display = name;
            }
          }
          return !display.empty() && fs::exists(swaySocket);
        },
        server, scaledSeconds(10), "sway did not open its sockets");
    // The headless seat has no pointer, so the bar would see no click: a virtual one gives it.
    const fs::path client = folder() / "virtual_pointer";
    fs::copy_file(VIRTUAL_POINTER, client);
    pointer = start(asUser({client.string()}), environment(), folder(), folder() / "pointer.log");
    waitFor([&] { return readFile(folder() / "pointer.log") == "ready\n"; }, pointer,
            scaledSeconds(10), "the virtual pointer was not ready");
  } catch (const std::exception& error) {
    endAll({pointer, server});
    throw std::runtime_error(error.what() + ("; sway said:\n" + log()) +
                             readFile(folder() / "pointer.log"));
  }
}

Desktop::~Desktop() {
  static_cast<void>(runAsUser({"tmux", "kill-server"}));  // fails when no server ran: fine
  // As a session ends, the bar ends before its status command, which it ends with whatever that
  // started. Ended before the bar, the status command's shell would be reaped by the bar, which
  // would then forget it and leave the rest of the pipeline running. The bar, killed, would leave
  // it all: it gets time to end on its own even on a busy machine.
  const int grace = scaledSeconds(10);
  const pid_t barPid = readPid(user() / "bar.pid");
  std::string barLeft;
  if (bar == BarProgram::I3bar) {
    barLeft = endAll({barPid}, grace);
    endAll({windowManager});
    endAll({server});
  } else {
    // A sway session ends with sway, and its bar ends when its connection to sway closes. A
    // SIGTERM sent to the bar is not always enough under qemu, whose poll leaves the previous
    // call's revents in place when a signal interrupts it: the bar, reading them, waits on its
    // display for what never comes.
    endAll({pointer});
    endAll({server});
    barLeft = endAll({barPid}, grace, 0);
  }
  if (!barLeft.empty()) {
    ADD_FAILURE() << "the bar did not end within " << grace << " s of "
                  << (bar == BarProgram::I3bar ? "SIGTERM" : "sway's end") << ":" << barLeft;
  }
  // Whatever still carries this desktop's mark a while later was left running by it: a fault of
  // the test or of what it ran, ended here so that nothing outlives the test. The while is for
  // what is ending on its own, as a program of the sanitizer build does while it checks for leaks.
  std::vector<std::pair<pid_t, std::string>> stillRunning;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(grace);
  while (!(stillRunning = marked(mark())).empty() && std::chrono::steady_clock::now() < deadline) {
    while (waitpid(-1, nullptr, WNOHANG) > 0) {
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  std::string left;
  std::vector<pid_t> pids;
  for (const auto& [pid, command] : stillRunning) {
    left += "\n  " + std::to_string(pid) + " " + command;
    pids.push_back(pid);
  }
  if (!pids.empty()) {
    endAll(pids);
    ADD_FAILURE() << "still running " << grace << " s after the desktop ended:" << left;
  }
}

std::string Desktop::mark() const {
  return "APP_TEST_DESKTOP=" + folder().string();
}

std::vector<std::string> Desktop::environment() const {
  std::vector<std::string> env = {mark(), "PATH=" + path, "HOME=" + (user() / "home").string(),
                                  "TMUX_TMPDIR=" + (user() / "tmux").string(), "LANG=C.UTF-8",
                                  // tmux runs a session's command through the user's shell.
                                  "SHELL=/bin/sh"};
  if (bar == BarProgram::I3bar) {
    env.push_back("DISPLAY=" + display);
  } else {
    env.push_back("XDG_RUNTIME_DIR=" + (user() / "run").string());
    if (!display.empty()) env.push_back("WAYLAND_DISPLAY=" + display);
  }
  return env;
}

std::vector<std::string> Desktop::asUser(std::vector<std::string> argv) const {
  if (asNobody) {
    argv.insert(argv.begin(), {"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"});
  }
  return argv;
}

Result Desktop::runAsUser(std::vector<std::string> argv) const {
  Child child;
  child.argv = asUser(std::move(argv));
  child.path = "/usr/bin/" + child.argv[0];
  child.env = environment();
  return runProgram(child);
}

void Desktop::run(std::vector<std::string> argv) const {
  const std::string program = argv[0];
  const Result result = runAsUser(std::move(argv));
  if (result.status != 0) throw std::runtime_error(program + " failed: " + result.err);
}

std::string Desktop::log() const {
  return readFile(folder() / "wm.log");
}

void Desktop::restart() {
  const pid_t oldBar = readPid(user() / "bar.pid");
  fs::remove(user() / "bar.pid");
  fs::remove(user() / "status.pid");
  if (bar == BarProgram::I3bar) {
    // i3 answers, or closes the socket as it restarts: either is fine.
    static_cast<void>(runAsUser({"i3-msg", "-s", (folder() / "i3.sock").string(), "restart"}));
  } else {
    run({"swaymsg", "-s", swaySocket.string(), "reload"});
  }
  try {
    waitFor([&] { return barStarted() && readPid(user() / "bar.pid") != oldBar; },
            bar == BarProgram::I3bar ? windowManager : server, scaledSeconds(20),
            "no new bar started");
  } catch (const std::exception& error) {
    throw std::runtime_error(error.what() + ("; the window manager said:\n" + log()));
  }
}

bool Desktop::barStarted() const {
  return readPid(user() / "bar.pid") > 0 && readPid(user() / "status.pid") > 0;
}

Image Desktop::screenshot(const std::string& name) const {
  const fs::path file = folder() / (name + ".ppm");
  if (bar == BarProgram::I3bar) {
    run({"import", "-window", "root", "-depth", "8", file.string()});
  } else {
    const fs::path shot = user() / "shot.ppm";
    run({"grim", "-t", "ppm", shot.string()});
    fs::rename(shot, file);
  }
  return readPpm(file.string());
}

void Desktop::saveTop(const std::string& file, int rows) const {
  const Image shot = screenshot("top");
  Child crop;
  crop.path = "/usr/bin/convert";
  crop.argv = {"convert", (folder() / "top.ppm").string(),
               "-crop",   std::to_string(shot.width) + "x" + std::to_string(rows) + "+0+0",
               "+repage", file};
  if (runProgram(crop).status != 0) throw std::runtime_error("convert failed");
}

void Desktop::click(int x, int y, int button) const {
  if (bar == BarProgram::I3bar) {
    run({"xdotool", "mousemove", "--sync", std::to_string(x), std::to_string(y), "click",
         std::to_string(button)});
    return;
  }
  const std::string name = "button" + std::to_string(button);
  run({"swaymsg", "-s", swaySocket.string(), "seat", "seat0", "cursor", "set", std::to_string(x),
       std::to_string(y)});
  run({"swaymsg", "-s", swaySocket.string(), "seat", "seat0", "cursor", "press", name});
  run({"swaymsg", "-s", swaySocket.string(), "seat", "seat0", "cursor", "release", name});
}

std::vector<std::string> Desktop::tmuxPanes() const {
  const std::string format =
      "#{?session_attached,attached,detached} #{?pane_dead,dead,alive} #{pane_start_command}";
  const Result result = runAsUser({"tmux", "list-panes", "-a", "-F", format});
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

int i3blocksVersion() {
  if (access("/usr/bin/i3blocks", X_OK) != 0) return 0;
  Child version;
  version.path = "/usr/bin/i3blocks";
  version.argv = {"i3blocks", "-V"};
  std::istringstream words(runProgram(version).out);
  std::string name;
  int major = 0;
  char dot = 0;
  int minor = 0;
  words >> name >> major >> dot >> minor;
  return major * 100 + minor;
}

Drawn waitForBoxes(const Desktop& desktop, const std::vector<Rgb>& colours, int rows, int seconds) {
  Drawn drawn;
  drawn.boxes.assign(colours.size(), std::nullopt);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  for (bool all = false; !all && std::chrono::steady_clock::now() < deadline;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    if (!desktop.barStarted()) continue;
    drawn.shot = desktop.screenshot("bar");
    all = true;
    for (std::size_t i = 0; i < colours.size(); ++i) {
      drawn.boxes[i] = boxOf(*drawn.shot, colours[i], rows);
      all = all && drawn.boxes[i].has_value();
    }
  }
  return drawn;
}
