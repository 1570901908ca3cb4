// The click launcher, seen through the built program and a stand-in tmux that records how it was
// started: which button launches, how tmux is found and started, and that the run waits for it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "peers.hpp"
#include "run_program.hpp"
#include "shell_line.hpp"
#include "temp_folder.hpp"

namespace {

namespace fs = std::filesystem;

// Puts a copy of the stand-in at `dir`/tmux and returns that path.
fs::path installTmux(const fs::path& dir, fs::perms perms = fs::perms(0755)) {
  fs::create_directories(dir);
  fs::path tmux = dir / "tmux";
  fs::copy_file(FAKE_TMUX_PATH, tmux);
  fs::permissions(tmux, perms);
  return tmux;
}

// A PATH of these folders, in order; an empty one stands for the current folder.
std::string pathOf(std::initializer_list<fs::path> folders) {
  std::string path;
  for (const auto& folder : folders) {
    if (&folder != folders.begin()) path += ':';
    path += folder.string();
  }
  return path;
}

class Click : public testing::Test {
 public:
  TempFolder folder;
  fs::path log = folder.path / "log";

  // Runs the block with a command, BLOCK_BUTTON and PATH as given, in `cwd`.
  [[nodiscard]] Result run(const std::optional<std::string>& button,
                           const std::optional<std::string>& path, const std::string& cmd = "htop",
                           std::vector<std::string> env = {}) const {
    Child child;
    child.argv = wrapper;
    child.argv.insert(child.argv.end(), {APP_PATH, "-name", "shell", "-cmd", cmd});
    child.argv.insert(child.argv.end(), args.begin(), args.end());
    child.env = std::move(env);
    child.env.push_back("FAKE_TMUX_LOG=" + log.string());
    fs::create_directories(tmuxTmpdir);
    child.env.push_back("TMUX_TMPDIR=" + tmuxTmpdir.string());
    if (button) child.env.push_back("BLOCK_BUTTON=" + *button);
    if (path) child.env.push_back("PATH=" + *path);
    child.cwd = cwd.string();
    child.closedStdout = closedStdout;
    child.openStdin = true;
    child.blockedSignals = blockedSignals;
    child.stdoutFifo = stdoutFifo;
    child.leakedFds = leakedFds;
    return runProgram(child);
  }

  // The stand-in's records, one per start, each a list of lines.
  [[nodiscard]] std::vector<std::vector<std::string>> starts() const {
    std::vector<std::vector<std::string>> records;
    std::ifstream in(log);
    for (std::string line; std::getline(in, line);) {
      if (line == "start") {
        records.emplace_back();
      } else if (!records.empty()) {
        records.back().push_back(line);
      }
    }
    return records;
  }

  // The value of `key` in a record, or "(missing)".
  static std::string field(const std::vector<std::string>& record, const std::string& key) {
    for (const auto& line : record) {
      if (line.rfind(key, 0) == 0) return line.substr(key.size());
    }
    return "(missing)";
  }

  // Where a real tmux, had one been started, would make its server's folder.
  fs::path tmuxTmpdir = folder.path / "tmux-servers";
  fs::path cwd = folder.path;
  bool closedStdout = false;
  std::vector<int> blockedSignals;
  std::string stdoutFifo;
  std::vector<int> leakedFds;
  std::vector<std::string> wrapper;  // a program that runs the block, such as timeout
  std::vector<std::string> args;     // more options, after -cmd
};

// The block's own standard input is a pipe that stays open, as i3blocks gives it, and it holds
// descriptors that its parent leaked; tmux gets the null device, open for reading on its input and
// for writing on its output and error, and nothing else.
TEST_F(Click, StartsTmuxDetachedWithNullStreamsAndDefaultSignals) {
  installTmux(folder.path / "bin");
  blockedSignals = {SIGUSR1};
  leakedFds = {3, 7};  // 3 too, whatever the test runner leaves open
  const Result result = run("1", (folder.path / "bin").string(), "top -d 5");
  EXPECT_EQ(result.out, kShellLine);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.status, 0);

  const auto records = starts();
  ASSERT_EQ(records.size(), 1U);
  const auto& record = records[0];
  std::vector<std::string> args;
  for (const auto& line : record) {
    if (line.rfind("arg=", 0) == 0) args.push_back(line.substr(4));
  }
  EXPECT_EQ(args, (std::vector<std::string>{"tmux", "new", "-d", "top -d 5"}));
  EXPECT_EQ(field(record, "fd0="), "/dev/null");
  EXPECT_EQ(field(record, "fd1="), "/dev/null");
  EXPECT_EQ(field(record, "fd2="), "/dev/null");
  EXPECT_EQ(field(record, "mode0="), "r");
  EXPECT_EQ(field(record, "mode1="), "w");
  EXPECT_EQ(field(record, "mode2="), "w");
  EXPECT_EQ(field(record, "fds="), "0 1 2");
  EXPECT_EQ(field(record, "cwd="), folder.path.string());
  EXPECT_EQ(field(record, "BLOCK_BUTTON="), "1");
  // This program ignores SIGPIPE and was started with SIGUSR1 blocked; tmux gets neither.
  const auto ignored = std::stoull(field(record, "SigIgn:\t"), nullptr, 16);
  EXPECT_EQ(ignored & (1ULL << (SIGPIPE - 1)), 0U);
  EXPECT_EQ(field(record, "SigBlk:\t"), "0000000000000000");
  EXPECT_EQ(record.back(), "ended");
}

TEST_F(Click, EndsOnlyAfterTmuxHasEnded) {
  installTmux(folder.path / "bin");
  const Result result =
      run("1", (folder.path / "bin").string(), "htop", {"FAKE_TMUX_SLEEP_MS=400"});
  EXPECT_EQ(result.status, 0);
  // The stand-in writes "ended" after its sleep; had the run not waited, it would be missing.
  const auto records = starts();
  ASSERT_EQ(records.size(), 1U);
  EXPECT_EQ(records[0].back(), "ended");
}

// The bar gets the line at once, while tmux is still starting: the stand-in does not end until it
// has read the line from the block's standard output.
TEST_F(Click, WritesTheLineBeforeWaitingForTmux) {
  installTmux(folder.path / "bin");
  stdoutFifo = (folder.path / "stdout").string();
  ASSERT_EQ(mkfifo(stdoutFifo.c_str(), 0600), 0);
  const Result result =
      run("1", (folder.path / "bin").string(), "htop", {"FAKE_TMUX_LINE_FROM=" + stdoutFifo});
  EXPECT_EQ(result.status, 0);
  const auto records = starts();
  ASSERT_EQ(records.size(), 1U);
  EXPECT_EQ(field(records[0], "line="), kShellLine.substr(0, kShellLine.size() - 1))
      << "the line came only after tmux had ended";
}

// A parent that ignores SIGCHLD passes that on through exec: the wait for tmux then fails once
// tmux has ended, and must not be tried again. timeout ends a run that hangs there.
TEST_F(Click, EndsOnceTmuxHasEndedWhereSIGCHLDIsIgnored) {
  installTmux(folder.path / "bin");
  wrapper = {"/usr/bin/timeout", "10", "/usr/bin/env", "--ignore-signal=CHLD"};
  const Result result =
      run("1", (folder.path / "bin").string(), "htop", {"FAKE_TMUX_SLEEP_MS=100"});
  EXPECT_EQ(result.out, kShellLine);
  EXPECT_EQ(result.status, 0) << "124: the run went on after tmux had ended";
  const auto records = starts();
  ASSERT_EQ(records.size(), 1U);
  EXPECT_EQ(records[0].back(), "ended");
}

TEST_F(Click, IgnoresAFailingTmux) {
  installTmux(folder.path / "bin");
  const Result result = run("1", (folder.path / "bin").string(), "htop", {"FAKE_TMUX_EXIT=3"});
  EXPECT_EQ(result.out, kShellLine);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(starts().size(), 1U);
}

TEST_F(Click, StillLaunchesAndWaitsWhenStandardOutputIsClosed) {
  installTmux(folder.path / "bin");
  closedStdout = true;
  const Result result =
      run("1", (folder.path / "bin").string(), "htop", {"FAKE_TMUX_SLEEP_MS=200"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "");
  const auto records = starts();
  ASSERT_EQ(records.size(), 1U);
  EXPECT_EQ(records[0].back(), "ended");
}

TEST_F(Click, OnlyALeftClickWithACommandLaunches) {
  installTmux(folder.path / "bin");
  const std::string path = (folder.path / "bin").string();
  const struct {
    std::optional<std::string> button;
    std::string cmd;
    bool launches;
  } rows[] = {
      {std::nullopt, "htop", false}, {"", "htop", false},   {"2", "htop", false},
      {"3", "htop", false},          {"01", "htop", false}, {" 1", "htop", false},
      {"1 ", "htop", false},         {"1", "", false},      {"1", "w", true},
      {"1", "htop", true},
  };
  for (const auto& [button, cmd, launches] : rows) {
    const std::size_t before = starts().size();
    const Result result = run(button, path, cmd);
    EXPECT_EQ(result.out, kShellLine);
    EXPECT_EQ(result.status, 0);
    const auto records = starts();
    ASSERT_EQ(records.size(), before + (launches ? 1 : 0))
        << "BLOCK_BUTTON=" << button.value_or("(unset)") << " cmd=" << cmd;
    if (launches) {
      EXPECT_EQ(records.back().back(), "ended");
      EXPECT_NE(std::find(records.back().begin(), records.back().end(), "arg=" + cmd),
                records.back().end());
    }
  }
}

// A block that i3blocks 1.4 would mishandle says so and ends before a click starts anything.
TEST_F(Click, ARefusedBlockStartsNothing) {
  installTmux(folder.path / "bin");
  const struct {
    const char* section;
    std::vector<std::string> args;
  } rows[] = {
      {"say \"hi\"", {}}, {"shell", {"-block", "back\\slash"}}, {"shell", {"-block", "markup"}}};
  for (const auto& [section, extra] : rows) {
    args = extra;
    const Result result =
        run("1", (folder.path / "bin").string(), "htop", {std::string("BLOCK_NAME=") + section});
    EXPECT_EQ(result.status, 2) << section;
    EXPECT_EQ(result.out, "") << section;
    EXPECT_NE(result.err, "") << section;
  }
  EXPECT_TRUE(starts().empty());
}

// Whether / is a mount point of this process's mount namespace, as it is but in a chroot: the
// fifth field of a line of mountinfo is where that mount is.
bool rootIsAMountPoint() {
  std::ifstream mounts("/proc/self/mountinfo");
  for (std::string line; std::getline(mounts, line);) {
    std::istringstream fields(line);
    std::string field;
    for (int i = 0; i < 5; ++i) fields >> field;
    if (field == "/") return true;
  }
  return false;
}

// As root any execute bit lets a file run, so that the rows of PathLookup that tell the mode bits
// from what access() says pass either way. A file on a noexec mount tells them apart: its mode
// makes it the tmux found, and its start then fails, which ends the search.
TEST_F(Click, AsRootATmuxOnANoexecMountIsFoundAndFailsToStart) {
  if (geteuid() != 0) {
    GTEST_SKIP() << "for root only: the ExecuteBitAloneCounts rows tell a normal user's lookup";
  }
  // In a chroot, / is no mount point: a mount namespace of the run's own can neither be made
  // private nor keep its mount from reaching the machine's.
  if (!rootIsAMountPoint()) {
    GTEST_SKIP() << "in a chroot, where no mount can be kept to a namespace of the test's own";
  }
  REQUIRE_PEERS({"/bin/mount", "mount"}, {"/usr/bin/unshare", "util-linux"});
  const fs::path a = folder.path / "a";
  fs::create_directories(a);
  installTmux(folder.path / "b");
  // The mount is made in a mount namespace of the run's own, which ends with it.
  wrapper = {"/usr/bin/unshare",
             "--mount",
             "--propagation",
             "private",
             "/bin/sh",
             "-c",
             R"(/bin/mount -t tmpfs -o noexec tmpfs "$0" && /bin/cp "$1" "$0/tmux" &&
                /bin/chmod 755 "$0/tmux" &&
                shift && exec "$@")",
             a.string(),
             FAKE_TMUX_PATH};
  const Result result = run("1", pathOf({a, folder.path / "b"}));
  EXPECT_EQ(result.out, kShellLine) << result.err;
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(starts().size(), 0U) << "a tmux after the one on the noexec mount was started";
}

struct Lookup {
  const char* title;
  // Lays out the folders below `root`; returns the PATH (nullopt: unset) and the tmux expected
  // to run, relative to `root` (empty: none).
  std::function<std::pair<std::optional<std::string>, std::string>(const fs::path&)> setup;
};

void PrintTo(const Lookup& lookup, std::ostream* os) {
  *os << lookup.title;
}

// a/tmux with the given mode, then a runnable b/tmux, on PATH; `started` is the one that runs.
// Only root may run a file whose owner bit is off; for its owner the start fails, and nothing
// else is tried.
Lookup firstWithMode(const char* title, fs::perms mode, const std::string& started) {
  return {title, [mode, started](const fs::path& root) {
            installTmux(root / "a", mode);
            installTmux(root / "b");
            return std::pair{std::optional(pathOf({root / "a", root / "b"})), started};
          }};
}

const std::string kRootOnly = geteuid() == 0 ? "a/tmux" : "";

class PathLookup : public Click, public testing::WithParamInterface<Lookup> {};

TEST_P(PathLookup, FindsTheRightTmux) {
  const fs::path root = folder.path;
  cwd = root / "here";
  fs::create_directories(cwd);
  const auto [path, expected] = GetParam().setup(root);
  const Result result = run("1", path);
  EXPECT_EQ(result.out, kShellLine);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.status, 0);
  // A launcher that fell back on a default search path (as execvp does) would start the real
  // tmux from /usr/bin, out of the stand-in's sight; its server would appear here.
  if (!fs::is_empty(tmuxTmpdir)) {
    Child kill;
    kill.path = "/usr/bin/tmux";
    kill.argv = {"tmux", "kill-server"};
    kill.env = {"TMUX_TMPDIR=" + tmuxTmpdir.string()};
    runProgram(kill);
    ADD_FAILURE() << "a tmux outside PATH was started";
  }
  const auto records = starts();
  if (expected.empty()) {
    EXPECT_EQ(records.size(), 0U);
  } else {
    ASSERT_EQ(records.size(), 1U);
    EXPECT_EQ(field(records[0], "exe="), (root / expected).string());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Path, PathLookup,
    testing::Values(
        firstWithMode("FirstFolderWins", fs::perms(0755), "a/tmux"),
        Lookup{
            "EmptyEntryIsTheCurrentFolder",
            [](const fs::path& root) {
              installTmux(root / "here");
              installTmux(root / "b");
              return std::pair{std::optional(pathOf({"", root / "b"})), std::string("here/tmux")};
            }},
        Lookup{"TrailingEmptyEntryIsTheCurrentFolder",
               [](const fs::path& root) {
                 installTmux(root / "here");
                 return std::pair{std::optional(pathOf({root / "none", ""})),
                                  std::string("here/tmux")};
               }},
        Lookup{"FolderNamedTmuxIsPassedOver",
               [](const fs::path& root) {
                 fs::create_directories(root / "a" / "tmux");
                 installTmux(root / "b");
                 return std::pair{std::optional(pathOf({root / "a", root / "b"})),
                                  std::string("b/tmux")};
               }},
        // Any execute bit counts, each alone.
        firstWithMode("FileWithoutExecuteBitsIsPassedOver", fs::perms(0644), "b/tmux"),
        firstWithMode("GroupOrOtherExecuteBitCounts", fs::perms(0655), kRootOnly),
        firstWithMode("OwnerExecuteBitAloneCounts", fs::perms(0744), "a/tmux"),
        firstWithMode("GroupExecuteBitAloneCounts", fs::perms(0654), kRootOnly),
        firstWithMode("OtherExecuteBitAloneCounts", fs::perms(0645), kRootOnly),
        // The first tmux found is the one started: where it cannot be, nothing else is tried
        // (as a search that goes on past a failed start would).
        Lookup{"UnstartableFirstTmuxEndsTheSearch",
               [](const fs::path& root) {
                 fs::create_directories(root / "a");
                 const fs::path fifo = root / "a" / "tmux";
                 if (mkfifo(fifo.c_str(), 0600) != 0) throw std::runtime_error("mkfifo");
                 fs::permissions(fifo, fs::perms(0755));
                 installTmux(root / "b");
                 return std::pair{std::optional(pathOf({root / "a", root / "b"})), std::string()};
               }},
        Lookup{"LinkToAFolderNamedTmuxIsPassedOver",
               [](const fs::path& root) {
                 fs::create_directories(root / "store" / "folder");
                 fs::create_directories(root / "a");
                 fs::create_directory_symlink(root / "store" / "folder", root / "a" / "tmux");
                 installTmux(root / "b");
                 return std::pair{std::optional(pathOf({root / "a", root / "b"})),
                                  std::string("b/tmux")};
               }},
        Lookup{"LinkIsFollowed",
               [](const fs::path& root) {
                 installTmux(root / "store");
                 fs::create_directories(root / "a");
                 fs::create_symlink(root / "store" / "tmux", root / "a" / "tmux");
                 return std::pair{std::optional((root / "a").string()), std::string("store/tmux")};
               }},
        Lookup{"DanglingLinkIsPassedOver",
               [](const fs::path& root) {
                 fs::create_directories(root / "a");
                 fs::create_symlink(root / "gone", root / "a" / "tmux");
                 installTmux(root / "b");
                 return std::pair{std::optional(pathOf({root / "a", root / "b"})),
                                  std::string("b/tmux")};
               }},
        Lookup{"UnsetPathFindsNothing",
               [](const fs::path& root) {
                 installTmux(root / "here");
                 return std::pair{std::optional<std::string>(), std::string()};
               }},
        Lookup{"EmptyPathFindsNothing",
               [](const fs::path& root) {
                 installTmux(root / "here");
                 return std::pair{std::optional(std::string()), std::string()};
               }},
        Lookup{"NoTmuxAnywhere",
               [](const fs::path& root) {
                 fs::create_directories(root / "a");
                 return std::pair{std::optional((root / "a").string()), std::string()};
               }}),
    [](const testing::TestParamInfo<Lookup>& info) { return info.param.title; });

}  // namespace
