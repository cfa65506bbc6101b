// Placement of items in layout regions and the pointer responses of allocated areas.
#include "ui/region.h"

#include <algorithm>

#include <imgui_internal.h>

#include "ui/context.h"
#include "ui/text.h"

namespace corvane::ui {

namespace {

ImGuiWindow* current_window() {
  return ImGui::GetCurrentWindow();
}

Rect to_rect(const ImRect& r) {
  return {r.Min, r.Max};
}

// The start of the cursor for a layout in `max_rect`.
ImVec2 start_cursor(const Rect& max_rect, const Layout& layout) {
  return layout.main == Direction::RightToLeft ? ImVec2(max_rect.max.x, max_rect.min.y) : max_rect.min;
}

// Whether another item (hovered last frame and allowing overlap) lies over this one.
bool covered_by_later_item(ImGuiID id) {
  // The answer rests on last frame's hover, since items submitted later in this frame are not
  // known yet, so a change of the topmost item shows up one frame late. Zero means nothing was
  // hovered then, and nothing covers this item.
  const ImGuiContext& g = *GImGui;
  return g.HoveredIdPreviousFrame != 0 && g.HoveredIdPreviousFrame != id;
}

}  // namespace

const Response& Response::on_hover_text(std::string_view text) const {
  // A default-constructed response has no context and shows nothing. The text is copied into a
  // string here, so the view only has to live for this call.
  if (ctx != nullptr && (hovered || hovered_disabled)) {
    ctx->hover_tooltip(id, std::string(text));
  }
  return *this;
}

Region::Region(Context& ctx, ImGuiID id, Rect max_rect, Layout layout, bool enabled)
    : ctx_(&ctx),
      id_(id),
      max_rect_(max_rect),
      layout_(layout),
      enabled_(enabled),
      cursor_(start_cursor(max_rect, layout)),
      spacing_(ctx.style().item_spacing),
      clip_(to_rect(current_window()->ClipRect)) {
  // Both corners sit at the start cursor, so the used area is empty until the first item replaces
  // it. The clip rectangle was read from the current ImGui window, so a region has to be built
  // between that window's begin and end.
  min_rect_ = {cursor_, cursor_};
}

const Style& Region::style() const {
  return ctx_->style();
}

ImGuiID Region::make_id(std::string_view word, std::uint64_t index) const {
  // The word is hashed with this region's id as the seed, and the index with that result, so equal
  // words in different regions get different ids. A changed region id changes the id of everything
  // inside it.
  const ImGuiID seed = ImHashStr(word.data(), word.size(), id_);
  return ImHashData(&index, sizeof(index), seed);
}

float Region::available_width() const {
  // The space left of a right-to-left cursor is what remains. Item spacing can push the cursor
  // past the edge, hence the clamp: in a region from 0 to 100, an item 96 wide with spacing 8
  // leaves the cursor at 104, and the width is 0 rather than -4.
  if (layout_.main == Direction::RightToLeft) {
    return std::max(cursor_.x - max_rect_.min.x, 0.0f);
  }
  return std::max(max_rect_.max.x - cursor_.x, 0.0f);
}

float Region::available_height() const {
  return std::max(max_rect_.max.y - cursor_.y, 0.0f);
}

Painter Region::painter() const {
  return Painter(*ctx_, current_window()->DrawList, clip_, opacity_);
}

Rect Region::next_rect(ImVec2 size) const {
  // A justified item gets all the space left whatever `size` says; allocate_space() still uses
  // `size` to move the cursor.
  if (layout_.justify) {
    return layout_.main == Direction::RightToLeft
               ? Rect{{max_rect_.min.x, cursor_.y}, {cursor_.x, max_rect_.max.y}}
               : Rect{cursor_, max_rect_.max};
  }
  // An item that does not fit is pinned to the top, so its beginning stays in place. With an
  // extent of 18, an item 10 high is centred 4 below the top, while one 24 high starts at the top
  // itself.
  const auto cross_y = [&](float top, float extent) {
    switch (layout_.cross) {
      case Align::Min:
        return top;
      case Align::Center:
        return extent > size.y ? top + (extent - size.y) * 0.5f : top;
      case Align::Max:
        return extent > size.y ? top + extent - size.y : top;
    }
    return top;
  };
  switch (layout_.main) {
    case Direction::TopDown: {
      // Alignment is measured against the region's whole width: in a region 200 wide, an item 50
      // wide starts 75 from the left when centred and 150 when aligned to the far side. An item
      // wider than the region starts at its left edge.
      const float w = max_rect_.width();
      float x = max_rect_.min.x;
      if (layout_.cross == Align::Center && w > size.x) {
        x += (w - size.x) * 0.5f;
      } else if (layout_.cross == Align::Max && w > size.x) {
        x = max_rect_.max.x - size.x;
      }
      return Rect::from_min_size({x, cursor_.y}, size);
    }
    case Direction::LeftToRight: {
      // An item at the start of a line is never wrapped, so one wider than the region overflows
      // there instead of leaving an empty line above it. The next line starts below the tallest
      // item of this one: with a line at 0, an extent of 20 and spacing 3, it starts at 23.
      if (layout_.wrap && any_item_ && cursor_.x > max_rect_.min.x && cursor_.x + size.x > max_rect_.max.x) {
        return Rect::from_min_size({max_rect_.min.x, cursor_.y + line_extent_ + spacing_.y}, size);
      }
      if (layout_.wrap) {
        return Rect::from_min_size(cursor_, size);
      }
      return Rect::from_min_size({cursor_.x, cross_y(max_rect_.min.y, max_rect_.height())}, size);
    }
    case Direction::RightToLeft:
      return Rect::from_min_size({cursor_.x - size.x, cross_y(max_rect_.min.y, max_rect_.height())}, size);
  }
  return Rect::from_min_size(cursor_, size);
}

Rect Region::allocate_space(ImVec2 size) {
  const Rect rect = next_rect(size);
  switch (layout_.main) {
    case Direction::TopDown:
      cursor_.y = (layout_.justify ? rect.min.y + size.y : rect.max.y) + spacing_.y;
      break;
    case Direction::LeftToRight:
      if (layout_.wrap && rect.min.y > cursor_.y) {
        cursor_.y = rect.min.y;
        line_extent_ = 0;
      }
      cursor_.x = (layout_.justify ? rect.min.x + size.x : rect.max.x) + spacing_.x;
      line_extent_ = std::max(line_extent_, rect.height());
      break;
    case Direction::RightToLeft:
      cursor_.x = (layout_.justify ? rect.max.x - size.x : rect.min.x) - spacing_.x;
      break;
  }
  // An item aligned across a row or column takes the row's height (the column's width) with it, so a row
  // of small items is still as high as the row.
  Rect frame = rect;
  if (layout_.main == Direction::TopDown && layout_.cross != Align::Min) {
    frame.min.x = std::min(frame.min.x, max_rect_.min.x);
    frame.max.x = std::max(frame.max.x, max_rect_.max.x);
  } else if (layout_.main != Direction::TopDown && !layout_.wrap && layout_.cross != Align::Min) {
    frame.min.y = std::min(frame.min.y, max_rect_.min.y);
    frame.max.y = std::max(frame.max.y, max_rect_.max.y);
  }
  expand_to_include(frame);
  return rect;
}

void Region::expand_to_include(Rect rect) {
  // The first item replaces the empty start rectangle instead of being joined with it. Otherwise a
  // centred item from 75 to 125 would make the used area begin at the region's left edge.
  min_rect_ = any_item_ ? min_rect_.union_with(rect) : rect;
  any_item_ = true;
  ImGuiWindow* window = current_window();
  // ImGui derives a window's content size from this maximum. Items placed here do not go through
  // its own layout cursor, so without this line the scroll range would miss them.
  window->DC.CursorMaxPos = ImMax(window->DC.CursorMaxPos, rect.max);
}

void Region::reserve_width(float width) {
  const ImVec2 at = cursor();
  expand_to_include({at, {at.x + width, at.y}});
}

void Region::add_space(float amount) {
  // Only the cursor moves, with no item spacing added. The used area does not grow, so space after
  // the last item is not counted in it.
  switch (layout_.main) {
    case Direction::TopDown:
      cursor_.y += amount;
      break;
    case Direction::LeftToRight:
      cursor_.x += amount;
      break;
    case Direction::RightToLeft:
      cursor_.x -= amount;
      break;
  }
}

Response Region::allocate(ImVec2 size, Sense sense) {
  // The id depends on how many automatic ids were handed out before it. If an earlier item comes
  // or goes between frames, the later ones change identity and lose a press in progress, so such
  // items need an explicit id.
  return allocate(size, sense, make_id("item", next_auto_id_++));
}

Response Region::allocate(ImVec2 size, Sense sense, ImGuiID id) {
  return interact(allocate_space(size), id, sense);
}

Response Region::interact(Rect rect, ImGuiID id, Sense sense) {
  Response r;
  r.ctx = ctx_;
  r.id = id;
  r.rect = rect;
  r.sense = sense;
  r.enabled = enabled_;
  ImGuiContext& g = *GImGui;
  const ImRect bb(rect.min, rect.max);
  // Our identities do not come from ImGui's id stack, which would keep them alive: an active item whose
  // id is not kept alive loses its press in the next frame.
  ImGui::KeepAliveID(id);
  r.visible = ImGui::ItemAdd(bb, id, nullptr, enabled_ ? ImGuiItemFlags_None : ImGuiItemFlags_Disabled);
  if (!r.visible) {
    return r;
  }
  if (!enabled_ || !sense.interactive()) {
    // ItemHoverable claims the hover for the item (so later items can cover it) and reports false for a
    // disabled one.
    const bool hovered = ImGui::ItemHoverable(bb, id) && !covered_by_later_item(id);
    ImGui::SetItemAllowOverlap();
    if (enabled_) {
      r.hovered = hovered;
    } else {
      r.hovered_disabled = g.HoveredId == id && !covered_by_later_item(id);
    }
    return r;
  }

  bool hovered = false;
  bool held = false;
  const bool released_on =
      ImGui::ButtonBehavior(bb, id, &hovered, &held,
                            ImGuiButtonFlags_MouseButtonLeft | ImGuiButtonFlags_MouseButtonRight |
                                ImGuiButtonFlags_MouseButtonMiddle | ImGuiButtonFlags_PressedOnClickRelease |
                                ImGuiButtonFlags_AllowItemOverlap | ImGuiButtonFlags_NoNavFocus);
  ImGui::SetItemAllowOverlap();
  r.hovered = hovered;
  r.pressed = held;

  const ImGuiIO& io = g.IO;
  Context::DragState& drag = ctx_->drag_state();
  if (held && g.ActiveId == id) {
    const int button = std::clamp(g.ActiveIdMouseButton, 0, 2);
    if (drag.id != id) {
      drag = {id, false, button};
    }
    r.press_origin = io.MouseClickedPos[button];
    r.interact_pointer_pos = io.MousePos;
    if (!drag.dragging && ImGui::IsMouseDragPastThreshold(button)) {
      drag.dragging = true;
      r.drag_started = sense.drag;
    }
    if (drag.dragging && sense.drag) {
      r.dragged = true;
      r.drag_button = static_cast<PointerButton>(button);
      r.drag_delta = io.MouseDelta;
    }
  } else if (drag.id == id) {
    // Released (or taken away) in this frame.
    if (drag.dragging && sense.drag) {
      r.drag_stopped = true;
      r.drag_button = static_cast<PointerButton>(drag.button);
      r.interact_pointer_pos = io.MousePos;
    }
    drag = {};
  }
  if (released_on && sense.click) {
    for (int b = 0; b < 3; ++b) {
      // A release after the pointer moved past the drag threshold is the end of a drag, not a click.
      if (io.MouseReleased[b] && !ImGui::IsMouseDragPastThreshold(b)) {
        r.clicked_by[static_cast<std::size_t>(b)] = true;
        r.interact_pointer_pos = io.MousePos;
      }
    }
  }
  r.double_clicked = sense.click && hovered && io.MouseDoubleClicked[0];
  return r;
}

Response Region::label(std::string_view text, FontId font, Color32 color, bool wrap) {
  const bool wraps = wrap && (layout_.main == Direction::TopDown || layout_.wrap);
  // A wrapping region measures against its full width, since the label may move to a new line. The
  // minimum of 1 keeps a region with no space left apart from 0, which is passed for text that is
  // not wrapped.
  const float wrap_width =
      wraps ? std::max(layout_.wrap ? max_rect_.width() : available_width(), 1.0f) : 0.0f;
  const TextLayout layout = layout_text(*ctx_, text, font, color, wrap_width);
  Response r = allocate(layout.size, Sense::hover());
  painter().text(r.rect.min, layout);
  return r;
}

Rect Region::child_max_rect(float cross_size) const {
  switch (layout_.main) {
    case Direction::TopDown:
      return {cursor_, {max_rect_.max.x, cross_size > 0 ? cursor_.y + cross_size : max_rect_.max.y}};
    case Direction::LeftToRight:
      return {cursor_, max_rect_.max};
    case Direction::RightToLeft:
      return {{max_rect_.min.x, cursor_.y}, {cursor_.x, max_rect_.max.y}};
  }
  return max_rect_;
}

Rect Region::place_child(Rect max_rect, Layout layout, bool enabled, Body body) {
  Region child(*ctx_, make_id("child", next_child_++), max_rect, layout, enabled);
  child.clip_ = clip_;
  child.opacity_ = opacity_;
  body(child);
  // A child without items still reports where its cursor ended, so one that only added space keeps
  // that gap in the parent.
  const Rect used = child.any_item_ ? child.min_rect_ : Rect{child.cursor_, child.cursor_};
  advance_past(used);
  return used;
}

void Region::advance_past(Rect used) {
  switch (layout_.main) {
    case Direction::TopDown:
      cursor_.y = used.max.y + spacing_.y;
      break;
    case Direction::LeftToRight:
      cursor_.x = used.max.x + spacing_.x;
      line_extent_ = std::max(line_extent_, used.height());
      break;
    case Direction::RightToLeft:
      cursor_.x = used.min.x - spacing_.x;
      break;
  }
  expand_to_include(used);
}

Rect Region::child(Layout layout, Body body) {
  return place_child(child_max_rect(0), layout, enabled_, body);
}

Rect Region::horizontal(Body body) {
  const Rect max = child_max_rect(0);
  // Rows stack down a top-down region and may run past its bottom (a scroll area's content, a clipped
  // panel), so there a row keeps its height; across a row or bar the bar's height bounds it.
  float height = style().interact_size.y;
  if (layout_.main != Direction::TopDown) {
    height = std::min(height, std::max(max.height(), 0.0f));
  }
  return place_child({max.min, {max.max.x, max.min.y + height}}, Layout::left_to_right(Align::Center),
                     enabled_, body);
}

Rect Region::horizontal_centered(Body body) {
  return place_child(child_max_rect(0), Layout::left_to_right(Align::Center), enabled_, body);
}

Rect Region::vertical(Body body) {
  return place_child(child_max_rect(0), Layout::top_down(), enabled_, body);
}

Rect Region::right_to_left(Body body) {
  // The child fills from the right edge, so in a left-to-right parent it leaves no room for
  // siblings after it.
  return place_child(child_max_rect(0), Layout::right_to_left(Align::Center), enabled_, body);
}

Rect Region::top_down_centered(Body body) {
  return place_child(child_max_rect(0), Layout::top_down(Align::Center), enabled_, body);
}

Rect Region::wrapping(Body body) {
  return place_child(child_max_rect(0), Layout::wrapping(), enabled_, body);
}

Rect Region::child_sized(ImVec2 size, Layout layout, Body body) {
  // The space is taken before the body runs, so content larger than `size` does not move the
  // parent's cursor.
  const Rect rect = allocate_space(size);
  Region child(*ctx_, make_id("child", next_child_++), rect, layout, enabled_);
  child.clip_ = clip_;
  child.opacity_ = opacity_;
  body(child);
  return rect;
}

Rect Region::enabled_scope(bool enabled, Body body) {
  if (enabled) {
    // The region's own state is passed on, so a true argument cannot re-enable anything inside a
    // disabled region.
    return place_child(child_max_rect(0), layout_, enabled_, body);
  }
  ImGui::BeginDisabled(true);
  const Rect used = place_child(child_max_rect(0), layout_, false, body);
  ImGui::EndDisabled();
  return used;
}

Rect Region::indent(Body body) {
  Rect max = child_max_rect(0);
  // The clamp keeps the rectangle from turning inside out when less than one indent is left.
  max.min.x = std::min(max.min.x + style().indent, max.max.x);
  return place_child(max, Layout::top_down(), enabled_, body);
}

void Region::begin_imgui_item(ImVec2 pos) {
  ImGuiWindow* window = current_window();
  window->DC.CursorPos = pos;
  // Without this reset, ImGui could shift the widget's text down to the baseline of an earlier
  // item.
  window->DC.CurrLineTextBaseOffset = 0;
}

Response Region::add_imgui(ImVec2 expected_size, FunctionRef<void()> widget) {
  // Only the position and width are settled beforehand; the cursor moves later by what the widget
  // really took.
  const Rect rect = next_rect(expected_size);
  begin_imgui_item(rect.min);
  ImGui::SetNextItemWidth(rect.width());
  widget();
  const ImGuiContext& g = *GImGui;
  Response r;
  r.ctx = ctx_;
  // The last item must be read right after the widget, before another item replaces it. If the
  // widget submits several, this describes the last one.
  r.id = g.LastItemData.ID;
  r.rect = to_rect(g.LastItemData.Rect);
  r.enabled = enabled_;
  r.hovered = ImGui::IsItemHovered();
  r.hovered_disabled = !enabled_ && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled);
  r.pressed = ImGui::IsItemActive();
  // ImGui reports this click on the press, whereas interact() reports one on release. Other
  // buttons and drags are not filled in here.
  r.clicked_by[0] = ImGui::IsItemClicked(ImGuiMouseButton_Left);
  r.changed = ImGui::IsItemEdited();
  // Place what the widget took, as a child that held it.
  const Rect used = r.rect;
  advance_past(used);
  return r;
}

}  // namespace corvane::ui
