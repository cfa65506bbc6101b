// The side panel that describes the open document: a whole slide's format, properties and image list, a
// DICOM study's studies, series and stacks with the windowing of a grey frame. Choices that need the loader
// are handed back to the frame loop.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <imgui.h>

#include "app/viewer_app.h"
#include "dicom/gray.h"
#include "render/dicom_view.h"
#include "theme/palette.h"
#include "ui/region.h"
#include "ui/response.h"

namespace corvane::app {

// The pieces of a slide's format name, cut at "/", "·" and "•", trimmed, empty ones dropped.
std::vector<std::string> format_badges(std::string_view format_name);
// "0.2500 μm", or "0.2500 × 0.2600 μm" when x and y differ.
std::string pixel_spacing_text(double x, double y);

// One card of the slide's image list: the slide itself (no name) or an associated image.
struct AssociatedItem {
  std::string label;
  std::optional<std::string> name;
  // Null without a thumbnail.
  ImTextureID thumbnail = nullptr;
  ImVec2 thumbnail_size{0, 0};
};
// The slide first, then its associated images in the slide's order; none when it has no associated images.
std::vector<AssociatedItem> associated_items(const SlideDocument& slide, bool english);

struct ImageCardSize {
  float width = 0;
  float image_height = 0;
};
// Two cards per row with 8 points between them.
ImageCardSize image_card_size(float available);

// One clickable card of the image list.
ui::Response associated_image_card(ui::Region& region, const theme::ThemePalette& palette, ImageCardSize size,
                                   const AssociatedItem& item, bool selected);

// The preset the window equals exactly (function, centre and width): its label, else "Custom".
std::string window_preset_label(const dicom::GrayFrame& frame, const render::VoiWindow& window, bool english);
// The smallest width: 1 for the linear function, 0.001 for the others.
float window_width_floor(std::int32_t function);

// The "Window level" and "Window width" rows.
void show_window_fields(ui::Region& region, const theme::ThemePalette& palette, bool english,
                        render::VoiWindow& window, float step);

// What the side panel hands back to the frame loop.
struct ImageChoice {
  // None: the slide itself.
  std::optional<std::string> name;
};
struct PropertiesChoices {
  std::optional<ImageChoice> image;
  std::optional<StackAddress> stack_pick;
};

// The panel's content for the open document.
PropertiesChoices show_properties_panel(ui::Region& region, ViewerApp& app,
                                        const theme::ThemePalette& palette);
// The panel's content in a vertical scroll area filling the side panel.
PropertiesChoices properties_side_panel_body(ui::Region& region, ViewerApp& app,
                                             const theme::ThemePalette& palette);

}  // namespace corvane::app
