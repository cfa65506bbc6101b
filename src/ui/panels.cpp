// Panel rectangles and the ImGui windows that hold the panels.
#include "ui/panels.h"

#include <algorithm>
#include <string>

#include <imgui_internal.h>

#include "ui/context.h"

namespace corvane::ui {

namespace {

// Docks panels by cutting strips off one shared rectangle, the context's panel space, and shows
// each as an undecorated ImGui window. Every cut shrinks what later panels get, so call order
// decides the layout: a top panel made before a side panel spans the full width. The central panel
// belongs last, since it takes all that remains. A side panel's width and slide are kept in the
// context under an id hashed from its name.
constexpr float resize_grip_width = 6.0f;

void show_panel(Context& ctx, std::string_view name, Rect rect, const PanelFrame& frame, Body before,
                Body body) {
  ImGui::SetNextWindowPos(rect.min);
  // ImGui reads a zero size as a request to auto-fit that axis, hence the minimum of 1.
  ImGui::SetNextWindowSize(ImVec2(std::max(rect.width(), 1.0f), std::max(rect.height(), 1.0f)));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowMinSize, ImVec2(1, 1));
  ImGui::PushStyleColor(ImGuiCol_WindowBg, to_imgui_vec4(frame.fill));
  // A string_view need not end in a null character, which Begin requires.
  const std::string title(name);
  ImGui::Begin(title.c_str(), nullptr,
               ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                   ImGuiWindowFlags_NoBringToFrontOnFocus | ImGuiWindowFlags_NoScrollWithMouse |
                   ImGuiWindowFlags_NoNav | ImGuiWindowFlags_NoFocusOnAppearing);
  Region region(ctx, ImHashStr(title.c_str()), rect.shrink(frame.margins), Layout::top_down());
  // `before` runs ahead of the body in the same region; side panels use it for their resize grip.
  before(region);
  body(region);
  ImGui::End();
  ImGui::PopStyleColor();
  ImGui::PopStyleVar(4);
}

constexpr auto nothing = [](Region&) {};

}  // namespace

// Asking for more than is left yields only the remainder: 50 from a height of 30 returns 30 and
// leaves 0. The inner max keeps the clamp valid if the space is already inverted.
Rect take_top(Rect& space, float height) {
  const float h = std::clamp(height, 0.0f, std::max(space.height(), 0.0f));
  const Rect taken{space.min, {space.max.x, space.min.y + h}};
  space.min.y += h;
  return taken;
}

Rect take_bottom(Rect& space, float height) {
  const float h = std::clamp(height, 0.0f, std::max(space.height(), 0.0f));
  const Rect taken{{space.min.x, space.max.y - h}, space.max};
  space.max.y -= h;
  return taken;
}

Rect take_right(Rect& space, float width) {
  const float w = std::clamp(width, 0.0f, std::max(space.width(), 0.0f));
  const Rect taken{{space.max.x - w, space.min.y}, space.max};
  space.max.x -= w;
  return taken;
}

void top_panel(Context& ctx, std::string_view name, float height, const PanelFrame& frame, Body body) {
  show_panel(ctx, name, take_top(ctx.panel_space(), height), frame, nothing, body);
}

void bottom_panel(Context& ctx, std::string_view name, float height, const PanelFrame& frame, Body body) {
  show_panel(ctx, name, take_bottom(ctx.panel_space(), height), frame, nothing, body);
}

// Uses the same id and limits as side_panel, so it reports the fully open width even while the
// panel is hidden or sliding.
float side_panel_width(Context& ctx, std::string_view name, const SidePanelOptions& options) {
  const float width = ctx.temp<float>(ImHashStr(name.data(), name.size()), options.default_width);
  return std::clamp(width, options.min_width, std::max(options.min_width, options.max_width));
}

bool side_panel(Context& ctx, std::string_view name, bool shown, const SidePanelOptions& options, Body body) {
  const ImGuiID id = ImHashStr(name.data(), name.size());
  // Held by reference so that the drag handler below can store a new width.
  float& width = ctx.temp<float>(id, options.default_width);
  // The inner max keeps the bounds in order when max_width is below min_width; the minimum then
  // wins.
  width = std::clamp(width, options.min_width, std::max(options.min_width, options.max_width));
  const float t = ctx.animate_bool(id, shown);
  if (t <= 0.0f) {
    return false;
  }
  Rect& space = ctx.panel_space();
  // Saved before take_right moves this edge inwards, because dragging measures the width from it.
  const float right = space.max.x;
  // At width 300 and t = 0.5 only 150 points are taken, so neighbouring panels move along with the
  // slide.
  const Rect visible = take_right(space, width * t);
  // While it slides, the panel keeps its full width and the part beyond the window's edge is clipped away.
  const Rect rect{visible.min, {visible.min.x + width, visible.max.y}};
  const bool resizable = options.resizable && t >= 1.0f;
  show_panel(
      ctx, name, rect, options.frame,
      [&](Region& region) {
        if (!resizable) {
          return;
        }
        const Rect grip{rect.min, {rect.min.x + resize_grip_width, rect.max.y}};
        const Response r = region.interact(grip, ImHashStr("resize", 0, id), Sense::drags());
        if (r.hovered || r.dragged) {
          ctx.set_cursor(CursorIcon::ResizeHorizontal);
        }
        if (r.dragged && r.interact_pointer_pos) {
          // The rectangle is already laid out, so a new width shows from the next frame.
          width = std::clamp(right - r.interact_pointer_pos->x, options.min_width,
                             std::max(options.min_width, options.max_width));
        }
      },
      body);
  return true;
}

void central_panel(Context& ctx, const PanelFrame& frame, Body body) {
  Rect& space = ctx.panel_space();
  const Rect rect = space;
  // Collapsed to zero size after the copy above, so a panel made later in the frame finds no room.
  space = Rect{space.min, space.min};
  show_panel(ctx, "##central panel", rect, frame, nothing, body);
}

}  // namespace corvane::ui
