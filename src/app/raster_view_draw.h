// The picture view drawn with the toolkit: the picture's 512-pixel textures made on demand and painted where
// the view shows them, the hover readout and the instance click; and the picture's side panel with its
// metadata, mask display choice, class legend and navigator.
#pragma once

#include "app/texture_factory.h"
#include "app/view_geometry.h"
#include "raster/raster_view.h"
#include "theme/palette.h"
#include "ui/painter.h"
#include "ui/region.h"
#include "ui/response.h"

namespace corvane::app {

// Paints the picture into the view `rect`, making the textures of visible tiles that are not made yet
// through `gpu`; the hover shows the pixel's position and value; a click in Instance mask mode toggles the
// picked instance.
void draw_raster_view(raster::RasterDocument& document, const ui::Painter& painter,
                      const ui::Response& response, const ViewTransform& view, ui::Rect rect, bool english,
                      TextureFactory& gpu);

// The picture's properties panel; its navigator may move `view`.
void show_raster_panel(raster::RasterDocument& document, ui::Region& panel, ViewTransform& view, bool english,
                       const theme::ThemePalette& palette, TextureFactory& gpu);

// One legend entry: "■" in the id's colour, then the id.
void show_class_swatch(ui::Region& region, const theme::ThemePalette& palette, std::uint32_t id);

}  // namespace corvane::app
