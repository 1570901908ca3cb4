// The least that a run of the block can cost in C++: a program linked as the block is that only
// builds the block's line for `-name LABEL` in a string and writes it.
#include <unistd.h>

#include <string>

int main(int argc, char** argv) {
  std::string line = R"({"full_text":"<span background=\"#333333\" foreground=\"#ffffff\"> )";
  line += argc > 2 ? argv[2] : "";
  line += R"( </span>","align":"left","name":"app","urgent":false,"separator":false,)"
          R"("separator_block_width":0})"
          "\n";
  return write(STDOUT_FILENO, line.data(), line.size()) < 0 ? 1 : 0;
}
