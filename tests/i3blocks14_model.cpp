// The model of i3blocks 1.4 as a command, for tests/i3blocks14_test.sh to hold against the real
// 1.4: reads a block's output on standard input and writes what the model says that 1.4 hands the
// bar for it, in a section of the name given with markup=pango (an empty line where 1.4 leaves
// the block out).
// Usage: i3blocks14_model SECTION < OUTPUT
#include <iostream>
#include <iterator>
#include <string>

#include "i3blocks14.hpp"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: i3blocks14_model SECTION < OUTPUT\n";
    return 2;
  }
  const std::string output((std::istreambuf_iterator<char>(std::cin)),
                           std::istreambuf_iterator<char>());
  std::cout << i3blocks14::handedOn(output, argv[1]) << '\n';
  return 0;
}
