// The program's text: bytes in memory that the C library manages, grown as they are appended.
// It needs nothing of the C++ runtime library. Where memory runs out, the text keeps what it had
// and says so (failed), and a text made from a failed one fails too: a caller checks once, at
// the end.
#pragma once

#include <cstddef>
#include <string_view>

namespace strings {

class String {
 public:
  String() = default;
  // A copy of `text`; a view converts as a text does, so that texts are written as literals.
  String(std::string_view text);  // NOLINT(google-explicit-constructor)
  String(const String& other);
  String(String&& other) noexcept;
  String& operator=(const String& other);
  String& operator=(String&& other) noexcept;
  String& operator=(std::string_view text) { return *this = String(text); }
  ~String();

  String& append(std::string_view text);
  String& append(const String& text);  // fails where `text` has failed
  String& operator+=(std::string_view text) { return append(text); }
  String& operator+=(const String& text) { return append(text); }
  String& operator+=(char c) {
    if (failed_ || size_ == capacity_) return append(std::string_view(&c, 1));
    data_[size_++] = c;  // the common case, where there is room
    data_[size_] = '\0';
    return *this;
  }
  // Makes room for `capacity` bytes, so that appending up to that many allocates nothing more.
  void reserve(std::size_t capacity);
  // Marks the text as incomplete, as a text built from a failed one is.
  void fail() { failed_ = true; }

  [[nodiscard]] std::string_view view() const { return {c_str(), size_}; }
  operator std::string_view() const { return view(); }  // NOLINT(google-explicit-constructor)
  [[nodiscard]] const char* c_str() const { return data_ != nullptr ? data_ : ""; }
  [[nodiscard]] std::size_t size() const { return size_; }
  [[nodiscard]] bool empty() const { return size_ == 0; }
  // Whether memory ran out for this text or one it was made from: it then lacks some bytes.
  [[nodiscard]] bool failed() const { return failed_; }

  friend bool operator==(const String& a, std::string_view b) { return a.view() == b; }
  friend bool operator==(const String& a, const String& b) { return a.view() == b.view(); }

 private:
  char* data_ = nullptr;  // size_ bytes and a NUL, or none yet
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;  // bytes that fit before the NUL
  bool failed_ = false;
};

}  // namespace strings
