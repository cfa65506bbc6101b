// The window-free logic of the picture view: the document state the window draws, pixel ids and their
// display colours in the mask modes, the 512-pixel texture grid and its visibility, the hover readout, the
// instance click, the class legend and the navigator's overview sampling. Colours are straight RGBA.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "localized_text.h"
#include "raster/raster.h"
#include "render/view_types.h"

namespace corvane::raster {

// A straight-alpha 8-bit colour, the form the GUI toolkit blends.
struct Color32 {
  std::uint8_t r = 0;
  std::uint8_t g = 0;
  std::uint8_t b = 0;
  std::uint8_t a = 0;
  bool operator==(const Color32&) const = default;
};

// A rectangle in image pixels (64-bit floats).
struct ImageRect {
  double min_x = 0;
  double min_y = 0;
  double max_x = 0;
  double max_y = 0;
  bool operator==(const ImageRect&) const = default;
};

// The shell's document of an opened picture.
struct RasterDocument {
  explicit RasterDocument(RasterImage&& opened)
      : image(std::move(opened)), rg_encoded_ids(!image.samples.has_value()) {}

  // The part of the picture the central view showed last.
  std::optional<ImageRect> visible_rect;
  // Offset between the visible part's centre and the press on the overview navigator.
  std::pair<double, double> navigator_grab{0, 0};
  // The navigator's picture ("raster overview").
  std::unique_ptr<render::ViewTexture> overview_texture;
  RasterImage image;
  // The class legend's ids, ascending, at most 257; collected once.
  std::vector<std::uint32_t> class_ids;
  // The instance picked out in instance mode.
  std::optional<std::uint32_t> highlighted_id;
  // The "raster tile" textures made so far; none for a tile the GPU refused.
  render::TileTextures raster_tiles;
  // The GPU refused the navigator's picture; asked again once the textures are dropped.
  bool overview_refused = false;
  // In instance mode, the id is read from the red and green bytes.
  bool rg_encoded_ids;
  MaskDisplayMode mask_mode = MaskDisplayMode::Original;
};

// The pixel's id: its stored sample when the picture has samples; else R × 256 + G with `read_rg`, or
// R × 65536 + G × 256 + B without. The position lies inside the picture.
std::uint32_t mask_value_at(const RasterImage& image, std::uint32_t column, std::uint32_t row, bool read_rg);
// The colour of a class or instance id (id ≠ 0): every channel in 48..255, alpha 255.
Color32 class_color(std::uint32_t id);
// The pixel's colour in the document's mode: the picture's own pixel in Original; (64, 220, 160) for a
// non-zero and (25, 25, 25) for a zero id in Binary mask; class_color in Class mask; in Instance mask the
// highlighted id yellow and the rest as in Class mask.
Color32 mask_display_color(const RasterDocument& document, std::uint32_t column, std::uint32_t row);
// Linear texture filtering for the original picture, nearest for the mask modes.
bool uses_linear_filtering(MaskDisplayMode mode);

// Where the view stands: its centre in image pixels, its zoom in screen points per image pixel, and its
// rectangle on screen.
struct RasterViewGeometry {
  double center_x = 0;
  double center_y = 0;
  double zoom = 1;
  render::ScreenRect view;
};

// The picture part the view shows: centre ± half the view's size divided by the zoom.
ImageRect visible_image_rect(const RasterViewGeometry& geometry);
// Stores the visible part; true when it was absent or changed (the window then asks for another frame).
bool update_visible_rect(RasterDocument& document, const RasterViewGeometry& geometry);
// An image point on screen: (x − cx) × zoom + the view's centre, computed in 64 bits, given as 32-bit floats.
render::ScreenPoint image_to_screen(const RasterViewGeometry& geometry, double x, double y);

inline constexpr std::uint32_t kRasterTileSize = 512;

struct RasterTile {
  std::uint32_t x0 = 0;
  std::uint32_t y0 = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool operator==(const RasterTile&) const = default;
};

// Every tile of a width × height picture, rows of tiles from the top, each left to right.
std::vector<RasterTile> raster_tile_grid(std::uint32_t width, std::uint32_t height);
// The tiles whose screen rectangle overlaps or touches the view, in grid order.
std::vector<RasterTile> visible_raster_tiles(const RasterViewGeometry& geometry, std::uint32_t width,
                                             std::uint32_t height);
// The tile's colours, row by row, for its "raster tile" texture.
std::vector<Color32> tile_colors(const RasterDocument& document, const RasterTile& tile);

// The pixel under the pointer: none outside the picture (its borders count as inside); the position is
// clamped to the last column and row.
std::optional<std::pair<std::uint32_t, std::uint32_t>> hover_pixel(const RasterViewGeometry& geometry,
                                                                   std::uint32_t width, std::uint32_t height,
                                                                   render::ScreenPoint pointer);
// The hover tooltip "({column}, {row}) · {value text}" in the given language (0 Chinese, 1 English).
std::string hover_text(const RasterDocument& document, std::uint32_t column, std::uint32_t row,
                       std::uint8_t language);
// A primary click on the pixel: in Instance mask mode, toggles or moves the highlight and drops the cached
// textures, returning true; in the other modes nothing happens.
bool apply_instance_click(RasterDocument& document, std::uint32_t column, std::uint32_t row);

// Drops the tile textures and the overview (what the mode, the flag and the highlight paint).
void drop_painted_textures(RasterDocument& document);
// After the panel's mode and flag widgets: when either changed, drops the painted textures and the highlight,
// and collects the class ids the first time the mode is Class mask.
void apply_display_settings(RasterDocument& document, MaskDisplayMode previous_mode, bool previous_rg);
// The distinct ids in pixel order, stopping at 257, ascending.
std::vector<std::uint32_t> collect_class_ids(const RasterImage& image);

inline constexpr std::size_t kLegendClasses = 256;
// The legend's ids: the first 256.
std::span<const std::uint32_t> legend_ids(const RasterDocument& document);
// "仅显示 256 个类别" / "Showing 256 classes" when there are more ids than the legend shows.
std::optional<LocalizedText> legend_overflow_label(const RasterDocument& document);
// The legend swatch's colour: class_color, and (25, 25, 25) for id 0.
Color32 swatch_color(std::uint32_t id);

// True when the view shows only part of the picture, so the panel shows the navigator.
bool navigator_shown(const RasterDocument& document);
// The overview's size: the picture scaled by min(512 / longer side, 1), rounded, each side at least 1.
std::pair<std::uint32_t, std::uint32_t> overview_size(std::uint32_t width, std::uint32_t height);
// The overview's colours, each the display colour of the image pixel at the centre of its cell.
std::vector<Color32> overview_colors(const RasterDocument& document, std::uint32_t overview_width,
                                     std::uint32_t overview_height);
// "{:.1}%" of zoom × physical pixels per point × 100.
std::string zoom_text(double zoom, double pixels_per_point);

}  // namespace corvane::raster
