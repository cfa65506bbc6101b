// A whole slide in the central view: its main image drawn from the tile cache with the grid over it, or an
// associated image; the visible region kept in the document, the repaint rule, and the tile request posted
// only when the wanted list changed.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "app/documents.h"
#include "app/loader_link.h"
#include "app/view_geometry.h"
#include "ui/painter.h"
#include "wsi/model.h"

namespace corvane::app {

// The key is neither cached nor known to have failed.
bool tile_needs_request(const SlideTileCache& tiles, const wsi::TileKey& key);
// Some key of the list needs a request.
bool any_tile_missing(std::span<const wsi::TileKey> keys, const SlideTileCache& tiles);
// Same length and every key equal.
bool tile_keys_equal(std::span<const wsi::TileKey> a, std::span<const wsi::TileKey> b);

// The view must be drawn again: the visible region changed (or none was kept), the finest level drawn
// changed, or the level of the first wanted tile differs from that of the last request's first tile.
bool slide_view_changed(const std::optional<raster::ImageRect>& previous_region,
                        const raster::ImageRect& region, std::optional<std::uint64_t> previous_finest,
                        std::optional<std::uint64_t> finest, std::span<const wsi::TileKey> wanted,
                        std::span<const wsi::TileKey> last_request);

// When `wanted` differs from the slide's last request, posts its tiles that need a request (also none: the
// empty list supersedes a stale request) and keeps `wanted` as the last request. The stamp of the posted
// request; none when nothing was posted.
std::optional<source::RequestStamp> request_wanted_tiles(LoaderLink& loader, SlideDocument& slide,
                                                         std::vector<wsi::TileKey> wanted);

// The image size of the slide's document: the associated image's when its texture is there, none while it
// is on its way, else level 0's.
std::optional<ImageSize> slide_image_size(const SlideDocument& slide);

struct SlideDraw {
  // Some wanted tile is still missing.
  bool busy = false;
  // The stamp of a tile request posted this frame.
  std::optional<source::RequestStamp> stamp;
};

// The reference grid over the main image: its preset indices, the image point under the pointer for its
// label, and the label's language (0 Chinese, 1 English).
struct SlideGrid {
  std::uint8_t physical_preset = 0;
  std::uint8_t pixel_preset = 0;
  std::optional<std::pair<double, double>> hover;
  std::uint8_t english = 0;
};

// Draws the slide (main image with the grid when `grid` is given, or the associated image) and keeps its
// tile state, posting through `loader`; asks the painter's context for a repaint by the rule above.
SlideDraw draw_slide(SlideDocument& slide, const ui::Painter& painter, const ViewTransform& view,
                     ui::Rect rect, ImageSize image, const std::optional<SlideGrid>& grid,
                     LoaderLink* loader);

}  // namespace corvane::app
