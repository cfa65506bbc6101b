// The painter: drawing on one ImGui draw list within a clip rectangle and at an opacity, with everything
// the widgets draw besides ImGui's own shapes: ellipses, dashed lines, blurred shadows, strokes inside a
// rectangle, one-line text from a layout, textured rectangles and GPU paint callbacks.
#pragma once

#include <span>

#include <imgui.h>

#include "ui/color.h"
#include "ui/geometry.h"
#include "ui/style.h"
#include "ui/text.h"

namespace corvane::ui {

class Context;

// Where a rectangle's outline lies relative to its edge.
enum class StrokeKind : std::uint8_t { Inside, Middle, Outside };

class Painter {
 public:
  Painter(Context& ctx, ImDrawList* draw_list, Rect clip, float opacity = 1.0f);

  Context& ctx() const { return *ctx_; }
  ImDrawList* draw_list() const { return draw_list_; }
  Rect clip() const { return clip_; }
  float opacity() const { return opacity_; }

  // A painter clipped to the intersection of this clip and `rect`.
  Painter with_clip(Rect rect) const;
  // A painter whose colours are further scaled by `opacity` (0 … 1).
  Painter with_opacity(float opacity) const;

  void line(ImVec2 a, ImVec2 b, Stroke stroke) const;
  // An open path: its ends are not joined.
  void polyline(std::span<const ImVec2> points, Stroke stroke) const;
  void closed_path(std::span<const ImVec2> points, Stroke stroke) const;
  void convex_fill(std::span<const ImVec2> points, Color32 fill) const;
  void circle_filled(ImVec2 center, float radius, Color32 fill) const;
  void circle_stroke(ImVec2 center, float radius, Stroke stroke) const;
  void ellipse_filled(ImVec2 center, ImVec2 radii, Color32 fill) const;
  void ellipse_stroke(ImVec2 center, ImVec2 radii, Stroke stroke) const;
  // An open cubic Bézier curve, stroked.
  void cubic(ImVec2 p0, ImVec2 p1, ImVec2 p2, ImVec2 p3, Stroke stroke) const;
  void rect_filled(Rect rect, float rounding, Color32 fill) const;
  void rect_stroke(Rect rect, float rounding, Stroke stroke, StrokeKind kind = StrokeKind::Middle) const;
  // Dashes of `dash` points separated by gaps of `gap`, starting with a dash at `a`.
  void dashed_line(ImVec2 a, ImVec2 b, Stroke stroke, float dash, float gap) const;
  // The shadow of a rounded rectangle: solid inside, fading to transparent over its blur width.
  void shadow(Rect rect, float rounding, const Shadow& shadow) const;
  // A laid-out text with its layout box's top-left corner at `pos`.
  void text(ImVec2 pos, const TextLayout& layout) const;
  void text(ImVec2 pos, const TextLayout& layout, Color32 color) const;
  void image(ImTextureID texture, Rect rect, ImVec2 uv0 = {0, 0}, ImVec2 uv1 = {1, 1}, Color32 tint = white,
             float rounding = 0) const;
  // A custom paint step run by the renderer at this point of the draw list, clipped to this painter's clip.
  void callback(ImDrawCallback callback, void* data) const;

 private:
  ImU32 color(Color32 c) const;
  // Runs `draw` with this painter's clip rectangle current on the draw list.
  template <typename Draw>
  void clipped(Draw&& draw) const;

  Context* ctx_;
  ImDrawList* draw_list_;
  Rect clip_;
  float opacity_;
};

// Points of a rounded rectangle's outline, clockwise from the top-left corner, `segments` per corner.
void rounded_rect_points(Rect rect, float rounding, int segments, ImVector<ImVec2>& out);

}  // namespace corvane::ui
