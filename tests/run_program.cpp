// Runs a program as a child process with its output captured in memory files.
#include "run_program.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <stdexcept>
#include <system_error>

namespace {

// The child wrote through a duplicate of this descriptor, which shares its file offset, so without
// the seek back to 0 the first read would start where the output ends.
std::string readAll(int fd) {
  std::string text;
  char buffer[65536];
  lseek(fd, 0, SEEK_SET);
  for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) != 0;) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw std::system_error(errno, std::generic_category(), "read");
    text.append(buffer, static_cast<std::size_t>(n));
  }
  return text;
}

// Takes an error number rather than reading errno, because posix_spawn returns its error; the
// pipe2 callers pass errno themselves.
void check(int error, const char* what) {
  if (error != 0) throw std::system_error(error, std::generic_category(), what);
}

}  // namespace

std::vector<char*> cStrings(const std::vector<std::string>& texts) {
  std::vector<char*> result;
  result.reserve(texts.size() + 1);
  for (const auto& text : texts) result.push_back(const_cast<char*>(text.c_str()));
  result.push_back(nullptr);
  return result;
}

Result runProgram(const Child& child) {
  // Memory files take the output without a reader, so a child that writes more than a pipe holds
  // cannot block while this process sits in waitpid.
  const int out = memfd_create("stdout", MFD_CLOEXEC);
  const int err = memfd_create("stderr", MFD_CLOEXEC);
  // A pipe whose reader has gone, for a standard stream that is to be closed.
  int pipeFds[2] = {-1, -1};
  if (child.closedStdout || child.closedStderr) {
    check(pipe2(pipeFds, O_CLOEXEC) != 0 ? errno : 0, "pipe2");
    // With the only read end closed before the start, the child's writes raise SIGPIPE, or fail
    // with EPIPE where that is ignored.
    close(pipeFds[0]);
  }
  int inFds[2] = {-1, -1};
  if (child.openStdin) check(pipe2(inFds, O_CLOEXEC) != 0 ? errno : 0, "pipe2");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (child.openStdin) {
    posix_spawn_file_actions_adddup2(&actions, inFds[0], STDIN_FILENO);
  } else {
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  }
  if (!child.stdoutFifo.empty()) {
    // Read-write, so that the open does not wait for a reader.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, child.stdoutFifo.c_str(), O_RDWR, 0);
  } else {
    posix_spawn_file_actions_adddup2(&actions, child.closedStdout ? pipeFds[1] : out,
                                     STDOUT_FILENO);
  }
  posix_spawn_file_actions_adddup2(&actions, child.closedStderr ? pipeFds[1] : err, STDERR_FILENO);
  // File actions run in the order added. These come after the streams because a leaked number,
  // such as 3, may be the one that `out` or a pipe has here; opened earlier, it would replace the
  // source of a dup2.
  for (const int fd : child.leakedFds) {
    posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", O_RDONLY, 0);
  }
  // Added last, so a relative FIFO path is still resolved from this process's folder, but a
  // relative program path from the child's.
  if (child.cwd) posix_spawn_file_actions_addchdir_np(&actions, child.cwd->c_str());

  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t blocked;
  sigemptyset(&blocked);
  for (int signal : child.blockedSignals) sigaddset(&blocked, signal);
  posix_spawnattr_setsigmask(&attributes, &blocked);
  // The mask is set even when no signals are listed, so the child does not inherit the caller's.
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);

  auto argv = cStrings(child.argv);
  auto env = cStrings(child.env);
  pid_t pid = 0;
  // posix_spawn does not search PATH, so the program needs a path of its own.
  const int spawned = posix_spawn(&pid, child.path.empty() ? argv[0] : child.path.c_str(), &actions,
                                  &attributes, argv.data(), env.data());
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (pipeFds[1] >= 0) close(pipeFds[1]);
  if (child.openStdin) close(inFds[0]);
  if (spawned != 0 && child.openStdin) close(inFds[1]);
  check(spawned, "posix_spawn");

  int wstatus = 0;
  while (waitpid(pid, &wstatus, 0) < 0) {
    if (errno != EINTR) throw std::system_error(errno, std::generic_category(), "waitpid");
  }
  // Held open until the program has ended: it never sees the end of its input.
  if (child.openStdin) close(inFds[1]);
  Result run;
  run.out = readAll(out);
  run.err = readAll(err);
  // An exit with 3 gives 3, and an end by SIGKILL, signal 9, gives 137.
  run.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
  close(out);
  close(err);
  return run;
}
