// Area-average resampling with integer box bounds and 64-bit sums.
#include "codecs/resample.h"

#include <algorithm>
#include <vector>

namespace corvane::codecs {

namespace {

// Box-filter shrinking: box_spans turns each axis into one source range per target index, and
// resize_area_average combines a row range with a column range and averages that rectangle per
// channel. Both axes are computed once, before the pixel loops.
struct Span {
  std::uint32_t begin;
  std::uint32_t end;
};

// The source span of each target index along one axis.
std::vector<Span> box_spans(std::uint32_t source, std::uint32_t target) {
  std::vector<Span> spans(target);
  for (std::uint32_t t = 0; t < target; ++t) {
    // Multiplying in 64 bits before dividing keeps large sizes from wrapping. With source 5 and
    // target 3 the spans are 0..1, 1..3 and 3..5, without gaps or overlap.
    const auto begin = static_cast<std::uint32_t>(std::uint64_t{t} * source / target);
    const auto end = static_cast<std::uint32_t>(std::uint64_t{t + 1} * source / target);
    // When enlarging, begin and end can coincide; the max widens the span to one pixel, so the
    // divisor is never zero. Since t < target, begin stays below source and begin + 1 is still in
    // range.
    spans[t] = {begin, std::max(end, begin + 1)};
  }
  return spans;
}

}  // namespace

RgbaBuffer resize_area_average(const RgbaBuffer& source, std::uint32_t width, std::uint32_t height) {
  RgbaBuffer out = RgbaBuffer::zeroed(width, height);
  if (source.width == 0 || source.height == 0 ||
      source.data.size() < std::size_t{source.width} * source.height * 4) {
    return out;
  }
  const std::vector<Span> columns = box_spans(source.width, width);
  const std::vector<Span> rows = box_spans(source.height, height);
  for (std::uint32_t ty = 0; ty < height; ++ty) {
    for (std::uint32_t tx = 0; tx < width; ++tx) {
      std::uint64_t sum[4] = {0, 0, 0, 0};
      for (std::uint32_t y = rows[ty].begin; y < rows[ty].end; ++y) {
        for (std::uint32_t x = columns[tx].begin; x < columns[tx].end; ++x) {
          const std::uint8_t* p = source.pixel(x, y);
          for (int c = 0; c < 4; ++c) {
            sum[c] += p[c];
          }
        }
      }
      const std::uint64_t count =
          std::uint64_t{rows[ty].end - rows[ty].begin} * (columns[tx].end - columns[tx].begin);
      std::uint8_t* q = out.pixel(tx, ty);
      for (int c = 0; c < 4; ++c) {
        // Adding half the divisor rounds to nearest: a sum of 10 over 4 pixels gives (10 + 2) / 4
        // = 3.
        q[c] = static_cast<std::uint8_t>((sum[c] + count / 2) / count);
      }
    }
  }
  return out;
}

}  // namespace corvane::codecs
