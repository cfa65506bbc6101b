// The icon drawings as recorded shapes: one colour and one stroke width throughout, every icon inside its
// 16-point square, the two right chevrons identical, the moon two open curves, the play triangle a bare fill.
#include "theme/icons.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace corvane::theme {
namespace {

using ui::Color32;
using ui::Rect;
using ui::Stroke;

struct Shape {
  std::string kind;
  std::vector<ImVec2> points;  // the geometry's defining points; circles as centre ± radius
  float stroke = 0;            // 0 for fills
  Color32 color;

  bool operator==(const Shape& o) const {
    if (kind != o.kind || stroke != o.stroke || !(color == o.color) || points.size() != o.points.size()) {
      return false;
    }
    for (std::size_t i = 0; i < points.size(); ++i) {
      if (points[i].x != o.points[i].x || points[i].y != o.points[i].y) {
        return false;
      }
    }
    return true;
  }
};

class Recorder final : public IconShapes {
 public:
  std::vector<Shape> shapes;

  void line(ImVec2 a, ImVec2 b, Stroke s) override { add("line", {a, b}, s); }
  void polyline(std::span<const ImVec2> p, Stroke s) override { add("polyline", {p.begin(), p.end()}, s); }
  void circle_stroke(ImVec2 c, float r, Stroke s) override { add("circle", box(c, {r, r}), s); }
  void circle_filled(ImVec2 c, float r, Color32 f) override { fill("dot", box(c, {r, r}), f); }
  void ellipse_stroke(ImVec2 c, ImVec2 r, Stroke s) override { add("ellipse", box(c, r), s); }
  void cubic(ImVec2 a, ImVec2 b, ImVec2 c, ImVec2 d, Stroke s) override { add("cubic", {a, b, c, d}, s); }
  void rect_stroke(Rect r, float, Stroke s) override { add("frame", {r.min, r.max}, s); }
  void rect_filled(Rect r, float, Color32 f) override { fill("bar", {r.min, r.max}, f); }
  void convex_fill(std::span<const ImVec2> p, Color32 f) override { fill("fill", {p.begin(), p.end()}, f); }

 private:
  static std::vector<ImVec2> box(ImVec2 c, ImVec2 r) {
    return {{c.x - r.x, c.y - r.y}, {c.x + r.x, c.y + r.y}};
  }
  void add(const char* kind, std::vector<ImVec2> p, Stroke s) {
    shapes.push_back({kind, std::move(p), s.width, s.color});
  }
  void fill(const char* kind, std::vector<ImVec2> p, Color32 c) {
    shapes.push_back({kind, std::move(p), 0, c});
  }
};

constexpr Color32 ink = Color32::rgb(0x56D2A0);
constexpr float cx = 100;
constexpr float cy = 50;

std::vector<Shape> record(Icon icon) {
  Recorder r;
  paint_icon(r, cx, cy, icon, ink);
  return r.shapes;
}

TEST(Icons, EveryIconIsOneColourOneStrokeWidthAndFitsItsSquare) {
  for (int code = 0; code < icon_count; ++code) {
    SCOPED_TRACE(code);
    const std::vector<Shape> shapes = record(static_cast<Icon>(code));
    ASSERT_FALSE(shapes.empty());
    for (const Shape& s : shapes) {
      EXPECT_EQ(s.color, ink) << s.kind;
      const bool filled = s.kind == "dot" || s.kind == "bar" || s.kind == "fill";
      EXPECT_EQ(s.stroke, filled ? 0.0f : icon_stroke_width) << s.kind;
      // Curves may bulge towards their control points, which themselves lie further out.
      const float limit = s.kind == "cubic" ? 16.0f : 8.0f;
      for (const ImVec2& p : s.points) {
        EXPECT_LE(std::abs(p.x - cx), limit) << s.kind;
        EXPECT_LE(std::abs(p.y - cy), limit) << s.kind;
      }
    }
  }
}

TEST(Icons, NoneAndUnknownCodesDrawNothing) {
  EXPECT_TRUE(record(Icon::None).empty());
  EXPECT_TRUE(record(static_cast<Icon>(icon_count)).empty());
}

TEST(Icons, ShapesOfNamedIcons) {
  EXPECT_EQ(record(Icon::ChevronRight), record(Icon::ChevronRightAlt));

  const std::vector<Shape> moon = record(Icon::Moon);
  ASSERT_EQ(moon.size(), 2u);
  for (const Shape& curve : moon) {
    EXPECT_EQ(curve.kind, "cubic");
    EXPECT_EQ(curve.points.front().x, cx - 1.5f);
    EXPECT_EQ(curve.points.back().y, cy + 2);
  }

  const std::vector<Shape> play = record(Icon::Play);
  ASSERT_EQ(play.size(), 1u);
  EXPECT_EQ(play[0].kind, "fill");
  EXPECT_EQ(play[0].points.size(), 3u);

  // The folder's outline returns to its first point but stays one open path.
  const std::vector<Shape> folder = record(Icon::Folder);
  ASSERT_EQ(folder.size(), 1u);
  EXPECT_EQ(folder[0].kind, "polyline");
  EXPECT_EQ(folder[0].points.size(), 7u);

  // Sun: the circle, then eight rays from radius 5.6 to 8, the first along +x, the third pointing down.
  const std::vector<Shape> sun = record(Icon::Sun);
  ASSERT_EQ(sun.size(), 9u);
  EXPECT_NEAR(sun[1].points[0].x, cx + 5.6f, 1e-4);
  EXPECT_NEAR(sun[1].points[1].x, cx + 8, 1e-4);
  EXPECT_NEAR(sun[3].points[1].x, cx, 1e-4);
  EXPECT_NEAR(sun[3].points[1].y, cy + 8, 1e-4);
}

}  // namespace
}  // namespace corvane::theme
