// The toast: its lifetime, fade and drop, and the floating frame that shows a message beside the
// information icon.
#include "render/toast.h"

#include <algorithm>

#include "theme/icons.h"
#include "ui/area.h"
#include "ui/region.h"
#include "ui/text.h"

namespace corvane::render {

bool toast_alive(float age) {
  // Written so that an age that is not a number counts as expired.
  return age <= kToastLifetime;
}

float toast_opacity(float age) {
  const float fade_in = std::clamp(age / 0.15f, 0.0f, 1.0f);
  const float fade_out = std::clamp(1.0f - 2.0f * std::max(age - 3.7f, 0.0f), 0.0f, 1.0f);
  return fade_in * fade_out;
}

float toast_drop(float opacity) {
  return (1.0f - opacity) * 6.0f;
}

bool show_toast(ui::Context& ctx, const theme::ThemePalette& palette, float anchor_x, float anchor_y,
                float max_width, std::string_view message, float age, ui::Color32 icon_color) {
  if (!toast_alive(age)) {
    return false;
  }
  ctx.request_repaint(0.05);
  const float opacity = toast_opacity(age);
  const ui::Frame frame{
      .inner_margin = ui::Margins::symmetric(14, 9),
      .rounding = 12,
      .fill = palette.surface,
      .stroke = {1, theme::card_outline(palette)},
      .shadow = {{0, 2}, 14, 0, palette.shadow},
  };
  const ui::AreaOptions options{
      .position = {anchor_x, anchor_y + toast_drop(opacity)},
      .pivot = {0.5f, 1.0f},
      .interactable = false,
      .opacity = opacity,
      .max_width = max_width,
      .order = ui::AreaOrder::Foreground,
  };
  ui::show_area(ctx, "##corvane toast", options, &frame, [&](ui::Region& area) {
    // One row, items centred vertically: the icon cell, then the message wrapped at the width left.
    const float gap = area.item_spacing().x;
    const ui::TextLayout text = ui::layout_text(ctx, message, ui::proportional(13), palette.text,
                                                std::max(max_width - 18 - gap, 1.0f));
    const ui::Rect row = area.allocate_space({18 + gap + text.width(), std::max(18.0f, text.height())});
    theme::paint_icon(area.painter(), row.min.x + 9, row.center().y, theme::Icon::Info, icon_color);
    area.painter().text({row.min.x + 18 + gap, row.center().y - text.height() / 2}, text);
  });
  return true;
}

}  // namespace corvane::render
