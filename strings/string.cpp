// The growable text, on malloc and realloc. A failure of either is recorded, never thrown.
#include "strings/string.hpp"

#include <cstdlib>
#include <cstring>
#include <utility>

namespace strings {

String::String(std::string_view text) {
  append(text);
}

String::String(const String& other) {
  append(other.view());
  if (other.failed_) failed_ = true;
}

String::String(String&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)),
      failed_(std::exchange(other.failed_, false)) {}

String& String::operator=(const String& other) {
  if (this != &other) *this = String(other);
  return *this;
}

String& String::operator=(String&& other) noexcept {
  std::swap(data_, other.data_);
  std::swap(size_, other.size_);
  std::swap(capacity_, other.capacity_);
  std::swap(failed_, other.failed_);
  return *this;
}

String::~String() {
  std::free(data_);
}

void String::reserve(std::size_t capacity) {
  if (failed_ || capacity <= capacity_) return;
  if (capacity == static_cast<std::size_t>(-1)) {  // no room for the NUL
    failed_ = true;
    return;
  }
  void* grown = std::realloc(data_, capacity + 1);
  if (grown == nullptr) {
    failed_ = true;
    return;
  }
  data_ = static_cast<char*>(grown);
  capacity_ = capacity;
}

String& String::append(std::string_view text) {
  if (failed_ || text.empty()) return *this;
  if (text.size() > static_cast<std::size_t>(-1) / 2 - size_) {
    failed_ = true;
    return *this;
  }
  const std::size_t size = size_ + text.size();
  // A part of this text itself moves with it when it grows.
  const bool own = data_ != nullptr && text.data() >= data_ && text.data() < data_ + size_;
  const std::size_t offset = own ? static_cast<std::size_t>(text.data() - data_) : 0;
  // Doubling keeps a text built piece by piece to a few allocations.
  if (size > capacity_) reserve(size > 2 * capacity_ ? size : 2 * capacity_);
  if (failed_) return *this;
  std::memmove(data_ + size_, own ? data_ + offset : text.data(), text.size());
  size_ = size;
  data_[size_] = '\0';
  return *this;
}

String& String::append(const String& text) {
  append(text.view());
  if (text.failed_) failed_ = true;
  return *this;
}

}  // namespace strings
