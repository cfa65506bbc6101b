// Drawing an ordinary picture and its side panel through the toolkit and the texture factory.
#include "app/raster_view_draw.h"

#include "app/navigator.h"

#include <array>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "localized_text.h"
#include "theme/controls.h"
#include "theme/rows.h"
#include "theme/text_helpers.h"
#include "ui/context.h"
#include "ui/text.h"

namespace corvane::app {

namespace {

// Paints a picture from textures made on demand and builds the panel beside it, both working on
// the one RasterDocument the caller passes in. A draw refreshes the document's visible rectangle,
// handles hover and click, then looks up each visible tile in the document's cache and makes the
// missing ones before painting. The panel edits the mask settings in the same document, and the
// navigator receives the visible rectangle that drawing maintains. Pixel colours are computed only
// when a texture is missing from the document, so a tile already cached costs a lookup and a
// paint.
ui::Color32 to_ui(raster::Color32 c) {
  return {c.r, c.g, c.b, c.a};
}

// Straight RGBA bytes of a texture made from computed colours.
std::vector<std::uint8_t> rgba_bytes(const std::vector<raster::Color32>& colors) {
  std::vector<std::uint8_t> bytes;
  // Four bytes per colour in r, g, b, a order, so two colours give eight bytes; reserving them
  // first avoids regrowing for a full tile.
  bytes.reserve(colors.size() * 4);
  for (const raster::Color32& c : colors) {
    bytes.insert(bytes.end(), {c.r, c.g, c.b, c.a});
  }
  return bytes;
}

// Tiles and the overview both take their filter from here, so they sample alike in a given mode.
// The filter is passed only when a texture is created, so a cached texture keeps the one it was
// made with.
TextureFilter filter_for(raster::MaskDisplayMode mode) {
  return raster::uses_linear_filtering(mode) ? TextureFilter::Linear : TextureFilter::Nearest;
}

void show_hover(raster::RasterDocument& document, const ui::Response& response,
                const raster::RasterViewGeometry& geometry, bool english) {
  const std::optional<ImVec2> pointer = ui::pointer_position();
  if (!response.hovered || !pointer) {
    return;
  }
  const RgbaBuffer& picture = document.image.image;
  const auto pixel = raster::hover_pixel(geometry, picture.width, picture.height, {pointer->x, pointer->y});
  if (!pixel) {
    return;
  }
  response.on_hover_text(raster::hover_text(document, pixel->first, pixel->second, language(english)));
  if (response.clicked() && raster::apply_instance_click(document, pixel->first, pixel->second)) {
    response.ctx->request_repaint();
  }
}

// A one-line value shortened with an ellipsis to the space it has.
void value_label(ui::Region& region, const theme::ThemePalette& palette, std::string_view text) {
  // The same font measures and draws the text; with two different ones the shortened value could
  // overrun its space.
  const ui::FontId font = ui::proportional(12.5f);
  region.label(ui::shorten_end(region.ctx(), text, font, region.available_width()), font, palette.text,
               false);
}

// The toolkit's plain separator: a 1-point line in 6 points of space.
void thin_separator(ui::Region& region, const theme::ThemePalette& palette) {
  const ui::Rect rect = region.allocate_space({region.available_width(), 6});
  const float y = rect.center().y;
  region.painter().line({rect.min.x, y}, {rect.max.x, y}, {1, palette.separator});
}

void show_display_choice(raster::RasterDocument& document, ui::Region& panel,
                         const theme::ThemePalette& palette, bool english) {
  // Both settings are copied before the rows below can change them, because apply_display_settings
  // needs the old values next to the new ones in the document.
  const raster::MaskDisplayMode previous_mode = document.mask_mode;
  const bool previous_rg = document.rg_encoded_ids;
  thin_separator(panel, palette);
  panel.label(english ? "Display as" : "显示为", ui::proportional(12.5f), palette.text_secondary, false);
  constexpr std::array modes = {raster::MaskDisplayMode::Original, raster::MaskDisplayMode::BinaryMask,
                                raster::MaskDisplayMode::ClassMask, raster::MaskDisplayMode::InstanceMask};
  for (const raster::MaskDisplayMode mode : modes) {
    if (theme::choice_row(panel, palette, document.mask_mode == mode,
                          raster::mask_mode_label(mode).display_in(language(english)))
            .clicked()) {
      // Written at once, so the instance controls below already follow the new mode in this same
      // pass.
      document.mask_mode = mode;
    }
  }
  if (document.mask_mode == raster::MaskDisplayMode::InstanceMask) {
    // The RG toggle is offered only for pictures without separate samples; with samples the ID is
    // stated as single-channel and there is nothing to choose.
    if (document.image.samples) {
      panel.label(english ? "Single-channel ID" : "单通道 ID", ui::proportional(12.5f),
                  palette.text_secondary);
    } else {
      theme::toggle_row(panel, palette, document.rg_encoded_ids, "Nivo RGB (RG = ID, B = class)");
    }
    panel.label(english ? "Click an instance to toggle highlight" : "点击实例高亮，再次点击取消",
                ui::proportional(12), palette.text_muted);
  }
  // Runs after the mode rows and the toggle, so that one call covers a change to either.
  raster::apply_display_settings(document, previous_mode, previous_rg);
}

void show_navigator(raster::RasterDocument& document, ui::Region& panel, ViewTransform& view, bool english,
                    const theme::ThemePalette& palette, TextureFactory& gpu) {
  theme::separator_line(panel, palette);
  theme::section_header(panel, palette, english ? "Image navigator" : "全景导航");
  const RgbaBuffer& picture = document.image.image;
  if (!document.overview_texture && !document.overview_refused) {
    const auto [width, height] = raster::overview_size(picture.width, picture.height);
    auto texture = gpu.create_texture("raster overview", width, height,
                                      rgba_bytes(raster::overview_colors(document, width, height)),
                                      filter_for(document.mask_mode));
    if (texture) {
      document.overview_texture = std::move(*texture);
    } else {
      document.overview_refused = true;
    }
  }
  overview_navigator(NavigatorState{document.visible_rect, document.navigator_grab}, panel, view,
                     picture.width, picture.height,
                     document.overview_texture ? document.overview_texture->toolkit_id() : nullptr,
                     !document.overview_texture, english, palette);
  const std::string zoom = raster::zoom_text(view.zoom, panel.ctx().pixels_per_point());
  theme::labelled_row(panel, palette, english ? "Zoom" : "缩放比例",
                      [&](ui::Region& row) { value_label(row, palette, zoom); });
}

}  // namespace

void draw_raster_view(raster::RasterDocument& document, const ui::Painter& painter,
                      const ui::Response& response, const ViewTransform& view, ui::Rect rect, bool english,
                      TextureFactory& gpu) {
  const raster::RasterViewGeometry geometry = view_geometry(view, rect);
  if (raster::update_visible_rect(document, geometry)) {
    painter.ctx().request_repaint();
  }
  show_hover(document, response, geometry, english);
  const RgbaBuffer& picture = document.image.image;
  for (const raster::RasterTile& tile :
       raster::visible_raster_tiles(geometry, picture.width, picture.height)) {
    auto made = document.raster_tiles.find({tile.x0, tile.y0});
    if (made == document.raster_tiles.end()) {
      auto texture =
          gpu.create_texture("raster tile", tile.width, tile.height,
                             rgba_bytes(raster::tile_colors(document, tile)), filter_for(document.mask_mode));
      // A refused tile is kept as none, so it is not coloured and offered again every frame.
      made = document.raster_tiles
                 .emplace(render::TileOrigin{tile.x0, tile.y0}, texture ? std::move(*texture) : nullptr)
                 .first;
    }
    if (!made->second) {
      continue;
    }
    const ui::Rect screen =
        image_rect_to_screen(view, rect, tile.x0, tile.y0, static_cast<double>(tile.x0) + tile.width,
                             static_cast<double>(tile.y0) + tile.height);
    painter.image(made->second->toolkit_id(), screen);
  }
}

void show_class_swatch(ui::Region& region, const theme::ThemePalette& palette, std::uint32_t id) {
  region.horizontal([&](ui::Region& row) {
    theme::colored_label(row, to_ui(raster::swatch_color(id)), "■");
    row.label(fmt::format("{}", id), ui::proportional(12.5f), palette.text, false);
  });
}

void show_raster_panel(raster::RasterDocument& document, ui::Region& panel, ViewTransform& view, bool english,
                       const theme::ThemePalette& palette, TextureFactory& gpu) {
  theme::heading_label(panel, raster::raster_format_name(document.image.format));
  for (const raster::MetadataRow& row : document.image.rows) {
    const std::string value(row.value.display_in(language(english)));
    theme::labelled_row(panel, palette, english ? row.label_en : row.label_zh,
                        [&](ui::Region& control) { value_label(control, palette, value); });
  }
  // Only PNG pictures get the mask choices. They come before the navigator and the legend so that
  // both see a mode picked in this pass.
  if (document.image.format == raster::RasterFormat::Png) {
    show_display_choice(document, panel, palette, english);
  }
  if (raster::navigator_shown(document)) {
    show_navigator(document, panel, view, english, palette, gpu);
  }
  if (document.mask_mode == raster::MaskDisplayMode::ClassMask && !document.class_ids.empty()) {
    for (const std::uint32_t id : raster::legend_ids(document)) {
      show_class_swatch(panel, palette, id);
    }
    if (const auto overflow = raster::legend_overflow_label(document)) {
      panel.label(overflow->display_in(language(english)), ui::proportional(12), palette.text_muted);
    }
  }
}

}  // namespace corvane::app
