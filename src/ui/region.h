// A layout region: a rectangle inside the current ImGui window into which items are placed one after
// another, left to right (vertically centred), right to left, top down (optionally centred) or wrapping,
// with its own item spacing, enabled state, identity and painter. Items are placed with ImGui's own item
// machinery, so scrolling, clipping and hit tests stay ImGui's; later items may overlap earlier ones.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <imgui.h>

#include "ui/color.h"
#include "ui/fonts.h"
#include "ui/function_ref.h"
#include "ui/geometry.h"
#include "ui/painter.h"
#include "ui/response.h"
#include "ui/style.h"

namespace corvane::ui {

class Context;

enum class Direction : std::uint8_t { LeftToRight, RightToLeft, TopDown };
enum class Align : std::uint8_t { Min, Center, Max };

struct Layout {
  Direction main = Direction::TopDown;
  Align cross = Align::Min;
  bool wrap = false;
  // Every item takes the whole region (centred and justified).
  bool justify = false;

  static constexpr Layout top_down(Align cross = Align::Min) { return {Direction::TopDown, cross}; }
  static constexpr Layout left_to_right(Align cross = Align::Center) {
    return {Direction::LeftToRight, cross};
  }
  static constexpr Layout right_to_left(Align cross = Align::Center) {
    return {Direction::RightToLeft, cross};
  }
  static constexpr Layout wrapping() { return {Direction::LeftToRight, Align::Min, true}; }
  static constexpr Layout centered_and_justified(Direction main) {
    return {main, Align::Center, false, true};
  }
};

using Body = FunctionRef<void(class Region&)>;

class Region {
 public:
  Region(Context& ctx, ImGuiID id, Rect max_rect, Layout layout, bool enabled = true);

  Context& ctx() const { return *ctx_; }
  const Style& style() const;
  ImGuiID id() const { return id_; }
  // A stable identity from this region's identity, a word and an index.
  ImGuiID make_id(std::string_view word, std::uint64_t index = 0) const;
  const Layout& layout() const { return layout_; }
  bool enabled() const { return enabled_; }

  Rect max_rect() const { return max_rect_; }
  // The union of everything placed so far (empty at the cursor before the first item).
  Rect min_rect() const { return min_rect_; }
  ImVec2 cursor() const { return cursor_; }
  // Space left from the cursor to the region's far edges.
  float available_width() const;
  float available_height() const;
  ImVec2 available_size() const { return {available_width(), available_height()}; }
  ImVec2 item_spacing() const { return spacing_; }
  void set_item_spacing(ImVec2 spacing) { spacing_ = spacing; }
  void set_item_spacing_x(float x) { spacing_.x = x; }
  void set_item_spacing_y(float y) { spacing_.y = y; }
  Rect clip_rect() const { return clip_; }
  void set_clip_rect(Rect clip) { clip_ = clip; }
  // Drawing on the current window's draw list, clipped to this region's clip rectangle.
  Painter painter() const;
  float opacity() const { return opacity_; }
  void set_opacity(float opacity) { opacity_ = opacity; }

  // The rectangle an item of `size` would take next (nothing is placed).
  Rect next_rect(ImVec2 size) const;
  // Places exactly `size` at the cursor and moves the cursor past it and the item spacing.
  Rect allocate_space(ImVec2 size);
  // Places exactly `size` and senses the pointer on it.
  Response allocate(ImVec2 size, Sense sense);
  Response allocate(ImVec2 size, Sense sense, ImGuiID id);
  // Senses the pointer on `rect` without placing anything.
  Response interact(Rect rect, ImGuiID id, Sense sense);
  // Moves the cursor along the main direction.
  void add_space(float amount);
  // Makes `rect` part of this region's used area (and of the window's content) without moving the cursor.
  void expand_to_include(Rect rect);
  // Makes the used area at least `width` wide from the cursor without taking any height.
  void reserve_width(float width);

  // An ordinary label, wrapped at the available width in a top-down or wrapping region.
  Response label(std::string_view text, FontId font, Color32 color, bool wrap = true);

  // Child regions in the space left at the cursor; each is placed in this region after its body ran and
  // returns the rectangle it took.
  Rect child(Layout layout, Body body);
  // A row as high as the style's interaction height, items centred vertically; in a region laid out across,
  // at most as high as the region.
  Rect horizontal(Body body);
  // A row as high as all the space left, items centred vertically.
  Rect horizontal_centered(Body body);
  Rect vertical(Body body);
  Rect right_to_left(Body body);
  Rect top_down_centered(Body body);
  Rect wrapping(Body body);
  // A child region of exactly `size` at the cursor.
  Rect child_sized(ImVec2 size, Layout layout, Body body);
  // A child region disabled when `enabled` is false: its widgets react to nothing (ImGui's own widgets
  // included) but still show their tooltips.
  Rect enabled_scope(bool enabled, Body body);
  Rect indent(Body body);

  // Runs an ImGui widget at the cursor, `width` wide, expecting `height`; places what it took.
  Response add_imgui(ImVec2 expected_size, FunctionRef<void()> widget);

 private:
  void begin_imgui_item(ImVec2 pos);
  // Moves the cursor past `used`, a rectangle a child or an ImGui widget took at the cursor.
  void advance_past(Rect used);
  Rect child_max_rect(float cross_size) const;
  Rect place_child(Rect max_rect, Layout layout, bool enabled, Body body);

  Context* ctx_;
  ImGuiID id_;
  Rect max_rect_;
  Rect min_rect_;
  Layout layout_;
  bool enabled_;
  ImVec2 cursor_;
  ImVec2 spacing_;
  Rect clip_;
  float opacity_ = 1.0f;
  float line_extent_ = 0;  // height of the current line of a wrapping region
  std::uint64_t next_auto_id_ = 0;
  std::uint64_t next_child_ = 0;
  bool any_item_ = false;
};

}  // namespace corvane::ui
