// The program's one picture type: an 8-bit RGBA picture in sRGB with straight alpha, rows top to bottom.
// Readers, decoders, the loader and the window all pass pictures in this form.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace corvane {

// Bytes R, G, B, A per pixel; the byte length is 4 × width × height.
struct RgbaBuffer {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> data;

  // A transparent black picture; the caller has checked the size against its budget.
  static RgbaBuffer zeroed(std::uint32_t width, std::uint32_t height) {
    return RgbaBuffer{width, height, std::vector<std::uint8_t>(std::size_t{width} * height * 4, 0)};
  }
  std::uint8_t* pixel(std::uint32_t x, std::uint32_t y) {
    return data.data() + (std::size_t{y} * width + x) * 4;
  }
  const std::uint8_t* pixel(std::uint32_t x, std::uint32_t y) const {
    return data.data() + (std::size_t{y} * width + x) * 4;
  }
};

}  // namespace corvane
