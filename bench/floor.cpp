// The least that a run of the block can cost: a program linked as the block is (shared C library,
// PIE, hardened) that only writes the block's line for `-name shell`.
#include <unistd.h>

int main() {
  static const char kLine[] =
      R"({"full_text":"<span background=\"#333333\" foreground=\"#ffffff\"> shell </span>",)"
      R"("align":"left","name":"app","urgent":false,"separator":false,"separator_block_width":0})"
      "\n";
  return write(STDOUT_FILENO, kLine, sizeof kLine - 1) < 0 ? 1 : 0;
}
