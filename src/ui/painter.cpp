// Painting on ImGui draw lists: clip and opacity handling, paths, ellipses, dashes, feathered shadows.
#include "ui/painter.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include <imgui_internal.h>

#include "ui/context.h"

namespace corvane::ui {

namespace {

// Segments of a full circle of radius r: fine enough that a chord strays less than a quarter point.
int circle_segments(float radius) {
  // A chord spanning angle 2π/n strays r(1 - cos(π/n)) from the circle; setting that to 0.25 and
  // solving for n gives this formula. Radius 50 gives acos(0.995) ≈ 0.100, so n = 32. The floor of
  // 0.5 on the radius avoids a division by zero.
  const int n = static_cast<int>(std::ceil(std::numbers::pi_v<float> /
                                           std::acos(1.0f - std::min(0.25f / std::max(radius, 0.5f), 1.0f))));
  // The lower bound keeps tiny circles round. The upper one limits vertices, so beyond a radius of
  // about 830 points the chords stray more than a quarter point.
  return std::clamp(n, 12, 128);
}

// The larger radius sets the point count, so the flatter axis gets at least the detail it needs.
// Points run clockwise on screen from the rightmost one, and the first is not repeated at the end:
// the outline has to be closed by whoever draws it.
void ellipse_points(ImVec2 center, ImVec2 radii, ImVector<ImVec2>& out) {
  const int n = circle_segments(std::max(radii.x, radii.y));
  out.resize(n);
  for (int i = 0; i < n; ++i) {
    const float a = 2.0f * std::numbers::pi_v<float> * static_cast<float>(i) / static_cast<float>(n);
    out[i] = ImVec2(center.x + radii.x * std::cos(a), center.y + radii.y * std::sin(a));
  }
}

}  // namespace

// Writes 4 * (segments + 1) points, replacing what `out` held. `segments` must be at least 1
// because it is a divisor, and the rectangle's sides must not be negative or the clamp's bounds
// would cross. With zero rounding each corner's points coincide, but the count stays the same.
void rounded_rect_points(Rect rect, float rounding, int segments, ImVector<ImVec2>& out) {
  out.resize(0);
  const float r = std::clamp(rounding, 0.0f, std::min(rect.width(), rect.height()) * 0.5f);
  // Corner centres with the start angle of each quarter arc, clockwise in screen space (y down).
  const ImVec2 centres[4] = {{rect.min.x + r, rect.min.y + r},
                             {rect.max.x - r, rect.min.y + r},
                             {rect.max.x - r, rect.max.y - r},
                             {rect.min.x + r, rect.max.y - r}};
  // With y downwards, π points left, 1.5π up, 0 right and 0.5π down, so the top-left arc runs from
  // the left edge to the top edge.
  const float starts[4] = {std::numbers::pi_v<float>, 1.5f * std::numbers::pi_v<float>, 0.0f,
                           0.5f * std::numbers::pi_v<float>};
  for (int corner = 0; corner < 4; ++corner) {
    // The inclusive bound emits both ends of each arc; the straight sides are the joins between
    // one arc's last point and the next one's first.
    for (int i = 0; i <= segments; ++i) {
      const float a = starts[corner] +
                      0.5f * std::numbers::pi_v<float> * static_cast<float>(i) / static_cast<float>(segments);
      out.push_back(ImVec2(centres[corner].x + r * std::cos(a), centres[corner].y + r * std::sin(a)));
    }
  }
}

Painter::Painter(Context& ctx, ImDrawList* draw_list, Rect clip, float opacity)
    : ctx_(&ctx), draw_list_(draw_list), clip_(clip), opacity_(std::clamp(opacity, 0.0f, 1.0f)) {}

// The clip can only narrow: a `rect` reaching outside the current clip gains nothing, and one
// wholly outside it leaves a painter that draws nothing.
Painter Painter::with_clip(Rect rect) const {
  Painter p = *this;
  p.clip_ = clip_.intersect(rect);
  return p;
}

Painter Painter::with_opacity(float opacity) const {
  Painter p = *this;
  // Opacities multiply, so 0.5 within 0.5 gives 0.25. NaN is turned into 0 first because
  // std::clamp would let it through.
  p.opacity_ = std::clamp(opacity_ * (std::isnan(opacity) ? 0.0f : opacity), 0.0f, 1.0f);
  return p;
}

ImU32 Painter::color(Color32 c) const {
  return to_imgui(opacity_ >= 1.0f ? c : faded(c, opacity_));
}

// The drawing methods all end up here, so an empty clip or zero opacity skips the draw list
// entirely, including a callback passed to callback().
template <typename Draw>
void Painter::clipped(Draw&& draw) const {
  if (!clip_.positive() || opacity_ <= 0.0f) {
    return;
  }
  // The false makes this rectangle replace the draw list's current clip instead of intersecting
  // with it, so clip_ alone bounds the drawing. The pop below must match it, so `draw` has to
  // leave the clip stack as it found it.
  draw_list_->PushClipRect(clip_.min, clip_.max, false);
  draw();
  draw_list_->PopClipRect();
}

void Painter::line(ImVec2 a, ImVec2 b, Stroke stroke) const {
  clipped([&] { draw_list_->AddLine(a, b, color(stroke.color), stroke.width); });
}

void Painter::polyline(std::span<const ImVec2> points, Stroke stroke) const {
  clipped([&] {
    draw_list_->AddPolyline(points.data(), static_cast<int>(points.size()), color(stroke.color),
                            ImDrawFlags_None, stroke.width);
  });
}

void Painter::closed_path(std::span<const ImVec2> points, Stroke stroke) const {
  clipped([&] {
    draw_list_->AddPolyline(points.data(), static_cast<int>(points.size()), color(stroke.color),
                            ImDrawFlags_Closed, stroke.width);
  });
}

// The points must form a convex outline; ImGui fills it without checking. Its anti-aliased edge
// expects clockwise order on screen, which ellipse_points produces.
void Painter::convex_fill(std::span<const ImVec2> points, Color32 fill) const {
  clipped(
      [&] { draw_list_->AddConvexPolyFilled(points.data(), static_cast<int>(points.size()), color(fill)); });
}

void Painter::circle_filled(ImVec2 center, float radius, Color32 fill) const {
  clipped([&] { draw_list_->AddCircleFilled(center, radius, color(fill), circle_segments(radius)); });
}

void Painter::circle_stroke(ImVec2 center, float radius, Stroke stroke) const {
  clipped([&] {
    draw_list_->AddCircle(center, radius, color(stroke.color), circle_segments(radius), stroke.width);
  });
}

void Painter::ellipse_filled(ImVec2 center, ImVec2 radii, Color32 fill) const {
  ImVector<ImVec2> points;
  ellipse_points(center, radii, points);
  convex_fill({points.Data, static_cast<std::size_t>(points.Size)}, fill);
}

void Painter::ellipse_stroke(ImVec2 center, ImVec2 radii, Stroke stroke) const {
  ImVector<ImVec2> points;
  ellipse_points(center, radii, points);
  closed_path({points.Data, static_cast<std::size_t>(points.Size)}, stroke);
}

void Painter::cubic(ImVec2 p0, ImVec2 p1, ImVec2 p2, ImVec2 p3, Stroke stroke) const {
  // A segment count of 0 lets ImGui subdivide the curve by its own tolerance.
  clipped([&] { draw_list_->AddBezierCubic(p0, p1, p2, p3, color(stroke.color), stroke.width, 0); });
}

void Painter::rect_filled(Rect rect, float rounding, Color32 fill) const {
  clipped([&] { draw_list_->AddRectFilled(rect.min, rect.max, color(fill), rounding); });
}

void Painter::rect_stroke(Rect rect, float rounding, Stroke stroke, StrokeKind kind) const {
  // Moving the outline by half the stroke width puts the whole stroke on one side of the edge:
  // Inside with width 2 moves each side in by 1 point.
  const float offset = kind == StrokeKind::Inside    ? -stroke.width * 0.5f
                       : kind == StrokeKind::Outside ? stroke.width * 0.5f
                                                     : 0.0f;
  const Rect r = rect.expand(offset);
  // The radius follows the offset so the corners stay concentric: rounding 6 becomes 5 for that
  // Inside stroke. An Outside stroke on a sharp corner gets a small radius of its own.
  const float rr = std::max(rounding + offset, 0.0f);
  clipped(
      [&] { draw_list_->AddRect(r.min, r.max, color(stroke.color), rr, ImDrawFlags_None, stroke.width); });
}

void Painter::dashed_line(ImVec2 a, ImVec2 b, Stroke stroke, float dash, float gap) const {
  const ImVec2 d = b - a;
  const float length = std::sqrt(d.x * d.x + d.y * d.y);
  // Written as negations so that NaN is rejected too. A positive dash guarantees that the loop
  // below advances, while a gap of 0 is allowed and gives a continuous line.
  if (!(length > 0) || !(dash > 0) || !(gap >= 0)) {
    return;
  }
  const ImVec2 unit = d * (1.0f / length);
  clipped([&] {
    for (float s = 0; s < length; s += dash + gap) {
      // The last dash is cut at `b`: length 9 with dash 4 and gap 2 draws 0 to 4 and 6 to 9.
      const float e = std::min(s + dash, length);
      draw_list_->AddLine(a + unit * s, a + unit * e, color(stroke.color), stroke.width);
    }
  });
}

void Painter::shadow(Rect rect, float rounding, const Shadow& shadow) const {
  const Rect shape = rect.translate(shadow.offset).expand(shadow.spread);
  const float half = std::max(shadow.blur, 0.0f) * 0.5f;
  // The blur straddles the shape's edge: blur 8 is solid up to 4 points inside it and gone 4
  // points outside. Limiting the shrink to half the shorter side makes a wide blur collapse the
  // inner outline to a line instead of turning it inside out.
  const Rect inner = shape.shrink(std::min(half, std::min(shape.width(), shape.height()) * 0.5f));
  const Rect outer = shape.expand(half);
  if (!outer.positive()) {
    return;
  }
  // Inner and outer outlines with the same number of points, so point i of one faces point i of the other.
  constexpr int segments = 8;
  ImVector<ImVec2> in;
  ImVector<ImVec2> out;
  rounded_rect_points(inner, std::max(rounding - half, 0.0f), segments, in);
  rounded_rect_points(outer, rounding + half, segments, out);
  const ImU32 solid = color(shadow.color);
  // Only alpha is cleared; keeping the colour channels stops the interpolated fade from drifting
  // towards black.
  const ImU32 clear = solid & ~IM_COL32_A_MASK;
  clipped([&] {
    const int n = in.Size;
    // The font atlas's white pixel leaves the vertex colours unchanged by the texture.
    const ImVec2 uv = draw_list_->_Data->TexUvWhitePixel;
    // The counts must match the writes below exactly. With 8 segments n is 36: 34 fan triangles
    // and 36 quads take 102 + 216 = 318 indices over 72 vertices.
    draw_list_->PrimReserve((n - 2) * 3 + n * 6, n * 2);
    // Read after PrimReserve, which may begin a new vertex offset and restart the index count.
    const auto base = static_cast<ImDrawIdx>(draw_list_->_VtxCurrentIdx);
    for (int i = 0; i < n; ++i) {
      draw_list_->PrimWriteVtx(in[i], uv, solid);
    }
    for (int i = 0; i < n; ++i) {
      draw_list_->PrimWriteVtx(out[i], uv, clear);
    }
    // A fan from the first inner vertex fills the solid middle, which works because that outline
    // is convex.
    for (int i = 2; i < n; ++i) {
      draw_list_->PrimWriteIdx(base);
      draw_list_->PrimWriteIdx(static_cast<ImDrawIdx>(base + i - 1));
      draw_list_->PrimWriteIdx(static_cast<ImDrawIdx>(base + i));
    }
    // Each quad joins inner edge i–j to the outer edge facing it, whose vertices sit n places
    // later. The modulo closes the ring from the last point to the first.
    for (int i = 0; i < n; ++i) {
      const int j = (i + 1) % n;
      const auto a = static_cast<ImDrawIdx>(base + i);
      const auto b = static_cast<ImDrawIdx>(base + j);
      const auto c = static_cast<ImDrawIdx>(base + n + j);
      const auto d = static_cast<ImDrawIdx>(base + n + i);
      draw_list_->PrimWriteIdx(a);
      draw_list_->PrimWriteIdx(b);
      draw_list_->PrimWriteIdx(c);
      draw_list_->PrimWriteIdx(a);
      draw_list_->PrimWriteIdx(c);
      draw_list_->PrimWriteIdx(d);
    }
  });
}

void Painter::text(ImVec2 pos, const TextLayout& layout) const {
  text(pos, layout, layout.color);
}

void Painter::text(ImVec2 pos, const TextLayout& layout, Color32 c) const {
  // The font found may be baked at a neighbouring size; the text is still drawn at the layout's
  // own size.
  ImFont* font = ctx_->fonts().font(layout.font);
  if (font == nullptr || layout.text.empty()) {
    return;
  }
  clipped([&] {
    const ImVec4 clip_rect(clip_.min.x, clip_.min.y, clip_.max.x, clip_.max.y);
    draw_list_->AddText(font, layout.font.size, pos, color(c), layout.text.data(),
                        layout.text.data() + layout.text.size(), layout.wrap_width, &clip_rect);
  });
}

void Painter::image(ImTextureID texture, Rect rect, ImVec2 uv0, ImVec2 uv1, Color32 tint,
                    float rounding) const {
  clipped([&] {
    if (rounding > 0) {
      draw_list_->AddImageRounded(texture, rect.min, rect.max, uv0, uv1, color(tint), rounding);
    } else {
      draw_list_->AddImage(texture, rect.min, rect.max, uv0, uv1, color(tint));
    }
  });
}

// The renderer runs the callback when it processes the draw data, not during this call, so `data`
// must stay valid until then.
void Painter::callback(ImDrawCallback callback, void* data) const {
  clipped([&] { draw_list_->AddCallback(callback, data); });
}

}  // namespace corvane::ui
