// A program linked as the block is, which needs one of libgcc's helpers on every machine: the
// division of an unsigned 128-bit number (__udivti3) where there is one, as on amd64, or of a
// 64-bit one (__udivdi3) on a 32-bit machine. The runtime test reads it as it reads the program:
// a link that took the helper from the shared libgcc_s would load it at every run.
#include <cstdint>

#ifdef __SIZEOF_INT128__
__extension__ using Wide = unsigned __int128;
#else
using Wide = std::uint64_t;
#endif

int main(int argc, char** /*argv*/) {
  // Known only at run time, so that the division is not done while compiling.
  const Wide n = static_cast<Wide>(argc) * 0x123456789abcdefULL * 0x1000000ULL;
  return static_cast<int>(n / static_cast<Wide>(argc + 6) % 2);
}
