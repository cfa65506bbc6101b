// The overview navigator's geometry, its interaction, and the folding navigator window.
#include "app/navigator.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "app/viewer_app.h"
#include "localized_text.h"
#include "theme/text_helpers.h"
#include "ui/context.h"
#include "ui/text.h"

namespace corvane::app {

namespace {

// navigator_height clamps between these two, so the minimum must not exceed the maximum:
// std::clamp has no defined result otherwise.
constexpr float min_navigator_height = 60;
constexpr float max_navigator_height = 158;
// The test against this is strict, so a frame whose shorter side is exactly 5 gets no ring.
constexpr float ring_below = 5;
constexpr float title_bar_height = 30;

// The wider white stroke goes first. Both strokes lie inside the frame's edge, so the accent
// covers the outer 1.8 and leaves 1.7 of white showing within it; in the other order the white
// would hide the accent.
void paint_viewport_frame(const ui::Painter& painter, ui::Rect frame, const theme::ThemePalette& palette) {
  painter.rect_stroke(frame, 0, {3.5f, ui::white}, ui::StrokeKind::Inside);
  painter.rect_stroke(frame, 0, {1.8f, palette.accent}, ui::StrokeKind::Inside);
  // The ring has radius 4 and so reaches past a frame with a side under 5. Only the clip of the
  // painter passed in keeps it on the picture.
  if (navigator_needs_ring(frame)) {
    painter.circle_stroke(frame.center(), 4, {1.8f, palette.accent});
  }
}

}  // namespace

float navigator_height(double width, double height, float available) {
  // An image of 40000 × 20000 in 194 points gives 0.5 × 194 = 97. One of 10000 × 30000 gives 582,
  // which is cut to 158.
  const auto ratio = static_cast<float>(height / width);
  const float h = ratio * available;
  // A ratio that is no number (an empty image) takes the smallest height.
  return std::isnan(h) ? min_navigator_height : std::clamp(h, min_navigator_height, max_navigator_height);
}

ui::Rect navigator_image_rect(ui::Rect area, double width, double height) {
  // The smaller of the two scales lets both sides fit. For 10000 × 30000 in an area of 194 × 158
  // the height decides: 158 / 30000 makes the picture about 52.7 × 158, with empty bands at its
  // left and right.
  const double scale =
      std::min(static_cast<double>(area.width()) / width, static_cast<double>(area.height()) / height);
  const ImVec2 size(static_cast<float>(width * scale), static_cast<float>(height * scale));
  return ui::Rect::from_center_size(area.center(), size);
}

std::pair<double, double> navigator_image_point(ui::Rect image, ImVec2 p, double width, double height) {
  // The result is not clamped: a pointer left of the picture gives a negative value, and
  // navigator_center does the limiting later. With a picture starting at x 100, 200 points wide
  // and showing 4000 pixels, x 150 maps to 1000.
  const auto along = [](float at, float start, float extent, double size) {
    return (static_cast<double>(at) - start) / extent * size;
  };
  return {along(p.x, image.min.x, image.width(), width), along(p.y, image.min.y, image.height(), height)};
}

ui::Rect navigator_viewport_frame(ui::Rect image, const raster::ImageRect& region, double width,
                                  double height) {
  const auto x = [&](double v) { return static_cast<float>(image.min.x + v / width * image.width()); };
  const auto y = [&](double v) { return static_cast<float>(image.min.y + v / height * image.height()); };
  // Each edge is cut separately. With the same picture from 100 to 300, a region from −1000 to
  // 2000 maps to 50 … 200 and is cut to 100 … 200. A region wholly to the left ends with its
  // maximum below its minimum, which the caller's positive test catches.
  return {{std::max(x(region.min_x), image.min.x), std::max(y(region.min_y), image.min.y)},
          {std::min(x(region.max_x), image.max.x), std::min(y(region.max_y), image.max.y)}};
}

bool navigator_needs_ring(ui::Rect frame) {
  return std::min(frame.width(), frame.height()) < ring_below;
}

std::pair<double, double> navigator_grab(ui::Rect image, ui::Rect frame, const raster::ImageRect& region,
                                         ImVec2 press, double width, double height) {
  if (!frame.contains(press)) {
    return {0, 0};
  }
  const auto [px, py] = navigator_image_point(image, press, width, height);
  // The centre comes from the region, not from the frame, which may have been cut at the picture's
  // edge. For a region from 1000 to 2000 pressed at 1200 the grab is 300, so a pointer moved to
  // 1300 puts the centre at 1600.
  return {(region.min_x + region.max_x) * 0.5 - px, (region.min_y + region.max_y) * 0.5 - py};
}

std::pair<double, double> navigator_center(std::pair<double, double> point, std::pair<double, double> grab,
                                           double width, double height) {
  return {std::clamp(point.first + grab.first, 0.0, width),
          std::clamp(point.second + grab.second, 0.0, height)};
}

void overview_navigator(NavigatorState state, ui::Region& region, ViewTransform& view, double width,
                        double height, ImTextureID overview, bool overview_failed, bool english,
                        const theme::ThemePalette& palette) {
  const float available = region.available_width();
  const ui::Rect area = region.allocate_space({available, navigator_height(width, height, available)});
  const ui::Painter painter = region.painter();
  painter.rect_filled(area, 6, palette.control_bg);
  if (overview == nullptr) {
    const std::string_view text = overview_failed ? pick(english, "无法生成全景预览", "Overview unavailable")
                                                  : pick(english, "正在生成全景预览…", "Preparing overview…");
    theme::paint_text_in_rect(painter, area, std::nullopt, text, ui::proportional(12), palette.text_muted);
    return;
  }
  const ui::Rect image = navigator_image_rect(area, width, height);
  const ui::Response response =
      region.interact(image, region.make_id("overview navigator"), ui::Sense::click_and_drag());
  painter.rect_filled(image, 0, ui::white);
  painter.image(overview, image);
  if (!state.visible_region) {
    return;
  }
  const raster::ImageRect& visible = *state.visible_region;
  const ui::Rect frame = navigator_viewport_frame(image, visible, width, height);
  if (frame.positive()) {
    paint_viewport_frame(painter.with_clip(image), frame, palette);
  }

  const bool primary_drag = response.drag_button == ui::PointerButton::Primary;
  if (response.drag_started && primary_drag && response.press_origin) {
    state.grab = navigator_grab(image, frame, visible, *response.press_origin, width, height);
  }
  if (response.interact_pointer_pos) {
    const auto point = navigator_image_point(image, *response.interact_pointer_pos, width, height);
    std::optional<std::pair<double, double>> center;
    if (response.clicked()) {
      center = navigator_center(point, {0, 0}, width, height);
    } else if ((response.dragged || response.drag_stopped) && primary_drag) {
      center = navigator_center(point, state.grab, width, height);
    }
    if (center) {
      view.center_x = center->first;
      view.center_y = center->second;
      view.fit = false;
    }
  }
  if (response.hovered) {
    region.ctx().set_cursor(ui::CursorIcon::Crosshair);
  }
  response.on_hover_text(
      pick(english, "点击定位，拖动视野框平移", "Click to center or drag the viewport to pan"));
}

ui::Frame navigator_window_frame(const theme::ThemePalette& palette) {
  return {
      .inner_margin = ui::Margins::same(4),
      .rounding = 12,
      .fill = palette.surface,
      .stroke = {1, theme::card_outline(palette)},
      .shadow = {{0, 2}, 14, 0, palette.shadow},
  };
}

void show_navigator_window(ui::Region& region, float window_width, ViewTransform& view, bool& collapsed,
                           const theme::ThemePalette& palette, bool english, NavigatorState state,
                           ImTextureID overview, bool overview_failed, double width, double height) {
  const bool expanded = !collapsed;
  const ImVec2 origin = region.cursor();
  const float content_width = window_width - 10;
  ui::Region content(region.ctx(), region.make_id("navigator window"),
                     {origin, {origin.x + content_width, region.max_rect().max.y}}, ui::Layout::top_down(),
                     region.enabled());
  content.set_item_spacing_y(4);
  const ui::Response title = content.allocate({content_width, title_bar_height}, ui::Sense::clicks());
  const ui::Painter painter = content.painter();
  ui::Color32 color = palette.text_secondary;
  if (title.hovered) {
    painter.rect_filled(title.rect, 8, palette.hover_bg);
    color = palette.text;
    content.ctx().set_cursor(ui::CursorIcon::PointingHand);
  }
  theme::paint_text_in_rect(painter, title.rect, title.rect.min.x + 10,
                            pick(english, "全片导航", "Navigator"), ui::proportional(13), color);
  const float cx = title.rect.max.x - 14;
  const float cy = title.rect.center().y;
  const float d = collapsed ? 2.0f : -2.0f;
  const std::array<ImVec2, 3> chevron = {{{cx - 3.5f, cy - d}, {cx, cy + d}, {cx + 3.5f, cy - d}}};
  painter.polyline(chevron, {1.4f, color});
  if (title.clicked()) {
    collapsed = !collapsed;
  }
  float trailing_space = 0;
  if (expanded) {
    overview_navigator(state, content, view, width, height, overview, overview_failed, english, palette);
    trailing_space = 2;
  }
  region.allocate_space({content_width, content.min_rect().max.y + trailing_space - origin.y});
}

}  // namespace corvane::app
