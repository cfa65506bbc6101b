// The icon drawings, each relative to its centre, shapes in painting order.
#include "theme/icons.h"

#include <array>
#include <cmath>
#include <numbers>

namespace corvane::theme {

namespace {

using ui::Rect;

// Forwards the shapes to the toolkit's painter.
class PainterShapes final : public IconShapes {
 public:
  // Keeps a reference, so the painter must outlive this object; `paint_icon` uses both within one
  // call.
  explicit PainterShapes(const ui::Painter& painter) : painter_(painter) {}
  void line(ImVec2 a, ImVec2 b, ui::Stroke stroke) override { painter_.line(a, b, stroke); }
  void polyline(std::span<const ImVec2> points, ui::Stroke stroke) override {
    painter_.polyline(points, stroke);
  }
  void circle_stroke(ImVec2 center, float radius, ui::Stroke stroke) override {
    painter_.circle_stroke(center, radius, stroke);
  }
  void circle_filled(ImVec2 center, float radius, ui::Color32 fill) override {
    painter_.circle_filled(center, radius, fill);
  }
  void ellipse_stroke(ImVec2 center, ImVec2 radii, ui::Stroke stroke) override {
    painter_.ellipse_stroke(center, radii, stroke);
  }
  void cubic(ImVec2 p0, ImVec2 p1, ImVec2 p2, ImVec2 p3, ui::Stroke stroke) override {
    painter_.cubic(p0, p1, p2, p3, stroke);
  }
  void rect_stroke(Rect rect, float rounding, ui::Stroke stroke) override {
    // Middle puts half the stroke on either side of the edge, as `IconShapes` requires of strokes.
    painter_.rect_stroke(rect, rounding, stroke, ui::StrokeKind::Middle);
  }
  void rect_filled(Rect rect, float rounding, ui::Color32 fill) override {
    painter_.rect_filled(rect, rounding, fill);
  }
  void convex_fill(std::span<const ImVec2> points, ui::Color32 fill) override {
    painter_.convex_fill(points, fill);
  }

 private:
  const ui::Painter& painter_;
};

// Shapes placed relative to the icon's centre, all in one colour.
class Pen {
 public:
  // Stroke and fill share the colour, so an icon that mixes lines and dots stays uniform. The
  // shapes object is held by reference and must outlive the pen.
  Pen(IconShapes& shapes, float cx, float cy, ui::Color32 color)
      : shapes_(shapes), c_(cx, cy), stroke_{icon_stroke_width, color}, fill_(color) {}

  // Turns an offset from the centre into a surface position, with y growing downwards: around
  // (100, 50), the offset (-1.5, -3.5) becomes (98.5, 46.5).
  ImVec2 at(float a, float b) const { return {c_.x + a, c_.y + b}; }
  Rect box(float x0, float y0, float x1, float y1) const { return {at(x0, y0), at(x1, y1)}; }
  // The point count is deduced from the braced list at the call, so the points fit in a fixed
  // array without allocation.
  template <std::size_t N>
  std::array<ImVec2, N> place(const float (&xy)[N][2]) const {
    std::array<ImVec2, N> points;
    for (std::size_t i = 0; i < N; ++i) {
      points[i] = at(xy[i][0], xy[i][1]);
    }
    return points;
  }

  void line(float x0, float y0, float x1, float y1) { shapes_.line(at(x0, y0), at(x1, y1), stroke_); }
  template <std::size_t N>
  void polyline(const float (&xy)[N][2]) {
    // The named array keeps the points alive while the shape interface reads them through a span.
    const std::array<ImVec2, N> points = place(xy);
    shapes_.polyline(points, stroke_);
  }
  // The points must form a convex outline; the icons here pass triangles.
  template <std::size_t N>
  void fill(const float (&xy)[N][2]) {
    const std::array<ImVec2, N> points = place(xy);
    shapes_.convex_fill(points, fill_);
  }
  void circle(float radius) { shapes_.circle_stroke(c_, radius, stroke_); }
  void dot(float a, float b, float radius) { shapes_.circle_filled(at(a, b), radius, fill_); }
  void ellipse(float rx, float ry) { shapes_.ellipse_stroke(c_, {rx, ry}, stroke_); }
  void cubic(float x0, float y0, float x1, float y1, float x2, float y2, float x3, float y3) {
    shapes_.cubic(at(x0, y0), at(x1, y1), at(x2, y2), at(x3, y3), stroke_);
  }
  void frame(float x0, float y0, float x1, float y1, float r) {
    shapes_.rect_stroke(box(x0, y0, x1, y1), r, stroke_);
  }
  void bar(float x0, float y0, float x1, float y1, float r) {
    shapes_.rect_filled(box(x0, y0, x1, y1), r, fill_);
  }

 private:
  IconShapes& shapes_;
  ImVec2 c_;
  ui::Stroke stroke_;
  ui::Color32 fill_;
};

}  // namespace

// The offsets are fixed, so an icon does not scale with the widget around it. There is no default
// case, which is why an undefined code falls out of the switch without drawing.
void paint_icon(IconShapes& shapes, float cx, float cy, Icon icon, ui::Color32 color) {
  Pen p(shapes, cx, cy, color);
  switch (icon) {
    case Icon::ChevronRight:
    case Icon::ChevronRightAlt:
      p.polyline({{-1.5f, -3.5f}, {2, 0}, {-1.5f, 3.5f}});
      break;
    case Icon::ChevronDown:
      p.polyline({{-3.5f, -1.5f}, {0, 2}, {3.5f, -1.5f}});
      break;
    case Icon::Close:
      p.line(-4.5f, -4.5f, 4.5f, 4.5f);
      p.line(4.5f, -4.5f, -4.5f, 4.5f);
      break;
    case Icon::SidePanel:
      p.frame(-7.5f, -6, 7.5f, 6, 3);
      p.line(2, -6, 2, 6);
      break;
    case Icon::Info:
      p.circle(6);
      p.line(0, -0.5f, 0, 3.5f);
      p.dot(0, -3, 0.9f);
      break;
    case Icon::Language:
      p.circle(7);
      // The ellipse is as tall as the circle and touches it at top and bottom, which makes the
      // meridians of a globe; the line after it is the equator.
      p.ellipse(3.3f, 7);
      p.line(-7, 0, 7, 0);
      break;
    case Icon::Sun:
      p.circle(3.6f);
      // Eight rays, 45 degrees apart, run from radius 5.6 to 8, clear of the disc's outline at
      // 3.6. For k = 1 the ray goes from about (3.96, 3.96) to (5.66, 5.66).
      for (int k = 0; k < 8; ++k) {
        const float theta = static_cast<float>(k) * std::numbers::pi_v<float> / 4.0f;
        const float dx = std::cos(theta);
        const float dy = std::sin(theta);
        p.line(5.6f * dx, 5.6f * dy, 8 * dx, 8 * dy);
      }
      break;
    case Icon::Moon:
      // Both curves start at (-1.5, -7) and end at (6.8, 2), which closes the crescent; moving an
      // end in one of them alone would open it.
      p.cubic(-1.5f, -7, -13, -2, -1, 16, 6.8f, 2);
      p.cubic(-1.5f, -7, -4, -1, 1.5f, 4, 6.8f, 2);
      break;
    case Icon::File:
      // One path draws the sheet and its folded corner: the sixth point returns to the start, and
      // the last two add the fold.
      p.polyline(
          {{1.5f, -6}, {-4.5f, -6}, {-4.5f, 6}, {4.5f, 6}, {4.5f, -3}, {1.5f, -6}, {1.5f, -3}, {4.5f, -3}});
      break;
    case Icon::Folder:
      // The first point is repeated at the end because a polyline does not join its ends.
      p.polyline({{-6.5f, 5.5f},
                  {-6.5f, -5.5f},
                  {-2, -5.5f},
                  {-0.5f, -3.5f},
                  {6.5f, -3.5f},
                  {6.5f, 5.5f},
                  {-6.5f, 5.5f}});
      break;
    case Icon::Recent:
      p.circle(6.5f);
      // The middle point is the centre, so both clock hands meet there.
      p.polyline({{0, -3.5f}, {0, 0}, {2.8f, 1.8f}});
      break;
    case Icon::Image:
      p.frame(-7.5f, -6, 7.5f, 6, 2);
      p.polyline({{-6, 4}, {-2, 0}, {1, 3}, {3, 1}, {6, 4}});
      p.dot(3, -2.5f, 1.3f);
      break;
    case Icon::Grid:
      p.frame(-6.5f, -6.5f, 6.5f, 6.5f, 2);
      // Lines at 2.2 on either side of the centre split the 13-point frame into nearly equal cells
      // of 4.3, 4.4 and 4.3.
      p.line(-2.2f, -6.5f, -2.2f, 6.5f);
      p.line(-6.5f, -2.2f, 6.5f, -2.2f);
      p.line(2.2f, -6.5f, 2.2f, 6.5f);
      p.line(-6.5f, 2.2f, 6.5f, 2.2f);
      break;
    case Icon::Play:
      // The triangle reaches further right than left, which brings its centre of mass to x = -0.5,
      // close to the icon's centre.
      p.fill({{-3.5f, -5.5f}, {5.5f, 0}, {-3.5f, 5.5f}});
      break;
    case Icon::Pause:
      p.bar(-3.7f, -5, -1.3f, 5, 1);
      p.bar(1.3f, -5, 3.7f, 5, 1);
      break;
    case Icon::Previous:
      p.fill({{4, -4.5f}, {4, 4.5f}, {-3, 0}});
      p.bar(-5.4f, -4.5f, -3.6f, 4.5f, 1);
      break;
    case Icon::Next:
      // Mirrors the previous icon, with the last two corners swapped so that they still run
      // clockwise on screen, the order ImGui's anti-aliased convex fill expects.
      p.fill({{-4, -4.5f}, {3, 0}, {-4, 4.5f}});
      p.bar(3.6f, -4.5f, 5.4f, 4.5f, 1);
      break;
    case Icon::Locate:
      p.circle(4.5f);
      // The four ticks cross the circle and stop 2.5 short of the centre, leaving the middle open.
      p.line(0, -7.5f, 0, -2.5f);
      p.line(0, 2.5f, 0, 7.5f);
      p.line(-7.5f, 0, -2.5f, 0);
      p.line(2.5f, 0, 7.5f, 0);
      break;
    case Icon::Length:
      p.line(-6, 4, 6, -4);
      // The end marks are centred on the line's ends and perpendicular to it: (12, -8) · (3.2,
      // 4.8) = 0. Changing the slope means recomputing them.
      p.line(-7.6f, 1.6f, -4.4f, 6.4f);
      p.line(4.4f, -6.4f, 7.6f, -1.6f);
      break;
    case Icon::EllipseRoi:
      p.ellipse(7, 4.8f);
      p.dot(0, 0, 1.1f);
      break;
    case Icon::Link:
      // The two links are the same frame turned half a circle about the centre; they overlap in
      // the middle by 2.7 by 1.8 points.
      p.frame(-6.15f, -0.9f, 1.35f, 4.1f, 3);
      p.frame(-1.35f, -4.1f, 6.15f, 0.9f, 3);
      break;
    case Icon::More:
      p.dot(-4.5f, 0, 1.4f);
      p.dot(0, 0, 1.4f);
      p.dot(4.5f, 0, 1.4f);
      break;
    // Listed explicitly so that the switch names every enumerator.
    case Icon::None:
      break;
  }
}

// The adapter lives on the stack for this one call, so both overloads draw from the same shape
// list.
void paint_icon(const ui::Painter& painter, float cx, float cy, Icon icon, ui::Color32 color) {
  PainterShapes shapes(painter);
  paint_icon(shapes, cx, cy, icon, color);
}

}  // namespace corvane::theme
