// Reads screenshots in the PPM format that ImageMagick writes, and measures colours on them.
#include "image.hpp"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

// Loads a screenshot into a row-by-row pixel array and tests blocks of colour on it. The Image
// from readPpm is what the other functions scan, and a Box from boxOf can go straight into
// countIn, countNotIn or blendedIn, whose loops stop before its right and bottom edges. Those
// three do not clip, so the box must lie inside the image.
Rgb parseRgb(const std::string& hex) {
  if (hex.size() != 7 || hex[0] != '#') throw std::invalid_argument("not a colour: " + hex);
  const auto channel = [&](int at) {
    // For "#1a2b3c", the pairs at 1, 3 and 5 give 26, 43 and 60.
    return static_cast<std::uint8_t>(std::stoi(hex.substr(at, 2), nullptr, 16));
  };
  return {channel(1), channel(3), channel(5)};
}

Image readPpm(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  int maximum = 0;
  Image image;
  in >> magic >> image.width >> image.height >> maximum;
  in.get();  // the one whitespace byte before the pixels
  // A maximum of 255 means one byte per channel, which the 3 * i indexing below relies on.
  if (!in || magic != "P6" || maximum != 255 || image.width <= 0 || image.height <= 0) {
    throw std::runtime_error("not an 8-bit binary PPM: " + path);
  }
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto count = static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height);
  // Bytes after the last pixel are ignored.
  if (bytes.size() < 3 * count) throw std::runtime_error("short PPM: " + path);
  image.pixels.resize(count);
  for (std::size_t i = 0; i < count; ++i) {
    image.pixels[i] = {static_cast<std::uint8_t>(bytes[3 * i]),
                       static_cast<std::uint8_t>(bytes[3 * i + 1]),
                       static_cast<std::uint8_t>(bytes[3 * i + 2])};
  }
  return image;
}

std::optional<Box> boxOf(const Image& image, Rgb colour, int rows) {
  std::optional<Box> box;
  for (int y = 0; y < std::min(rows, image.height); ++y) {
    for (int x = 0; x < image.width; ++x) {
      if (image.at(x, y) != colour) continue;
      // Matches at (5, 2) and then (3, 4) grow the box from {5, 2, 6, 3} to {3, 2, 6, 5}.
      if (!box) box = Box{x, y, x + 1, y + 1};
      box->left = std::min(box->left, x);
      box->right = std::max(box->right, x + 1);
      box->top = std::min(box->top, y);
      box->bottom = std::max(box->bottom, y + 1);
    }
  }
  return box;
}

int countIn(const Image& image, const Box& box, Rgb colour, int tolerance) {
  const auto near = [tolerance](int a, int b) { return std::abs(a - b) <= tolerance; };
  int count = 0;
  for (int y = box.top; y < box.bottom; ++y) {
    for (int x = box.left; x < box.right; ++x) {
      const Rgb pixel = image.at(x, y);
      count += near(pixel.r, colour.r) && near(pixel.g, colour.g) && near(pixel.b, colour.b);
    }
  }
  return count;
}

int countNotIn(const Image& image, const Box& box, Rgb colour) {
  // The default tolerance of 0 makes this an exact comparison.
  return box.width() * box.height() - countIn(image, box, colour);
}

// Channels are checked independently, so their proportions may differ; pure `colour` passes, as
// does an empty box.
bool blendedIn(const Image& image, const Box& box, Rgb colour, Rgb under) {
  const auto between = [](int value, int a, int b) {
    return std::min(a, b) <= value && value <= std::max(a, b);
  };
  for (int y = box.top; y < box.bottom; ++y) {
    for (int x = box.left; x < box.right; ++x) {
      const Rgb pixel = image.at(x, y);
      if (pixel == under || !between(pixel.r, colour.r, under.r) ||
          !between(pixel.g, colour.g, under.g) || !between(pixel.b, colour.b, under.b)) {
        return false;
      }
    }
  }
  return true;
}
