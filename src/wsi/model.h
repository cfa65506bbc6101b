// The whole-slide model shared by every slide reader: the RGBA picture, levels, the reader interface and the
// fixed 256-pixel tile grid, with the one pixel budget that guards every region and image decode.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "error.h"
#include "rgba_buffer.h"

namespace corvane::wsi {

// A rectangle in one level's pixels; x, y is the top-left pixel.
struct RegionRect {
  std::uint32_t x = 0;
  std::uint32_t y = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool operator==(const RegionRect&) const = default;
};

inline constexpr std::uint32_t kTileSize = 256;

// One tile of the 256-pixel grid of one level.
struct TileKey {
  std::uint64_t level = 0;
  std::uint32_t column = 0;
  std::uint32_t row = 0;
  bool operator==(const TileKey&) const = default;
  auto operator<=>(const TileKey&) const = default;
};

struct TileKeyHash {
  std::size_t operator()(const TileKey& key) const {
    std::uint64_t h = key.level * 0x9E3779B97F4A7C15ull;
    h ^= (std::uint64_t{key.column} << 32 | key.row) + 0x632BE59BD9B4E019ull + (h << 6) + (h >> 2);
    return static_cast<std::size_t>(h);
  }
};

struct SlideLevel {
  double downsample_x = 1.0;
  double downsample_y = 1.0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool operator==(const SlideLevel&) const = default;
};

// The interface of a slide reader. A reader serves one call at a time and releases its file, library and
// colour transform when it is destroyed.
class SlideBackend {
 public:
  virtual ~SlideBackend() = default;
  // Exactly rect.width x rect.height pixels of the level; the level index is valid.
  virtual Result<RgbaBuffer> read_region(std::uint64_t level, const RegionRect& rect) = 0;
  // The whole named associated picture.
  virtual Result<RgbaBuffer> associated_image(const std::string& name) = 0;
  // The whole level reduced to width x height, or none when the reader offers no reduced read for it.
  virtual Result<std::optional<RgbaBuffer>> read_level_scaled(std::uint64_t level, std::uint32_t width,
                                                              std::uint32_t height,
                                                              const CancelCheck& cancel) = 0;
};

// The `read_level_scaled` of readers that offer no reduced read.
inline Result<std::optional<RgbaBuffer>> no_level_scaled_read() {
  return std::optional<RgbaBuffer>();
}

struct Slide {
  std::optional<std::pair<double, double>> microns_per_pixel;
  std::string format_name;
  std::vector<SlideLevel> levels;
  std::vector<std::string> associated_images;
  bool has_icc = false;
  std::unique_ptr<SlideBackend> backend;
};

// That tile of the slide, read through its backend.
Result<RgbaBuffer> slide_tile(const Slide& slide, const TileKey& key);
// The rectangle of a tile within a level of the given size; none when the tile lies outside it.
std::optional<RegionRect> tile_rect(const SlideLevel& level, std::uint32_t column, std::uint32_t row);
// The pixel count when it lies in 1..33554432, else the budget error.
Result<std::uint64_t> check_region_budget(std::uint32_t width, std::uint32_t height);
inline constexpr std::uint64_t kRegionPixelBudget = 33554432;

// Premultiplied 0xAARRGGBB words (at least width x height of them, row-major) to straight RGBA.
RgbaBuffer unpremultiply_argb(std::uint32_t width, std::uint32_t height,
                              std::span<const std::uint32_t> words);
// The same, consuming the word list.
RgbaBuffer argb_words_to_rgba(std::uint32_t width, std::uint32_t height, std::vector<std::uint32_t>&& words);

}  // namespace corvane::wsi
