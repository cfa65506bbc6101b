// Drawing a whole slide from what its tile cache holds: the #F0F0F0 image area, the overview stretched over
// it, then the cached tiles of the chosen level and coarser ones, coarse to fine; and the tiles the view
// wants next. The cache is the shell's; its textures give the toolkit's texture id through `toolkit_id()`.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "raster/raster_view.h"
#include "render/tile_plan.h"
#include "ui/color.h"
#include "ui/geometry.h"
#include "ui/painter.h"
#include "wsi/model.h"

namespace corvane::render {

inline constexpr ui::Color32 kSlideBackground = ui::Color32::rgb(0xF0F0F0);

// Draws the slide into the view and returns the wanted tiles, nearest the centre first, at most 96. Advances
// the cache's use counter, stamps the drawn tiles with it and records the finest level drawn. `Cache` has
// `use_counter`, `finest_level_drawn`, an `overview` texture pointer (may be empty) and `tiles`, a map from
// `wsi::TileKey` to entries with a `texture` pointer and `last_use`. `levels` holds at least one level.
template <typename Cache>
std::vector<wsi::TileKey> draw_slide_tiles(Cache& cache, const ui::Painter& painter,
                                           const raster::RasterViewGeometry& view,
                                           std::span<const wsi::SlideLevel> levels, double pixels_per_point) {
  ++cache.use_counter;
  const ScreenPoint min = raster::image_to_screen(view, 0, 0);
  const ScreenPoint max = raster::image_to_screen(view, levels[0].width, levels[0].height);
  const ui::Rect image{{min.x, min.y}, {max.x, max.y}};
  const ui::Rect view_rect{{view.view.min.x, view.view.min.y}, {view.view.max.x, view.view.max.y}};
  const ui::Painter clipped = painter.with_clip(view_rect).with_clip(image);
  if (image.min.x <= view_rect.max.x && image.max.x >= view_rect.min.x && image.min.y <= view_rect.max.y &&
      image.max.y >= view_rect.min.y) {
    clipped.rect_filled(image, 0, kSlideBackground);
  }
  if (cache.overview) {
    clipped.image(cache.overview->toolkit_id(), image);
  }
  const std::uint64_t level = choose_tile_level(levels, view, pixels_per_point);
  const auto draws = collect_tile_draws(cache.tiles, levels, level, view, cache.use_counter);
  cache.finest_level_drawn = finest_level_drawn(draws);
  for (const auto& draw : draws) {
    clipped.image(draw.tile->texture->toolkit_id(),
                  {{draw.rect.min.x, draw.rect.min.y}, {draw.rect.max.x, draw.rect.max.y}});
  }
  return wanted_tiles(levels, level, view);
}

}  // namespace corvane::render
