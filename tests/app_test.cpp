// The built program as i3blocks runs it: arguments in; standard output, standard error and exit
// status out, byte for byte.
#include <gtest/gtest.h>

#include <string>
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
        Case{"HelpWithValue", {"-help=1"}, "", kUsage, 0}),
    [](const testing::TestParamInfo<Case>& info) { return info.param.title; });

TEST(Program, IgnoresAClosedStandardOutput) {
  Child child;
  child.argv = {APP_PATH, "-name", "shell"};
  child.closedStdout = true;
  const Result run = runProgram(child);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
}

TEST(Program, NamesItselfAsInvokedInTheUsage) {
  Child child;
  child.path = APP_PATH;
  child.argv = {"./my block", "-h"};
  const Result run = runProgram(child);
  EXPECT_EQ(run.err.substr(0, run.err.find('\n')), "Usage of ./my block:");
}

}  // namespace
