// A stand-in for tmux: records how it was started, then waits and exits as its environment says
// (FAKE_TMUX_LOG, FAKE_TMUX_LINE_FROM, FAKE_TMUX_SLEEP_MS, FAKE_TMUX_EXIT).
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

std::string link(const std::string& path) {
  char target[4096];
  const ssize_t n = readlink(path.c_str(), target, sizeof target);
  return n < 0 ? "closed" : std::string(target, static_cast<std::size_t>(n));
}

// "r", "w" or "rw": how descriptor `fd` is open; "closed" when it is not.
std::string accessMode(int fd) {
  const int flags = fcntl(fd, F_GETFL);
  if (flags < 0) return "closed";
  switch (flags & O_ACCMODE) {
    case O_RDONLY:
      return "r";
    case O_WRONLY:
      return "w";
    default:
      return "rw";
  }
}

// The descriptors open in this process, in order, apart from the one that lists them.
std::string openDescriptors() {
  DIR* dir = opendir("/proc/self/fd");
  if (dir == nullptr) return "?";
  std::vector<int> fds;
  while (const dirent* entry = readdir(dir)) {
    if (entry->d_name[0] != '.' && std::atoi(entry->d_name) != dirfd(dir)) {
      fds.push_back(std::atoi(entry->d_name));
    }
  }
  closedir(dir);
  std::sort(fds.begin(), fds.end());
  std::string list;
  for (int fd : fds) {
    if (!list.empty()) list += ' ';
    list += std::to_string(fd);
  }
  return list;
}

// The first line that arrives on the FIFO `path` within ten seconds, or "(none)". The block
// writes its line there: a block that waited for tmux before writing would never send it.
std::string lineFrom(const char* path) {
  const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return "(cannot open)";
  std::string text;
  pollfd ready{fd, POLLIN, 0};
  while (text.find('\n') == std::string::npos && poll(&ready, 1, 10000) > 0) {
    char buffer[512];
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  close(fd);
  const std::size_t end = text.find('\n');
  return end == std::string::npos ? "(none)" : text.substr(0, end);
}

void append(const char* log, const std::string& text) {
  const int fd = open(log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0 || write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
    std::exit(98);
  }
  close(fd);
}

}  // namespace

int main(int argc, char** argv) {
  // The descriptors first, before this program opens any of its own.
  std::string record = "start\nfds=" + openDescriptors() + "\n";
  for (int fd = 0; fd < 3; ++fd) {
    const std::string n = std::to_string(fd);
    record += "fd" + n + "=" + link("/proc/self/fd/" + n) + "\n";
    record += "mode" + n + "=" + accessMode(fd) + "\n";
  }
  const char* log = std::getenv("FAKE_TMUX_LOG");
  if (log == nullptr) return 99;
  record += "exe=" + link("/proc/self/exe") + "\n";
  for (int i = 0; i < argc; ++i) record += "arg=" + std::string(argv[i]) + "\n";
  char cwd[4096];
  record += "cwd=" + std::string(getcwd(cwd, sizeof cwd) ? cwd : "?") + "\n";
  const char* button = std::getenv("BLOCK_BUTTON");
  record += "BLOCK_BUTTON=" + std::string(button ? button : "(unset)") + "\n";
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("SigBlk:", 0) == 0 || line.rfind("SigIgn:", 0) == 0) record += line + "\n";
  }
  append(log, record);

  if (const char* fifo = std::getenv("FAKE_TMUX_LINE_FROM")) {
    append(log, "line=" + lineFrom(fifo) + "\n");
  }
  if (const char* ms = std::getenv("FAKE_TMUX_SLEEP_MS")) usleep(1000U * std::atoi(ms));
  append(log, "ended\n");
  const char* code = std::getenv("FAKE_TMUX_EXIT");
  return code ? std::atoi(code) : 0;
}
