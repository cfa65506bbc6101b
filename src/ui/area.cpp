// Floating areas, frames, popups, scroll areas, collapsing headers, combo boxes and the spinner.
#include "ui/area.h"

#include <cmath>
#include <numbers>
#include <string>

#include <fmt/format.h>
#include <imgui_internal.h>

#include "ui/context.h"
#include "ui/text.h"

namespace corvane::ui {

namespace {

// Widgets that need an ImGui window of their own or memory between frames. show_area is the base:
// it opens an undecorated window, paints the frame, runs the body in a Region and tells ImGui how
// large the content came out. popup_below puts such an area under a widget while Context holds its
// id as the open popup, and combo_box nests scroll_area inside popup_below. A size is known only
// after a body has run, so popups and scroll areas keep it in Context::temp and use it a frame
// later.
Rect viewport_rect() {
  const ImGuiViewport* viewport = ImGui::GetMainViewport();
  return Rect::from_min_size(viewport->Pos, viewport->Size);
}

// What the last drawn frame of a popup measured, stored under the popup's id. `rect` may be used
// only while `shown` is true, which popup_below sets after a complete frame and clears whenever it
// finds the popup closed.
struct PopupMemory {
  Rect rect;
  float content_width = 0;
  bool shown = false;
};

// The order of the tests is the priority: disabled beats open, open beats pressed, and pressed
// beats hovered.
const WidgetVisuals& visuals_for(const Style& style, const Response& r, bool open) {
  if (!r.enabled) {
    return style.noninteractive;
  }
  if (open) {
    return style.open;
  }
  if (r.pressed) {
    return style.active;
  }
  return r.hovered ? style.hovered : style.inactive;
}

}  // namespace

Frame Frame::popup(const Style& style) {
  return {style.menu_margin, style.menu_rounding, style.window_fill, style.window_stroke, style.popup_shadow};
}

Frame Frame::window(const Style& style) {
  return {Margins::same(6), style.window_rounding, style.window_fill, style.window_stroke,
          style.window_shadow};
}

// Back to front: the fill covers the part of the shadow under the rectangle, and the outline lies
// over the fill's edge.
void Frame::paint(const Painter& painter, Rect rect) const {
  if (shadow.color.a != 0) {
    painter.shadow(rect, rounding, shadow);
  }
  if (fill.a != 0) {
    painter.rect_filled(rect, rounding, fill);
  }
  if (stroke.width > 0 && stroke.color.a != 0) {
    painter.rect_stroke(rect, rounding, stroke, StrokeKind::Inside);
  }
}

Rect show_area(Context& ctx, std::string_view name, const AreaOptions& options, const Frame* frame,
               Body body) {
  ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                           ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_AlwaysAutoResize |
                           ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoFocusOnAppearing |
                           ImGuiWindowFlags_NoNav;
  if (!options.interactable) {
    flags |= ImGuiWindowFlags_NoInputs;
  }
  const Margins m = frame != nullptr ? frame->inner_margin : Margins{};
  const float opacity = std::clamp(std::isnan(options.opacity) ? 0.0f : options.opacity, 0.0f, 1.0f);
  ImGui::SetNextWindowPos(options.position, ImGuiCond_Always, options.pivot);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowMinSize, ImVec2(1, 1));
  ImGui::PushStyleVar(ImGuiStyleVar_Alpha, opacity);
  const std::string title(name);
  ImGui::Begin(title.c_str(), nullptr, flags);
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  if (options.order != AreaOrder::Middle) {
    ImGui::BringWindowToDisplayFront(window);
  }
  const Rect outer = Rect::from_min_size(window->Pos, window->Size);
  if (frame != nullptr) {
    // The shadow reaches past the window, so the frame is painted with the whole screen as its clip.
    frame->paint(Painter(ctx, window->DrawList, viewport_rect().expand(64), opacity), outer);
  }
  const ImVec2 min = window->Pos + ImVec2(m.left, m.top);
  const float max_width = std::max(options.max_width, options.min_width);
  Region region(ctx, ImHashStr(title.c_str()), Rect{min, min + ImVec2(max_width, 1e6f)}, Layout::top_down());
  region.set_opacity(opacity);
  body(region);
  const Rect used = region.min_rect();
  const float width = std::max(used.max.x - min.x, options.min_width);
  const float height = std::max(used.max.y - min.y, 0.0f);
  window->DC.CursorMaxPos = ImVec2(min.x + width + m.right, min.y + height + m.bottom);
  // The window takes the size of this content only in the next frame, and a hidden one shows only then.
  const ImVec2 content =
      ImFloor(ImMax(window->DC.CursorMaxPos, window->DC.IdealMaxPos) - window->DC.CursorStartPos);
  if (content.x != window->ContentSizeIdeal.x || content.y != window->ContentSizeIdeal.y ||
      window->HiddenFramesCannotSkipItems > 0 || window->HiddenFramesCanSkipItems > 0) {
    ctx.note_unsettled();
  }
  ImGui::End();
  ImGui::PopStyleVar(4);
  return outer;
}

ImGuiID attached_popup_id(ImGuiID widget_id) {
  return ImHashStr("popup", 0, widget_id);
}

bool popup_below(Region& region, const Response& anchor, ImGuiID popup_id, const PopupOptions& options,
                 Body body) {
  Context& ctx = region.ctx();
  if (anchor.clicked()) {
    ctx.toggle_popup(popup_id);
  }
  PopupMemory& memory = ctx.temp<PopupMemory>(popup_id);
  if (!ctx.is_popup_open(popup_id)) {
    memory.shown = false;
    return false;
  }
  ctx.note_popup_drawn();
  const ImGuiIO& io = ImGui::GetIO();
  const bool pressed_outside = memory.shown &&
                               (io.MouseClicked[0] || io.MouseClicked[1] || io.MouseClicked[2]) &&
                               !memory.rect.contains(io.MousePos) && !anchor.rect.contains(io.MousePos);
  if (ctx.input().pressed(Key::Escape) || pressed_outside) {
    ctx.close_popup();
    memory.shown = false;
    return false;
  }

  const Rect screen = viewport_rect();
  constexpr float gap = 4.0f;
  ImVec2 position(anchor.rect.min.x, anchor.rect.max.y + gap);
  if (memory.shown) {
    const ImVec2 size = memory.rect.size();
    if (position.y + size.y > screen.max.y) {
      // above the anchor when there is room, else as low as the window lets it be
      position.y = anchor.rect.min.y - gap - size.y >= screen.min.y
                       ? anchor.rect.min.y - gap - size.y
                       : std::max(screen.max.y - size.y, screen.min.y);
    }
    position.x = std::max(std::min(position.x, screen.max.x - size.x), screen.min.x);
  }
  AreaOptions area;
  area.position = position;
  area.min_width = options.min_width;
  area.max_width = std::max(options.min_width, memory.content_width);
  const Frame frame = Frame::popup(ctx.style());
  float content_width = 0;
  const Rect rect = show_area(ctx, fmt::format("##popup {:08x}", popup_id), area, &frame, [&](Region& inner) {
    body(inner);
    content_width = inner.min_rect().max.x - inner.max_rect().min.x;
  });
  if (!ctx.is_popup_open(popup_id)) {
    memory.shown = false;
    return false;
  }
  if (!memory.shown || !(rect.size() == memory.rect.size())) {
    // placed by a size it did not have: the next frame places it by this one
    ctx.note_unsettled();
  }
  memory.rect = rect;
  memory.content_width = content_width;
  memory.shown = true;
  if (options.close_on_click_inside && io.MouseReleased[0] && rect.contains(io.MousePos) &&
      !ImGui::IsMouseDragPastThreshold(0)) {
    ctx.close_popup();
  }
  return true;
}

void scroll_area(Region& region, ImGuiID id, std::optional<float> max_height, Body body) {
  Context& ctx = region.ctx();
  float& content_height = ctx.temp<float>(id);
  ImVec2 size(region.available_width(), region.available_height());
  if (max_height) {
    // With a maximum of 200, the first frame takes 200; content measured at 90 shrinks the next
    // frame to 90, while content of 500 stays at 200 and scrolls.
    size.y = content_height > 0 ? std::min(*max_height, content_height) : *max_height;
  }
  // BeginChild reads zero or negative sizes as "fill the rest", so they must not reach it; the
  // negated form also catches NaN.
  if (!(size.x > 0) || !(size.y > 0)) {
    return;
  }
  const Rect rect = region.next_rect(size);
  ImGui::SetCursorScreenPos(rect.min);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::BeginChild(id, size, false, ImGuiWindowFlags_NoBackground);
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  // This start moves up as the child scrolls, which shifts the content and keeps the height
  // measured from it independent of the scroll position.
  const ImVec2 start = window->DC.CursorStartPos;
  Region inner(ctx, id, Rect{start, {window->WorkRect.Max.x, start.y + std::max(size.y, 1.0f)}},
               Layout::top_down(), region.enabled());
  inner.set_opacity(region.opacity());
  body(inner);
  content_height = inner.min_rect().max.y - start.y;
  ImGui::EndChild();
  ImGui::PopStyleVar();
  // The parent gives up the visible size, not the content's, so overflowing content does not push
  // later widgets down.
  region.allocate_space(size);
}

Response collapsing_header(Region& region, ImGuiID id, std::string_view title, FontId font, Color32 color,
                           bool default_open, Body body) {
  Context& ctx = region.ctx();
  const Style& style = region.style();
  // `default_open` counts only while the id has no entry.
  bool& open = ctx.temp<bool>(id, default_open);
  const TextLayout text = layout_text(ctx, title, font, color);
  const float height = std::max(style.interact_size.y * 0.75f, text.height());
  Response r = region.allocate({std::max(region.available_width(), 1.0f), height}, Sense::clicks(), id);
  if (r.clicked()) {
    open = !open;
  }
  if (r.visible) {
    const Painter painter = region.painter();
    // Passed as not open, so an expanded section keeps the ordinary hover look.
    const WidgetVisuals& v = visuals_for(style, r, false);
    if (r.hovered && style.collapsing_header_frame) {
      painter.rect_filled(r.rect, v.rounding, v.bg_fill);
    }
    // A small triangle: pointing right when closed, down when open.
    const ImVec2 c(r.rect.min.x + 6, r.rect.center().y);
    const ImVec2 points_closed[3] = {{c.x - 2.5f, c.y - 4}, {c.x + 2.5f, c.y}, {c.x - 2.5f, c.y + 4}};
    const ImVec2 points_open[3] = {{c.x - 4, c.y - 2.5f}, {c.x + 4, c.y - 2.5f}, {c.x, c.y + 2.5f}};
    painter.convex_fill(open ? points_open : points_closed,
                        r.hovered ? style.hovered.fg_stroke.color : color);
    painter.text({r.rect.min.x + 16, std::round(r.rect.center().y - text.height() * 0.5f)}, text);
    if (r.hovered) {
      ctx.set_cursor(CursorIcon::PointingHand);
    }
  }
  // Outside the visibility test: a header scrolled out of view must still lay out its body, or the
  // content height would jump.
  if (open) {
    region.indent(body);
  }
  return r;
}

Response combo_box(Region& region, ImGuiID id, float width, std::string_view selected_text, Body body) {
  Context& ctx = region.ctx();
  const Style& style = region.style();
  const ImGuiID popup_id = attached_popup_id(id);
  Response r = region.allocate({width, style.interact_size.y}, Sense::clicks(), id);
  const bool open = ctx.is_popup_open(popup_id);
  if (r.visible) {
    const Painter painter = region.painter();
    const WidgetVisuals& v = visuals_for(style, r, open);
    painter.rect_filled(r.rect, v.rounding, v.weak_bg_fill);
    painter.rect_stroke(r.rect, v.rounding, v.bg_stroke, StrokeKind::Inside);
    const FontId font = style.font(TextStyle::Body);
    const Color32 fg = style.override_text_color ? style.text_color : v.fg_stroke.color;
    constexpr float icon_width = 14.0f;
    const float room = r.rect.width() - style.button_padding.x * 2 - icon_width;
    const TextLayout text = layout_text(ctx, shorten_end(ctx, selected_text, font, room), font, fg);
    painter.text(
        {r.rect.min.x + style.button_padding.x, std::round(r.rect.center().y - text.height() * 0.5f)}, text);
    const ImVec2 c(r.rect.max.x - style.button_padding.x - 4, r.rect.center().y);
    const ImVec2 triangle[3] = {{c.x - 4, c.y - 2}, {c.x + 4, c.y - 2}, {c.x, c.y + 2.5f}};
    painter.convex_fill(triangle, v.fg_stroke.color);
    if (r.hovered && r.enabled) {
      ctx.set_cursor(CursorIcon::PointingHand);
    }
  }
  PopupOptions options;
  options.min_width = width;
  options.close_on_click_inside = true;
  popup_below(region, r, popup_id, options,
              [&](Region& popup) { scroll_area(popup, ImHashStr("list", 0, id), style.combo_height, body); });
  return r;
}

Response spinner(Region& region, float size, Color32 color) {
  Context& ctx = region.ctx();
  Response r = region.allocate({size, size}, Sense::hover());
  if (r.visible) {
    const float radius = size * 0.5f - 1.0f;
    // One turn per second. The remainder is taken in double, since a float would lose the fraction
    // as time grows; 12.25 s gives a quarter turn.
    const float start = static_cast<float>(std::fmod(ctx.time(), 1.0)) * 2.0f * std::numbers::pi_v<float>;
    constexpr int segments = 24;
    ImVec2 points[segments + 1];
    for (int i = 0; i <= segments; ++i) {
      const float a = start + 1.5f * std::numbers::pi_v<float> * static_cast<float>(i) / segments;
      points[i] = r.rect.center() + ImVec2(std::cos(a), std::sin(a)) * radius;
    }
    region.painter().polyline(points, {1.5f, color});
    // Requested only while visible, so a spinner out of view does not keep the window drawing.
    ctx.request_repaint();
  }
  return r;
}

}  // namespace corvane::ui
