// The option grammar: forms of an option, where the options end, errors and help.
#include "flags/flags.hpp"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "print_string.hpp"

namespace {

using flags::Status;

// The position here is the index into the parsed values: name is 0, colour is 1. Only colour has a
// default, so rows that set neither option expect an empty name and "#fff".
constexpr flags::Flag kFlags[] = {
    {"name", "", "the name"},
    {"colour", "#fff", "the colour"},
};

// One row of the table. Rows that expect Error or Help leave values empty and rest at 0, since
// neither is compared for them.
struct Case {
  const char* title;
  // The arguments alone, without a program name in front.
  std::vector<const char*> args;
  Status status;
  std::vector<std::string> values;  // name, colour
  // Index of the first argument that the parser did not take: 2 for "-name a extra", 0 for a lone
  // "-", but 1 for "--", which is itself consumed.
  std::size_t rest;
  // Compared for every status, so Parsed and Help rows also require that no message is set.
  std::string error;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Case.
// Without it a failing row would be printed as raw bytes.
void PrintTo(const Case& c, std::ostream* os) {
  *os << c.title;
}

class Parse : public testing::TestWithParam<Case> {};

TEST_P(Parse, GivesTheOutcome) {
  const Case& c = GetParam();
  std::array<std::string_view, 2> values;
  const flags::Outcome outcome = flags::parse(kFlags, c.args, values);
  EXPECT_EQ(outcome.status, c.status);
  EXPECT_EQ(outcome.error, c.error);
  // The guard is needed as well as sensible: Error and Help rows hold an empty vector, and
  // indexing it would be undefined.
  if (c.status == Status::Parsed) {
    EXPECT_EQ(values[0], c.values[0]);
    EXPECT_EQ(values[1], c.values[1]);
    EXPECT_EQ(outcome.rest, c.rest);
  }
}

// The title becomes the last part of the test's name, so each must be unique and made of letters,
// digits or underscores. In LastValueWins, "-name a" takes two arguments and "--name=b" a third,
// which gives "b" and a rest of 3.
INSTANTIATE_TEST_SUITE_P(
    Arguments, Parse,
    testing::Values(
        Case{"Defaults", {}, Status::Parsed, {"", "#fff"}, 0, ""},
        Case{"OneDashNextArgument", {"-name", "x"}, Status::Parsed, {"x", "#fff"}, 2, ""},
        Case{"TwoDashesNextArgument", {"--name", "x"}, Status::Parsed, {"x", "#fff"}, 2, ""},
        Case{"OneDashEquals", {"-name=x"}, Status::Parsed, {"x", "#fff"}, 1, ""},
        Case{"TwoDashesEquals", {"--name=x"}, Status::Parsed, {"x", "#fff"}, 1, ""},
        Case{"EmptyAfterEquals", {"-colour="}, Status::Parsed, {"", ""}, 1, ""},
        Case{"FirstEqualsSplits", {"-name=a=b"}, Status::Parsed, {"a=b", "#fff"}, 1, ""},
        Case{"NextArgumentMayBeADash",
             {"-name", "-colour"},
             Status::Parsed,
             {"-colour", "#fff"},
             2,
             ""},
        Case{"LastValueWins", {"-name", "a", "--name=b"}, Status::Parsed, {"b", "#fff"}, 3, ""},
        Case{"NonOptionEnds",
             {"-name", "a", "extra", "-colour", "c"},
             Status::Parsed,
             {"a", "#fff"},
             2,
             ""},
        Case{"LoneDashEnds", {"-", "-name", "a"}, Status::Parsed, {"", "#fff"}, 0, ""},
        Case{"DoubleDashEndsAndIsConsumed",
             {"--", "-name", "a"},
             Status::Parsed,
             {"", "#fff"},
             1,
             ""},
        Case{"EmptyArgumentEnds", {"", "-name", "a"}, Status::Parsed, {"", "#fff"}, 0, ""},
        Case{"Unknown", {"-x"}, Status::Error, {}, 0, "flag provided but not defined: -x"},
        Case{"UnknownWithValue",
             {"--nam=e"},
             Status::Error,
             {},
             0,
             "flag provided but not defined: -nam"},
        Case{"UnknownAfterGoodOne",
             {"-name", "a", "-x"},
             Status::Error,
             {},
             0,
             "flag provided but not defined: -x"},
        Case{"MissingValue", {"-colour"}, Status::Error, {}, 0, "flag needs an argument: -colour"},
        Case{"ThreeDashes", {"---name"}, Status::Error, {}, 0, "bad flag syntax: ---name"},
        Case{"DashEquals", {"-=x"}, Status::Error, {}, 0, "bad flag syntax: -=x"},
        Case{"DoubleDashEquals", {"--=x"}, Status::Error, {}, 0, "bad flag syntax: --=x"},
        Case{"Help", {"-h"}, Status::Help, {}, 0, ""},
        Case{"LongHelp", {"--help"}, Status::Help, {}, 0, ""},
        Case{"HelpWithValue", {"-help=1"}, Status::Help, {}, 0, ""},
        Case{"HelpAfterGoodOne", {"-name", "a", "-h"}, Status::Help, {}, 0, ""}),
    [](const testing::TestParamInfo<Case>& info) { return info.param.title; });

// The table has name before colour, so the expected order shows that the listing is sorted. An
// empty default gets no "(default ...)" note.
TEST(Usage, ListsFlagsByNameWithNonEmptyDefaults) {
  EXPECT_EQ(flags::usage("./prog", kFlags),
            "Usage of ./prog:\n"
            "  -colour string\n"
            "    \tthe colour (default \"#fff\")\n"
            "  -name string\n"
            "    \tthe name\n");
}

}  // namespace
