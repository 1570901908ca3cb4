// The program's text type: a value that copies and moves as texts do, and that says when memory
// ran out instead of losing bytes unseen.
#include "strings/string.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>

#include "print_string.hpp"
#include "rendering/block.hpp"

namespace {

using strings::String;

// More than any allocation may be, on a machine of 32 bits too (the C library refuses a size past
// PTRDIFF_MAX): the allocation fails for real.
constexpr std::size_t kTooMuch = static_cast<std::size_t>(PTRDIFF_MAX) + 1;

TEST(String, GrowsAndStaysTerminated) {
  String text;
  EXPECT_EQ(text, "");
  EXPECT_STREQ(text.c_str(), "");
  for (int i = 0; i < 100; ++i) text.append("ab").append(std::string_view("c\0d", 3)) += 'e';
  ASSERT_EQ(text.size(), 600U);
  EXPECT_EQ(text.view().substr(0, 10), std::string_view("abc\0deabc\0", 10));
  EXPECT_EQ(text.c_str()[600], '\0');
  EXPECT_FALSE(text.failed());
}

TEST(String, CopiesAreValuesOfTheirOwn) {
  String original("shell");
  String copy = original;
  copy += " and more";
  EXPECT_EQ(original, "shell");
  EXPECT_EQ(copy, "shell and more");
  String assigned;
  assigned = copy;
  const String& same = assigned;
  assigned = same;  // to itself, it stays as it is
  EXPECT_EQ(assigned, copy);
  String moved = std::move(copy);
  EXPECT_EQ(moved, "shell and more");
  EXPECT_EQ(copy, "");  // NOLINT(bugprone-use-after-move): a moved-from text is empty
  copy = "again";
  EXPECT_EQ(copy, "again");
}

// A text appended to itself, growing on the way, reads its bytes before they move.
TEST(String, AppendsItself) {
  String text("abc");
  for (int i = 0; i < 6; ++i) text.append(text.view());
  EXPECT_EQ(text.size(), 3U << 6);
  EXPECT_EQ(text.view().substr(189), "abc");
  text.append(text.view().substr(1, 2));
  EXPECT_EQ(text.view().substr(189), "abcbc");
}

TEST(String, OutOfMemoryKeepsWhatItHadAndSaysSo) {
  String text("kept");
  text.reserve(kTooMuch);
  EXPECT_TRUE(text.failed());
  text += " lost";
  EXPECT_EQ(text, "kept");
  // Whatever is made of it has failed too, so that one check at the end finds it.
  const String copy = text;
  String appended("line: ");
  appended += text;
  EXPECT_TRUE(copy.failed());
  EXPECT_EQ(copy, "kept");
  EXPECT_TRUE(appended.failed());
  EXPECT_FALSE(String(text.view()).failed());  // a view is only bytes
  // So does a block line made of a failed text.
  rendering::BlockOptions block;
  block.FullText = text;
  EXPECT_TRUE(rendering::Block("app", block).failed());
  block.FullText = "fine";
  block.Align = text;
  EXPECT_TRUE(rendering::Block("app", block).failed());
  block.Align = "left";
  EXPECT_FALSE(rendering::Block("app", block).failed());
}

TEST(String, ALengthPastMemoryFails) {
  // Half of all memory, and a length that the text's own size takes past SIZE_MAX, where a sum
  // unchecked would wrap to a small size and the copy run over the heap.
  for (const std::size_t length :
       {static_cast<std::size_t>(-1) / 2, static_cast<std::size_t>(-1)}) {
    String text("x");
    const std::string_view huge(text.c_str(), length);
    text.append(huge);  // the size alone is refused: no byte of the view is read
    EXPECT_TRUE(text.failed()) << length;
    EXPECT_EQ(text, "x") << length;
  }
}

}  // namespace
