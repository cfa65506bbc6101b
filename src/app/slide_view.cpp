// Drawing a slide in the central view and keeping its tile requests in step with what the view wants.
#include "app/slide_view.h"

#include <algorithm>
#include <utility>

#include "grid/grid_overlay.h"
#include "render/slide_tiles.h"
#include "ui/context.h"

namespace corvane::app {

namespace {

// An empty list gives none, which equals another empty list's result and differs from that of a
// list with tiles.
std::optional<std::uint64_t> first_level(std::span<const wsi::TileKey> keys) {
  if (keys.empty()) {
    return std::nullopt;
  }
  return keys.front().level;
}

}  // namespace

// A failed tile counts as settled. Otherwise it would be requested again with each new list and
// would keep the slide busy for good.
bool tile_needs_request(const SlideTileCache& tiles, const wsi::TileKey& key) {
  return !tiles.tiles.contains(key) && !tiles.failed.contains(key);
}

bool any_tile_missing(std::span<const wsi::TileKey> keys, const SlideTileCache& tiles) {
  return std::ranges::any_of(keys, [&](const wsi::TileKey& key) { return tile_needs_request(tiles, key); });
}

// The order counts: the same keys in another order are a different list, and request_wanted_tiles
// then posts again.
bool tile_keys_equal(std::span<const wsi::TileKey> a, std::span<const wsi::TileKey> b) {
  return std::ranges::equal(a, b);
}

// `last_request` has to be the list from before this frame's request. Once request_wanted_tiles
// has stored the new one, the level comparison could no longer see a change.
bool slide_view_changed(const std::optional<raster::ImageRect>& previous_region,
                        const raster::ImageRect& region, std::optional<std::uint64_t> previous_finest,
                        std::optional<std::uint64_t> finest, std::span<const wsi::TileKey> wanted,
                        std::span<const wsi::TileKey> last_request) {
  return previous_region != region || previous_finest != finest ||
         first_level(wanted) != first_level(last_request);
}

std::optional<source::RequestStamp> request_wanted_tiles(LoaderLink& loader, SlideDocument& slide,
                                                         std::vector<wsi::TileKey> wanted) {
  // The full wanted lists are compared, not the missing tiles. With A, B and C wanted and A
  // cached, B and C are posted; when B arrives the wanted list is still the same, so nothing is
  // posted again for C alone.
  if (tile_keys_equal(wanted, slide.last_tile_request)) {
    return std::nullopt;
  }
  std::vector<wsi::TileKey> missing;
  std::ranges::copy_if(wanted, std::back_inserter(missing),
                       [&](const wsi::TileKey& key) { return tile_needs_request(slide.tiles, key); });
  // This comes after the filtering because the move empties `wanted`. The stored list includes the
  // cached and failed tiles, as the comparison above needs.
  slide.last_tile_request = std::move(wanted);
  return loader.request_view(source::TilesRequest{std::move(missing)});
}

// Tests the texture, then the name and the levels, in the same order as draw_slide, so the size
// belongs to the picture that is drawn.
std::optional<ImageSize> slide_image_size(const SlideDocument& slide) {
  if (slide.associated_texture) {
    return image_size(slide.associated_size.first, slide.associated_size.second);
  }
  if (slide.associated_name || slide.info.levels.empty()) {
    return std::nullopt;
  }
  return image_size(slide.info.levels[0].width, slide.info.levels[0].height);
}

SlideDraw draw_slide(SlideDocument& slide, const ui::Painter& painter, const ViewTransform& view,
                     ui::Rect rect, ImageSize image, const std::optional<SlideGrid>& grid,
                     LoaderLink* loader) {
  SlideDraw result;
  // An associated image uses no tiles: the visible region and the last request stay as they were,
  // and the result is neither busy nor stamped.
  if (slide.associated_texture) {
    painter.image(slide.associated_texture->toolkit_id(),
                  image_rect_to_screen(view, rect, 0, 0, image.width, image.height));
    return result;
  }
  if (slide.associated_name || slide.info.levels.empty()) {
    return result;
  }
  const raster::RasterViewGeometry geometry = view_geometry(view, rect);
  // Read before drawing, since draw_slide_tiles works on the same cache and the value is compared
  // with the one it leaves there.
  const std::optional<std::uint64_t> previous_finest = slide.tiles.finest_level_drawn;
  std::vector<wsi::TileKey> wanted = render::draw_slide_tiles(
      slide.tiles, painter, geometry, slide.info.levels, painter.ctx().pixels_per_point());
  if (grid) {
    grid::draw_grid_overlay(grid->physical_preset, grid->pixel_preset, painter, geometry, image.width,
                            image.height, slide.info.microns_per_pixel, grid->hover, grid->english);
  }
  const raster::ImageRect region = raster::visible_image_rect(geometry);
  // Runs while `visible_region` and `last_tile_request` still hold the earlier state. Storing
  // either one first would hide its change and lose the repaint.
  if (slide_view_changed(slide.visible_region, region, previous_finest, slide.tiles.finest_level_drawn,
                         wanted, slide.last_tile_request)) {
    painter.ctx().request_repaint();
  }
  slide.visible_region = region;
  // Has to precede the request, which takes `wanted` over by move. Without a loader the slide is
  // still drawn and can report busy, but nothing is posted.
  result.busy = any_tile_missing(wanted, slide.tiles);
  if (loader != nullptr) {
    result.stamp = request_wanted_tiles(*loader, slide, std::move(wanted));
  }
  return result;
}

}  // namespace corvane::app
