// Ids, colours, tiles, hover and legend of the picture view, free of any window: the window layer turns the
// colours into textures and draws them where these functions say.
#include "raster/raster_view.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "numeric.h"

namespace corvane::raster {

namespace {

constexpr Color32 kMaskBackground{25, 25, 25, 255};
constexpr Color32 kMaskForeground{64, 220, 160, 255};
constexpr Color32 kHighlight{255, 255, 0, 255};

// The red-green flag counts only in instance mode; the other modes ignore it even when it is set.
bool reads_rg(const RasterDocument& document) {
  return document.mask_mode == MaskDisplayMode::InstanceMask && document.rg_encoded_ids;
}

}  // namespace

// The one place where a pixel becomes an id, shared by painting, hover, clicks and the legend so
// that they agree. Stored samples win over colours, and `read_rg` then has no effect. Column and
// row must lie inside the picture, as neither is checked.
std::uint32_t mask_value_at(const RasterImage& image, std::uint32_t column, std::uint32_t row, bool read_rg) {
  const std::size_t index = std::size_t{row} * image.image.width + column;
  if (image.samples) {
    return (*image.samples)[index];
  }
  const std::uint8_t* p = image.image.pixel(column, row);
  if (read_rg) {
    return std::uint32_t{p[0]} * 256 + p[1];
  }
  // Alpha takes no part. The pixel (1, 2, 3) gives 65536 + 512 + 3 = 66051 here, but 258 when only
  // red and green are read.
  return std::uint32_t{p[0]} * 65536 + std::uint32_t{p[1]} * 256 + p[2];
}

// Scrambles the id so that neighbouring ids get unlike colours, with no table to keep: the same id
// has the same colour in every picture. The multiplications rely on unsigned wrap-around.
// Different ids can share a colour.
Color32 class_color(std::uint32_t id) {
  std::uint32_t h = id * 0x9E3779B9u;
  h ^= h >> 16;
  h *= 0x85EBCA6Bu;
  // The remainder runs from 0 to 207, so a channel lies between 48 and 255: byte 200 gives 248,
  // and byte 210 gives 50. The lower bound keeps class colours brighter than the mask background
  // of 25.
  const auto channel = [](std::uint32_t byte) { return static_cast<std::uint8_t>(48 + byte % 208); };
  return Color32{channel(h & 0xFF), channel((h >> 8) & 0xFF), channel((h >> 16) & 0xFF), 255};
}

Color32 mask_display_color(const RasterDocument& document, std::uint32_t column, std::uint32_t row) {
  if (document.mask_mode == MaskDisplayMode::Original) {
    const std::uint8_t* p = document.image.image.pixel(column, row);
    return Color32{p[0], p[1], p[2], p[3]};
  }
  const std::uint32_t v = mask_value_at(document.image, column, row, reads_rg(document));
  if (document.mask_mode == MaskDisplayMode::BinaryMask) {
    return v != 0 ? kMaskForeground : kMaskBackground;
  }
  // Comes before the class colours so that the highlight replaces them. With no id highlighted the
  // optional is empty and equals no value.
  if (document.mask_mode == MaskDisplayMode::InstanceMask && document.highlighted_id == v) {
    return kHighlight;
  }
  return v == 0 ? kMaskBackground : class_color(v);
}

bool uses_linear_filtering(MaskDisplayMode mode) {
  // Blending neighbouring pixels suits a photograph, but in a mask it would show colours at the
  // borders that belong to no id.
  return mode == MaskDisplayMode::Original;
}

// Turns the view into picture coordinates around the centre. A view 800 wide at zoom 2 with centre
// 500 covers 300 to 700. The zoom must not be zero. The result is not clipped to the picture, so
// it can start below zero or end past the far edge.
ImageRect visible_image_rect(const RasterViewGeometry& geometry) {
  const double half_w = (double{geometry.view.max.x} - geometry.view.min.x) / (2 * geometry.zoom);
  const double half_h = (double{geometry.view.max.y} - geometry.view.min.y) / (2 * geometry.zoom);
  return ImageRect{geometry.center_x - half_w, geometry.center_y - half_h, geometry.center_x + half_w,
                   geometry.center_y + half_h};
}

bool update_visible_rect(RasterDocument& document, const RasterViewGeometry& geometry) {
  const ImageRect rect = visible_image_rect(geometry);
  // An unset rectangle equals none, so the first call stores one and returns true.
  if (document.visible_rect == rect) {
    return false;
  }
  document.visible_rect = rect;
  return true;
}

// Uses the same centre and zoom as visible_image_rect, in the other direction: the centre lands in
// the middle of the view, and one picture pixel covers `zoom` screen units. The arithmetic stays
// in double and is narrowed to float only at the end.
render::ScreenPoint image_to_screen(const RasterViewGeometry& geometry, double x, double y) {
  const double vx = (double{geometry.view.min.x} + geometry.view.max.x) / 2;
  const double vy = (double{geometry.view.min.y} + geometry.view.max.y) / 2;
  return render::ScreenPoint{static_cast<float>((x - geometry.center_x) * geometry.zoom + vx),
                             static_cast<float>((y - geometry.center_y) * geometry.zoom + vy)};
}

// Tiles come row by row from the top left and cover the picture without overlap; those in the last
// column and row are cut to what remains. A zero width or height gives no tiles.
std::vector<RasterTile> raster_tile_grid(std::uint32_t width, std::uint32_t height) {
  std::vector<RasterTile> tiles;
  // The counters are 64 bits wide because adding a tile size to a 32-bit one could wrap near the
  // top of the range, and the loop would not end.
  for (std::uint64_t y0 = 0; y0 < height; y0 += kRasterTileSize) {
    for (std::uint64_t x0 = 0; x0 < width; x0 += kRasterTileSize) {
      tiles.push_back(
          RasterTile{static_cast<std::uint32_t>(x0), static_cast<std::uint32_t>(y0),
                     static_cast<std::uint32_t>(std::min<std::uint64_t>(kRasterTileSize, width - x0)),
                     static_cast<std::uint32_t>(std::min<std::uint64_t>(kRasterTileSize, height - y0))});
    }
  }
  return tiles;
}

std::vector<RasterTile> visible_raster_tiles(const RasterViewGeometry& geometry, std::uint32_t width,
                                             std::uint32_t height) {
  std::vector<RasterTile> visible;
  for (const RasterTile& tile : raster_tile_grid(width, height)) {
    const render::ScreenPoint min = image_to_screen(geometry, tile.x0, tile.y0);
    const render::ScreenPoint max = image_to_screen(geometry, static_cast<double>(tile.x0) + tile.width,
                                                    static_cast<double>(tile.y0) + tile.height);
    // The bounds are inclusive, so a tile that merely touches the edge of the view is kept.
    if (min.x <= geometry.view.max.x && max.x >= geometry.view.min.x && min.y <= geometry.view.max.y &&
        max.y >= geometry.view.min.y) {
      visible.push_back(tile);
    }
  }
  return visible;
}

// One colour per pixel, left to right and top to bottom. The tile must come from the grid of this
// same picture, since the pixel reads are not checked.
std::vector<Color32> tile_colors(const RasterDocument& document, const RasterTile& tile) {
  std::vector<Color32> colors;
  colors.reserve(std::size_t{tile.width} * tile.height);
  for (std::uint32_t y = tile.y0; y < tile.y0 + tile.height; ++y) {
    for (std::uint32_t x = tile.x0; x < tile.x0 + tile.width; ++x) {
      colors.push_back(mask_display_color(document, x, y));
    }
  }
  return colors;
}

std::optional<std::pair<std::uint32_t, std::uint32_t>> hover_pixel(const RasterViewGeometry& geometry,
                                                                   std::uint32_t width, std::uint32_t height,
                                                                   render::ScreenPoint pointer) {
  // A size of zero has to leave here, because `size - 1` below would wrap to the largest 32-bit
  // number.
  if (width == 0 || height == 0) {
    return std::nullopt;
  }
  const render::ScreenPoint min = image_to_screen(geometry, 0, 0);
  const render::ScreenPoint max = image_to_screen(geometry, width, height);
  // Written as a negated "inside" test so that a NaN coordinate, which fails every comparison, is
  // rejected too.
  if (!(pointer.x >= min.x && pointer.x <= max.x && pointer.y >= min.y && pointer.y <= max.y)) {
    return std::nullopt;
  }
  const auto cell = [](float at, float low, float high, std::uint32_t size) {
    const double fraction = (double{at} - low) / (double{high} - low);
    // The far edge counts as inside and gives a fraction of 1: for 100 columns that would be
    // column 100, so the result is held to 99. Halfway gives column 50.
    return std::min(saturating_cast<std::uint32_t>(fraction * size), size - 1);
  };
  return std::pair{cell(pointer.x, min.x, max.x, width), cell(pointer.y, min.y, max.y, height)};
}

std::string hover_text(const RasterDocument& document, std::uint32_t column, std::uint32_t row,
                       std::uint8_t language) {
  // The lowest bit picks the language: odd values are English, even ones Chinese.
  const bool english = (language & 1) != 0;
  const std::uint32_t v = mask_value_at(document.image, column, row, reads_rg(document));
  const std::uint8_t* p = document.image.image.pixel(column, row);
  std::string value;
  // A picture with stored samples skips this branch even in original mode and shows its sample
  // value instead, since that is what the file holds.
  if (document.mask_mode == MaskDisplayMode::Original && !document.image.samples) {
    value = fmt::format("RGBA [{}, {}, {}, {}]", p[0], p[1], p[2], p[3]);
  } else if (reads_rg(document)) {
    value = fmt::format("ID {} · {} {}", v, english ? "class" : "类别", p[2]);
  } else {
    value = fmt::format("{} {}", english ? "Value" : "值", v);
  }
  return fmt::format("({}, {}) · {}", column, row, value);
}

// A click on a new id highlights it; a click on the same id or on the background clears the
// highlight. The result says whether the click was used, so it is true in instance mode even when
// nothing was highlighted.
bool apply_instance_click(RasterDocument& document, std::uint32_t column, std::uint32_t row) {
  if (document.mask_mode != MaskDisplayMode::InstanceMask) {
    return false;
  }
  const std::uint32_t v = mask_value_at(document.image, column, row, reads_rg(document));
  if (v == 0 || document.highlighted_id == v) {
    document.highlighted_id.reset();
  } else {
    document.highlighted_id = v;
  }
  // The highlight is part of the painted colours, so a changed id shows only after repainting.
  drop_painted_textures(document);
  return true;
}

void drop_painted_textures(RasterDocument& document) {
  document.raster_tiles.clear();
  document.overview_texture.reset();
  document.overview_refused = false;
}

// Call it after the document has its new settings, passing the old ones. Equal settings return
// early and keep the textures and the highlight.
void apply_display_settings(RasterDocument& document, MaskDisplayMode previous_mode, bool previous_rg) {
  if (document.mask_mode == previous_mode && document.rg_encoded_ids == previous_rg) {
    return;
  }
  drop_painted_textures(document);
  // The same pixel can read as another id under the new settings, so the old highlight would point
  // at the wrong object.
  document.highlighted_id.reset();
  // Scanned once, on first use. The list stays valid when the red-green flag changes, because the
  // scan does not use that encoding.
  if (document.mask_mode == MaskDisplayMode::ClassMask && document.class_ids.empty()) {
    document.class_ids = collect_class_ids(document.image);
  }
}

std::vector<std::uint32_t> collect_class_ids(const RasterImage& image) {
  // One more than the legend shows, which is enough to tell "exactly full" from "too many" without
  // reading the whole picture. Both loops stop as soon as this many ids are found.
  constexpr std::size_t kScanLimit = kLegendClasses + 1;
  std::set<std::uint32_t> ids;
  for (std::uint32_t y = 0; y < image.image.height && ids.size() < kScanLimit; ++y) {
    for (std::uint32_t x = 0; x < image.image.width && ids.size() < kScanLimit; ++x) {
      ids.insert(mask_value_at(image, x, y, false));
    }
  }
  // The set drops duplicates and gives ascending order. When the scan stopped early, these are the
  // first ids met row by row, not the smallest in the picture.
  return std::vector<std::uint32_t>(ids.begin(), ids.end());
}

// A view into the document's own list, valid only until `class_ids` changes.
std::span<const std::uint32_t> legend_ids(const RasterDocument& document) {
  return std::span<const std::uint32_t>(document.class_ids)
      .first(std::min(document.class_ids.size(), kLegendClasses));
}

std::optional<LocalizedText> legend_overflow_label(const RasterDocument& document) {
  if (document.class_ids.size() <= kLegendClasses) {
    return std::nullopt;
  }
  // The text spells out the number, so it must change together with kLegendClasses.
  return LocalizedText::localized("仅显示 256 个类别", "Showing 256 classes");
}

Color32 swatch_color(std::uint32_t id) {
  // Follows the same rule as mask_display_color in class mode, so a swatch matches the pixels it
  // stands for.
  return id == 0 ? kMaskBackground : class_color(id);
}

// The navigator is wanted only when the view cuts off some part of the picture. Before the first
// update_visible_rect there is no rectangle, and it stays hidden.
bool navigator_shown(const RasterDocument& document) {
  if (!document.visible_rect) {
    return false;
  }
  const ImageRect& r = *document.visible_rect;
  return r.min_x > 0 || r.min_y > 0 || r.max_x < document.image.image.width ||
         r.max_y < document.image.image.height;
}

std::pair<std::uint32_t, std::uint32_t> overview_size(std::uint32_t width, std::uint32_t height) {
  // At least 1, so an empty picture does not divide by zero below.
  const double longer = std::max<double>(std::max(width, height), 1);
  // Fits the longer side into 512 and never enlarges: 4096 × 1024 becomes 512 × 128, while 300 ×
  // 200 stays as it is. The minimum of 1 below keeps a very thin picture, such as 10000 × 5, from
  // losing its shorter side.
  const double scale = std::min(512.0 / longer, 1.0);
  return {std::max<std::uint32_t>(saturating_round<std::uint32_t>(width * scale), 1),
          std::max<std::uint32_t>(saturating_round<std::uint32_t>(height * scale), 1)};
}

std::vector<Color32> overview_colors(const RasterDocument& document, std::uint32_t overview_width,
                                     std::uint32_t overview_height) {
  const std::uint64_t width = document.image.image.width;
  const std::uint64_t height = document.image.image.height;
  std::vector<Color32> colors;
  if (width == 0 || height == 0 || overview_width == 0 || overview_height == 0) {
    return colors;
  }
  colors.reserve(std::size_t{overview_width} * overview_height);
  // Takes the picture row under the middle of each overview row. For 1000 rows shown in 500, row 0
  // reads 1 and row 499 reads 999. Picking one pixel instead of averaging keeps mask colours true
  // to their ids. The 64-bit counter holds the product for large pictures.
  for (std::uint64_t j = 0; j < overview_height; ++j) {
    const auto y =
        static_cast<std::uint32_t>(std::min((2 * j + 1) * height / (2 * overview_height), height - 1));
    for (std::uint64_t i = 0; i < overview_width; ++i) {
      const auto x =
          static_cast<std::uint32_t>(std::min((2 * i + 1) * width / (2 * overview_width), width - 1));
      colors.push_back(mask_display_color(document, x, y));
    }
  }
  return colors;
}

std::string zoom_text(double zoom, double pixels_per_point) {
  // Reported against physical pixels: zoom 0.5 at 2 pixels per point is "100.0%", one picture
  // pixel to one screen pixel.
  return fmt::format("{:.1f}%", zoom * pixels_per_point * 100);
}

}  // namespace corvane::raster
