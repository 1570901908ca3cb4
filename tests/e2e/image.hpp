// Screenshots as pixels: reading a PPM file and finding a block on it by its colours.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct Rgb {
  std::uint8_t r = 0;
  std::uint8_t g = 0;
  std::uint8_t b = 0;
  bool operator==(const Rgb&) const = default;
};

// Returns the colour written as "#rrggbb" (either case).
Rgb parseRgb(const std::string& hex);

struct Image {
  int width = 0;
  int height = 0;
  std::vector<Rgb> pixels;  // row by row
  [[nodiscard]] Rgb at(int x, int y) const { return pixels[y * width + x]; }
};

// Returns the image in a binary PPM (P6) file; throws when the file is not one.
Image readPpm(const std::string& path);

struct Box {
  int left = 0;
  int top = 0;
  int right = 0;   // one past the last column
  int bottom = 0;  // one past the last row
  [[nodiscard]] int width() const { return right - left; }
  [[nodiscard]] int height() const { return bottom - top; }
};

// Returns the smallest box around every pixel of `colour` in the top `rows` rows, if any.
std::optional<Box> boxOf(const Image& image, Rgb colour, int rows);

// Returns how many pixels inside `box` are `colour`, each channel within `tolerance`.
int countIn(const Image& image, const Box& box, Rgb colour, int tolerance = 0);

// Returns how many pixels inside `box` differ from `colour`.
int countNotIn(const Image& image, const Box& box, Rgb colour);

// Returns whether every pixel inside `box` is `colour` drawn over `under` with partial coverage:
// each channel between the two, and the pixel not `under` itself.
bool blendedIn(const Image& image, const Box& box, Rgb colour, Rgb under);
