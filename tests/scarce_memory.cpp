// A library to preload into the program under test: memory runs out for any one allocation of
// more than APP_MEMORY_LIMIT bytes, as on a machine that has little left.
#include <cerrno>
#include <cstddef>
#include <cstdlib>

// The C library's own names for what this file replaces, and its functions' names and parameters.
// NOLINTBEGIN(bugprone-reserved-identifier,readability-inconsistent-declaration-parameter-name)
extern "C" {

void* __libc_malloc(std::size_t size);
void* __libc_realloc(void* pointer, std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);

namespace {

bool tooMuch(std::size_t size) {
  // getenv allocates nothing, so that it may be asked from within malloc.
  const char* limit = std::getenv("APP_MEMORY_LIMIT");
  if (limit == nullptr || size <= std::strtoull(limit, nullptr, 10)) return false;
  errno = ENOMEM;
  return true;
}

}  // namespace

void* malloc(std::size_t size) {
  return tooMuch(size) ? nullptr : __libc_malloc(size);
}

void* realloc(void* pointer, std::size_t size) {
  return tooMuch(size) ? nullptr : __libc_realloc(pointer, size);
}

void* calloc(std::size_t count, std::size_t size) {
  return count != 0 && tooMuch(count * size) ? nullptr : __libc_calloc(count, size);
}
}
// NOLINTEND(bugprone-reserved-identifier,readability-inconsistent-declaration-parameter-name)
