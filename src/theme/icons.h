// The interface's painted icons: 23 one-colour drawings of strokes, circles, curves and fills around a centre
// point, painted through a small shape interface so that any surface (the toolkit's painter, a recorder)
// can receive them.
#pragma once

#include <cstdint>
#include <span>

#include <imgui.h>

#include "ui/color.h"
#include "ui/geometry.h"
#include "ui/painter.h"
#include "ui/style.h"

namespace corvane::theme {

enum class Icon : std::uint8_t {
  ChevronRight = 0,
  ChevronDown = 1,
  Close = 2,
  SidePanel = 3,
  ChevronRightAlt = 4,
  Info = 5,
  Language = 6,
  Sun = 7,
  Moon = 8,
  File = 9,
  Folder = 10,
  Recent = 11,
  Image = 12,
  Grid = 13,
  Play = 14,
  Pause = 15,
  Previous = 16,
  Next = 17,
  Locate = 18,
  Length = 19,
  EllipseRoi = 20,
  Link = 21,
  More = 22,
  // No icon: accepted by the widgets whose icon is optional, which then draw none.
  None = 255,
};

inline constexpr int icon_count = 23;

// Stroke width of every outline, line and polyline of an icon.
inline constexpr float icon_stroke_width = 1.4f;

// The shapes an icon is made of. Strokes are centred on the geometry; fills have no outline.
class IconShapes {
 public:
  virtual ~IconShapes() = default;
  virtual void line(ImVec2 a, ImVec2 b, ui::Stroke stroke) = 0;
  // An open path: its ends are not joined.
  virtual void polyline(std::span<const ImVec2> points, ui::Stroke stroke) = 0;
  virtual void circle_stroke(ImVec2 center, float radius, ui::Stroke stroke) = 0;
  virtual void circle_filled(ImVec2 center, float radius, ui::Color32 fill) = 0;
  virtual void ellipse_stroke(ImVec2 center, ImVec2 radii, ui::Stroke stroke) = 0;
  // An open cubic Bézier curve, stroked.
  virtual void cubic(ImVec2 p0, ImVec2 p1, ImVec2 p2, ImVec2 p3, ui::Stroke stroke) = 0;
  virtual void rect_stroke(ui::Rect rect, float rounding, ui::Stroke stroke) = 0;
  virtual void rect_filled(ui::Rect rect, float rounding, ui::Color32 fill) = 0;
  virtual void convex_fill(std::span<const ImVec2> points, ui::Color32 fill) = 0;
};

// Draws `icon` centred on (cx, cy) in `color`; codes beyond the defined ones (None included) draw nothing.
void paint_icon(IconShapes& shapes, float cx, float cy, Icon icon, ui::Color32 color);
void paint_icon(const ui::Painter& painter, float cx, float cy, Icon icon, ui::Color32 color);

}  // namespace corvane::theme
