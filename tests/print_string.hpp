// How GoogleTest shows the program's text in a failure: as the quoted bytes that it holds.
#pragma once

#include <gtest/gtest.h>

#include <ostream>

#include "strings/string.hpp"

namespace strings {

inline void PrintTo(const String& text, std::ostream* os) {
  *os << testing::PrintToString(text.view()) << (text.failed() ? " (failed)" : "");
}

}  // namespace strings
