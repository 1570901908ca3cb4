// The built program as i3blocks runs it: arguments in; standard output, standard error and exit
// status out, byte for byte.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "run_program.hpp"

namespace {

const std::string kUsage = "Usage of " APP_PATH
                           ":\n"
                           "  -bg-color string\n"
                           "    \tbackground color (default \"#333333\")\n"
                           "  -block string\n"
                           "    \tblock name (default \"app\")\n"
                           "  -cmd string\n"
                           "    \tcommand to run on click\n"
                           "  -fg-color string\n"
                           "    \tforeground color (default \"#ffffff\")\n"
                           "  -name string\n"
                           "    \tname of the app\n";

std::string line(const std::string& bg, const std::string& fg, const std::string& content,
                 const std::string& name = "app") {
  return R"({"full_text":"<span background=\")" + bg + R"(\" foreground=\")" + fg + R"(\">)" +
         content + R"(</span>","align":"left","name":")" + name +
         R"(","urgent":false,"separator":false,"separator_block_width":0})" + "\n";
}

struct Case {
  const char* title;
  std::vector<std::string> args;
  std::string out;
  std::string err;
  int status;
};

void PrintTo(const Case& c, std::ostream* os) {
  *os << c.title;
}

class Program : public testing::TestWithParam<Case> {};

TEST_P(Program, WritesWhatTheBarExpects) {
  const Case& c = GetParam();
  Child child;
  child.argv = {APP_PATH};
  child.argv.insert(child.argv.end(), c.args.begin(), c.args.end());
  const Result run = runProgram(child);
  EXPECT_EQ(run.out, c.out);
  EXPECT_EQ(run.err, c.err);
  EXPECT_EQ(run.status, c.status);
}

const std::string kShell = line("#333333", "#ffffff", " shell ");

INSTANTIATE_TEST_SUITE_P(
    Runs, Program,
    testing::Values(
        Case{"NoArguments", {}, line("#333333", "#ffffff", "  "), "", 0},
        Case{"NameOneDash", {"-name", "shell"}, kShell, "", 0},
        Case{"NameTwoDashes", {"--name", "shell"}, kShell, "", 0},
        Case{"NameEquals", {"-name=shell"}, kShell, "", 0},
        Case{"NameTwoDashesEquals", {"--name=shell"}, kShell, "", 0},
        Case{"StopsAtNonOption", {"-name", "shell", "extra", "-block", "x"}, kShell, "", 0},
        Case{"AllOptions",
             {"-block", "b&w", "-name", "R&D <i>", "-bg-color", "#07c0d4", "-fg-color", "red",
              "-cmd", "htop"},
             line("#07c0d4", "red", " RetD <i> ", "betw"),
             "",
             0},
        Case{"EmptyColoursFallBack",
             {"-bg-color=", "-fg-color", ""},
             line("#000000", "#DDDDDD", "  "),
             "",
             0},
        Case{"Unknown", {"-x"}, "", "flag provided but not defined: -x\n" + kUsage, 2},
        Case{"MissingValue", {"-cmd"}, "", "flag needs an argument: -cmd\n" + kUsage, 2},
        // The message names the option with one dash, however many were typed.
        Case{"MissingValueTwoDashes", {"--cmd"}, "", "flag needs an argument: -cmd\n" + kUsage, 2},
        Case{"BadSyntax", {"---name"}, "", "bad flag syntax: ---name\n" + kUsage, 2},
        Case{"Help", {"-h"}, "", kUsage, 0}, Case{"LongHelp", {"--help"}, "", kUsage, 0},
        Case{"HelpWithValue", {"-help=1"}, "", kUsage, 0},
        Case{"ShortHelpWithValue", {"-h=1"}, "", kUsage, 0}),
    [](const testing::TestParamInfo<Case>& info) { return info.param.title; });

// The line that i3blocks 1.4 reads; with no name, the line that leaves 1.4 the section's.
std::string rawLine(const std::string& bg, const std::string& fg, const std::string& content,
                    const std::optional<std::string>& name) {
  return R"({"urgent":"false","separator":"false","separator_block_width":"0",)"
         R"("full_text":"<span background=')" +
         bg + "' foreground='" + fg + "'>" + content + R"(</span>","align":"left")" +
         (name ? R"(,"name":")" + *name + "\"" : "") + "}\n";
}

// What each i3blocks sets for a timed run of the section [shell], and the edges of it.
const std::vector<std::string> k14 = {"BLOCK_NAME=shell",
                                      "BLOCK_INSTANCE=", "BLOCK_BUTTON=", "BLOCK_X=", "BLOCK_Y="};
const std::vector<std::string> k15 = {"BLOCK_NAME=shell", "BLOCK_INTERVAL=once", "name=shell",
                                      "interval=once",    "format=json",         "markup=pango",
                                      "command=app -x",   "PATH=/usr/bin:/bin"};

struct Environment {
  const char* title;
  std::vector<std::string> env;
  std::vector<std::string> args;
  std::string out;
  std::string err;
  int status;
};

void PrintTo(const Environment& c, std::ostream* os) {
  *os << c.title;
}

class Scheduled : public testing::TestWithParam<Environment> {};

TEST_P(Scheduled, WritesTheLineThatItsSchedulerReads) {
  const Environment& c = GetParam();
  Child child;
  child.argv = {APP_PATH};
  child.argv.insert(child.argv.end(), c.args.begin(), c.args.end());
  child.env = c.env;
  const Result run = runProgram(child);
  EXPECT_EQ(run.out, c.out);
  EXPECT_EQ(run.err, c.err);
  EXPECT_EQ(run.status, c.status);
}

const std::vector<std::string> kLabel = {"-name", R"(C:\temp "x")"};
const std::string kJsonLabel = R"( C:\\temp \"x\" )";
const std::string kRawLabel = R"( C:\temp 'x' )";

std::vector<std::string> plus(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

INSTANTIATE_TEST_SUITE_P(
    Environments, Scheduled,
    testing::Values(
        Environment{"None", {}, kLabel, line("#333333", "#ffffff", kJsonLabel), "", 0},
        Environment{"I3blocks14", k14, kLabel, rawLine("#333333", "#ffffff", kRawLabel, "shell"),
                    "", 0},
        Environment{"I3blocks15", k15, kLabel, line("#333333", "#ffffff", kJsonLabel, "shell"), "",
                    0},
        // -block names the block where it is given, whatever the section.
        Environment{"I3blocks14BlockGiven", k14, plus(kLabel, {"-block", "top"}),
                    rawLine("#333333", "#ffffff", kRawLabel, "top"), "", 0},
        Environment{"I3blocks15BlockGiven", k15, plus({"-block=app"}, kLabel),
                    line("#333333", "#ffffff", kJsonLabel), "", 0},
        // A section without a name leaves the block's default name.
        Environment{"I3blocks14EmptyName",
                    {"BLOCK_NAME="},
                    kLabel,
                    rawLine("#333333", "#ffffff", kRawLabel, "app"),
                    "",
                    0},
        // 1.4 routes a click by the name that the bar writes back: an "&" stays one; a double
        // quote or a backslash, which the bar escapes, routes nothing, which a block with a
        // command says; one without a command is still drawn.
        Environment{"I3blocks14Ampersand",
                    {"BLOCK_NAME=R&D"},
                    {"-name", "R&D", "-cmd", "htop"},
                    rawLine("#333333", "#ffffff", " RetD ", "R&D"),
                    "",
                    0},
        Environment{"I3blocks14QuoteWithCommand",
                    {"BLOCK_NAME=say \"hi\""},
                    {"-cmd", "htop"},
                    "",
                    "i3blocks 1.4 routes no click to a block whose name holds a double quote or a "
                    "backslash, or is instance or button: say \"hi\"\n",
                    2},
        Environment{"I3blocks14BackslashGivenWithCommand",
                    k14,
                    {"-block", R"(back\slash)", "-cmd", "htop"},
                    "",
                    "i3blocks 1.4 routes no click to a block whose name holds a double quote or a "
                    "backslash, or is instance or button: back\\slash\n",
                    2},
        Environment{"I3blocks14QuoteWithoutCommand",
                    {"BLOCK_NAME=say \"hi\""},
                    {"-name", "x"},
                    rawLine("#333333", "#ffffff", " x ", "say 'hi'"),
                    "",
                    0},
        // 1.4 finds each key by its quoted name, the block's name too: a block named after a key
        // that the line does not carry leaves 1.4 its section's name, and so the section's keys.
        // One that names another section cannot, which it says; a key that the line carries
        // before the name is found there first.
        Environment{"I3blocks14SectionNamedMarkup",
                    {"BLOCK_NAME=markup"},
                    {"-name", "x", "-cmd", "htop"},
                    rawLine("#333333", "#ffffff", " x ", std::nullopt),
                    "",
                    0},
        Environment{"I3blocks14SectionNamedInstanceGiven",
                    {"BLOCK_NAME=instance"},
                    {"-name", "x", "-block", "instance"},
                    rawLine("#333333", "#ffffff", " x ", std::nullopt),
                    "",
                    0},
        Environment{"I3blocks14OtherSectionNamedColor",
                    k14,
                    {"-name", "x", "-block", "color"},
                    "",
                    "i3blocks 1.4 takes a block's name for its key of that name, unless the block "
                    "is named after its section: color\n",
                    2},
        Environment{"I3blocks14SectionNamedUrgent",
                    {"BLOCK_NAME=urgent"},
                    {"-name", "x"},
                    rawLine("#333333", "#ffffff", " x ", "urgent"),
                    "",
                    0},
        Environment{"I3blocks15OtherSectionNamedColor",
                    k15,
                    {"-name", "x", "-block", "color"},
                    line("#333333", "#ffffff", " x ", "color"),
                    "",
                    0},
        Environment{"I3blocks15QuoteWithCommand",
                    plus({"BLOCK_NAME=say \"hi\""}, {"command=app"}),
                    {"-name", "x", "-cmd", "htop"},
                    line("#333333", "#ffffff", " x ", R"(say \"hi\")"),
                    "",
                    0},
        // Outside i3blocks a variable of the same name as a key means nothing.
        Environment{
            "CommandAlone", {"command=app"}, kLabel, line("#333333", "#ffffff", kJsonLabel), "", 0},
        // Errors and help are as anywhere else, the usage's default name too.
        Environment{"I3blocks14Error",
                    k14,
                    {"-nmae", "shell"},
                    "",
                    "flag provided but not defined: -nmae\n" + kUsage,
                    2},
        Environment{"I3blocks15Help", k15, {"-h"}, "", kUsage, 0}),
    [](const testing::TestParamInfo<Environment>& info) { return info.param.title; });

TEST(Program, IgnoresAClosedStandardOutput) {
  Child child;
  child.argv = {APP_PATH, "-name", "shell"};
  child.closedStdout = true;
  const Result run = runProgram(child);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
}

// SIGPIPE is ignored before anything is written: a message to a standard error whose reader has
// gone must not kill the run.
TEST(Program, EndsWithItsStatusWhenStandardErrorIsClosed) {
  const std::pair<const char*, int> cases[] = {{"-x", 2}, {"-h", 0}};
  for (const auto& [arg, status] : cases) {
    Child child;
    child.argv = {APP_PATH, arg};
    child.closedStderr = true;
    EXPECT_EQ(runProgram(child).status, status) << arg << " (141: killed by SIGPIPE)";
  }
}

// Without a click there is nothing to wait for, whatever children the block inherited: the shell
// that execs it leaves one behind that reads the block's standard input, which stays open until
// the run has ended. timeout ends a run that waits for it.
TEST(Program, EndsAtOnceBesideAChildThatItInherited) {
  Child child;
  child.path = "/usr/bin/timeout";
  child.argv = {"timeout",
                "10",
                "/bin/sh",
                "-c",
                R"(exec 3<&0; cat <&3 >/dev/null 3<&- & exec 3<&-; exec "$0" -name shell)",
                APP_PATH};
  child.openStdin = true;
  const Result run = runProgram(child);
  EXPECT_EQ(run.out, kShell);
  EXPECT_EQ(run.status, 0) << "124: the run waited for a child that it did not start";
}

TEST(Program, NamesItselfAsInvokedInTheUsage) {
  Child child;
  child.path = APP_PATH;
  child.argv = {"./my block", "-h"};
  const Result run = runProgram(child);
  EXPECT_EQ(run.err.substr(0, run.err.find('\n')), "Usage of ./my block:");
}

// How the line reaches a reader that takes it slowly: whole, with its line feed, in one write.
struct Stream {
  const char* title;
  int socketType;    // 0 for a pipe
  bool sendTimeout;  // under a send timeout, a send that is stopped and continued fails with EINTR
  std::size_t labelSize;
  int stops;  // how often the block is stopped and continued while its write waits for the reader
};

void PrintTo(const Stream& stream, std::ostream* os) {
  *os << stream.title;
}

// Whether the process sleeps, as it does only while its write waits: its state in /proc.
bool sleeping(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const std::size_t end = text.rfind(')');  // after the program's name, which may hold spaces
  return end != std::string::npos && text.compare(end, 3, ") S") == 0;
}

void waitUntilSleeping(pid_t pid) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!sleeping(pid)) {
    if (std::chrono::steady_clock::now() > deadline) FAIL() << "the block never waited to write";
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

class LineWrite : public testing::TestWithParam<Stream> {};

TEST_P(LineWrite, ReachesTheReaderWholeInOneWrite) {
  const Stream& stream = GetParam();
  int ends[2];
  if (stream.socketType == 0) {
    ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
    ASSERT_GT(fcntl(ends[1], F_SETPIPE_SZ, 4096), 0);  // far smaller than the line
  } else {
    ASSERT_EQ(socketpair(AF_UNIX, stream.socketType | SOCK_CLOEXEC, 0, ends), 0);
    const int size = 4096;
    ASSERT_EQ(setsockopt(ends[1], SOL_SOCKET, SO_SNDBUF, &size, sizeof size), 0);
    if (stream.sendTimeout) {
      const timeval timeout{60, 0};
      ASSERT_EQ(setsockopt(ends[1], SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout), 0);
    }
  }
  const std::string label(stream.labelSize, 'x');
  const std::vector<std::string> args = {APP_PATH, "-name", label};
  const auto argv = cStrings(args);
  char* noEnv[] = {nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, ends[1], STDOUT_FILENO);
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, APP_PATH, &actions, nullptr, argv.data(), noEnv), 0);
  posix_spawn_file_actions_destroy(&actions);
  close(ends[1]);

  for (int stop = 0; stop < stream.stops; ++stop) {
    waitUntilSleeping(pid);
    ASSERT_EQ(kill(pid, SIGSTOP), 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, WUNTRACED), pid);
    ASSERT_TRUE(WIFSTOPPED(status));
    ASSERT_EQ(kill(pid, SIGCONT), 0);
  }
  std::vector<std::string> reads;
  char buffer[1 << 16];
  for (ssize_t n; (n = read(ends[0], buffer, sizeof buffer)) != 0;) {
    ASSERT_GT(n, 0) << "read";
    reads.emplace_back(buffer, static_cast<std::size_t>(n));
  }
  close(ends[0]);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  const std::string expected = line("#333333", "#ffffff", " " + label + " ");
  std::string whole;
  for (const auto& piece : reads) whole += piece;
  EXPECT_EQ(whole.size(), expected.size());
  EXPECT_TRUE(whole == expected);
  if (stream.socketType == SOCK_SEQPACKET) {
    ASSERT_FALSE(reads.empty());
    EXPECT_EQ(reads[0], expected) << "the first packet is not the whole line";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Streams, LineWrite,
    testing::Values(
        // The write is cut short by the stop, after part of the line: the rest must follow.
        Stream{"PipeSmallerThanTheLine", 0, false, 100000, 1},
        // The first stop cuts a send short, the second ends the next send with EINTR.
        Stream{"StreamSocketWithASendTimeout", SOCK_STREAM, true, 100000, 2},
        // Each write is a packet of its own.
        Stream{"PacketSocket", SOCK_SEQPACKET, false, 5, 0}),
    [](const testing::TestParamInfo<Stream>& info) { return info.param.title; });

}  // namespace
