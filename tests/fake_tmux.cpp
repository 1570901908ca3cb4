// A stand-in for tmux: records how it was started, then sleeps and exits as its environment says
// (FAKE_TMUX_LOG, FAKE_TMUX_SLEEP_MS, FAKE_TMUX_EXIT).
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

namespace {

std::string link(const std::string& path) {
  char target[4096];
  const ssize_t n = readlink(path.c_str(), target, sizeof target);
  return n < 0 ? "closed" : std::string(target, static_cast<std::size_t>(n));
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
  std::string record = "start\n";
  for (int fd = 0; fd < 3; ++fd) {
    record += "fd" + std::to_string(fd) + "=" + link("/proc/self/fd/" + std::to_string(fd)) + "\n";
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

  if (const char* ms = std::getenv("FAKE_TMUX_SLEEP_MS")) usleep(1000U * std::atoi(ms));
  append(log, "ended\n");
  const char* code = std::getenv("FAKE_TMUX_EXIT");
  return code ? std::atoi(code) : 0;
}
