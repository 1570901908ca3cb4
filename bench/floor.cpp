// The least that a run of the block can cost: a program linked as the block is, needing the C
// library alone, that only builds the block's line for `-name LABEL` in memory of the C library
// and writes it.
#include <unistd.h>

#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
  const char* head = R"({"full_text":"<span background=\"#333333\" foreground=\"#ffffff\"> )";
  const char* label = argc > 2 ? argv[2] : "";
  const char* tail = R"( </span>","align":"left","name":"app","urgent":false,"separator":false,)"
                     R"("separator_block_width":0})"
                     "\n";
  const std::size_t sizes[] = {std::strlen(head), std::strlen(label), std::strlen(tail)};
  char* line = static_cast<char*>(std::malloc(sizes[0] + sizes[1] + sizes[2]));
  if (line == nullptr) return 1;
  std::memcpy(line, head, sizes[0]);
  std::memcpy(line + sizes[0], label, sizes[1]);
  std::memcpy(line + sizes[0] + sizes[1], tail, sizes[2]);
  const bool written = write(STDOUT_FILENO, line, sizes[0] + sizes[1] + sizes[2]) >= 0;
  std::free(line);
  return written ? 0 : 1;
}
