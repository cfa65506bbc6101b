// Screen geometry in the interface's logical points (y downwards): rectangles, margins and the small
// vector arithmetic the layout and the painter need.
#pragma once

#include <algorithm>

#include <imgui.h>

namespace corvane::ui {

// Gives the interface value-type rectangles and margins, with the point arithmetic they are built
// from. Each operation returns a new value and leaves its operands alone, and none of them checks
// or reorders corners. A rectangle can therefore come out inverted, with max below min, after
// shrinking or intersecting, and positive() is the test for that.
inline ImVec2 operator+(ImVec2 a, ImVec2 b) {
  return {a.x + b.x, a.y + b.y};
}
inline ImVec2 operator-(ImVec2 a, ImVec2 b) {
  return {a.x - b.x, a.y - b.y};
}
inline ImVec2 operator*(ImVec2 a, float s) {
  return {a.x * s, a.y * s};
}
inline bool operator==(ImVec2 a, ImVec2 b) {
  return a.x == b.x && a.y == b.y;
}

struct Margins {
  float left = 0;
  float right = 0;
  float top = 0;
  float bottom = 0;

  static constexpr Margins same(float m) { return {m, m, m, m}; }
  // The initialiser order is left, right, top, bottom, so symmetric(8, 2) becomes {8, 8, 2, 2}.
  static constexpr Margins symmetric(float x, float y) { return {x, x, y, y}; }
  bool operator==(const Margins&) const = default;
};

struct Rect {
  ImVec2 min{0, 0};
  ImVec2 max{0, 0};

  static Rect from_min_size(ImVec2 min, ImVec2 size) { return {min, min + size}; }
  static Rect from_center_size(ImVec2 center, ImVec2 size) {
    return {center - size * 0.5f, center + size * 0.5f};
  }

  float width() const { return max.x - min.x; }
  float height() const { return max.y - min.y; }
  ImVec2 size() const { return {width(), height()}; }
  ImVec2 center() const { return {(min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f}; }
  // True when the rectangle has a positive width and a positive height.
  bool positive() const { return max.x > min.x && max.y > min.y; }
  // Edges included.
  bool contains(ImVec2 p) const { return p.x >= min.x && p.x <= max.x && p.y >= min.y && p.y <= max.y; }

  Rect expand(float d) const { return {{min.x - d, min.y - d}, {max.x + d, max.y + d}}; }
  Rect shrink(float d) const { return expand(-d); }
  Rect shrink(const Margins& m) const {
    return {{min.x + m.left, min.y + m.top}, {max.x - m.right, max.y - m.bottom}};
  }
  Rect translate(ImVec2 d) const { return {min + d, max + d}; }
  // Disjoint rectangles give an inverted result: x spans 0 to 10 and 20 to 30 yield min 20 and max
  // 10, a width of -10.
  Rect intersect(const Rect& o) const {
    return {{std::max(min.x, o.min.x), std::max(min.y, o.min.y)},
            {std::min(max.x, o.max.x), std::min(max.y, o.max.y)}};
  }
  // A default Rect counts as a point at the origin, so accumulating from one stretches the result
  // to (0, 0).
  Rect union_with(const Rect& o) const {
    return {{std::min(min.x, o.min.x), std::min(min.y, o.min.y)},
            {std::max(max.x, o.max.x), std::max(max.y, o.max.y)}};
  }
  bool operator==(const Rect& o) const { return min == o.min && max == o.max; }
};

}  // namespace corvane::ui
