// The toolkit context: frame bookkeeping, derived input, per-id memory, animations, tooltips and cursors.
#include "ui/context.h"

#include <algorithm>
#include <cmath>

#include <imgui_internal.h>

#include "ui/area.h"
#include "ui/region.h"
#include "ui/text.h"

namespace corvane::ui {

namespace {

// Runs the interface's frame cycle around one ImGui context. The order is prepare_frame,
// ImGui::NewFrame, begin_frame, the widgets, end_frame, ImGui::Render. begin_frame turns raw input
// into zoom and scroll and resets the per-frame wishes; widgets then record a cursor, a tooltip, a
// drawn popup or a repaint, and end_frame acts on them. State that outlives a frame is kept by id.
ImGuiContext* create_imgui(ImGuiContext*& previous) {
  previous = ImGui::GetCurrentContext();
  ImGuiContext* context = ImGui::CreateContext();
  ImGui::SetCurrentContext(context);
  ImGuiIO& io = ImGui::GetIO();
  // Nothing is written to disk, and keyboard navigation stays off (Escape and arrows belong to the views).
  io.IniFilename = nullptr;
  io.LogFilename = nullptr;
  io.ConfigFlags &= ~(ImGuiConfigFlags_NavEnableKeyboard | ImGuiConfigFlags_NavEnableGamepad);
  return context;
}

float wheel_points(WheelUnit unit) {
  switch (unit) {
    case WheelUnit::Point:
      return 1.0f;
    case WheelUnit::Line:
      return points_per_wheel_line;
    case WheelUnit::Page:
      return points_per_wheel_page;
  }
  return 1.0f;
}

constexpr float tooltip_max_width = 360.0f;

// A tooltip of `size` below and right of the pointer, moved left and, where there is no room below, above
// the pointer so that it stays inside `screen` (at its top-left corner when it is larger).
ImVec2 tooltip_position(ImVec2 pointer, ImVec2 size, Rect screen) {
  ImVec2 position = pointer + ImVec2(12, 16);
  if (position.x + size.x > screen.max.x) {
    position.x = screen.max.x - size.x;
  }
  if (position.y + size.y > screen.max.y) {
    position.y = pointer.y - 4 - size.y;
  }
  return {std::max(position.x, screen.min.x), std::max(position.y, screen.min.y)};
}

}  // namespace

// `previous_` is filled while `imgui_` is initialised, although it is declared after it, so it
// must not get an initialiser of its own. `fonts_` reads the current context's atlas and has to
// come after `imgui_`.
Context::Context()
    : imgui_(create_imgui(previous_)),
      dark_style_(default_style(true)),
      light_style_(default_style(false)),
      fonts_(ImGui::GetIO().Fonts) {
  ImGui::GetStyle() = to_imgui_style(style());
}

// The context that was current before is made current again, so it must still exist at this point.
Context::~Context() {
  ImGui::DestroyContext(imgui_);
  if (previous_ != imgui_) {
    ImGui::SetCurrentContext(previous_);
  }
}

void Context::set_theme_preference(ThemePreference preference) {
  preference_ = preference;
  ImGui::GetStyle() = to_imgui_style(style());
}

void Context::set_system_dark(bool dark) {
  system_dark_ = dark;
  ImGui::GetStyle() = to_imgui_style(style());
}

void Context::set_style(bool dark, const Style& style) {
  (dark ? dark_style_ : light_style_) = style;
  ImGui::GetStyle() = to_imgui_style(this->style());
  // The new style may give Body another size, so the default font is looked up again.
  ImGui::GetIO().FontDefault = fonts_.font(this->style().font(TextStyle::Body));
}

const Style& Context::style() const {
  switch (preference_) {
    case ThemePreference::Dark:
      return dark_style_;
    case ThemePreference::Light:
      return light_style_;
    case ThemePreference::System:
      break;
  }
  return system_dark_ ? dark_style_ : light_style_;
}

void Context::send_system_theme(bool dark) {
  if (hooks_.system_theme) {
    hooks_.system_theme(dark);
  }
}

void Context::prepare_frame() {
  ImGui::SetCurrentContext(imgui_);
  // Done outside a frame because baking replaces the atlas. The scale is the one from the last
  // begin_frame, so a change of scale is baked one frame later.
  if (fonts_.rebuild_if_needed(input_.pixels_per_point)) {
    // The rebuild destroyed the old fonts, and NewFrame would otherwise use a dangling pointer.
    ImGui::GetIO().FontDefault = fonts_.font(style().font(TextStyle::Body));
    if (hooks_.font_texture_changed) {
      hooks_.font_texture_changed();
    }
  }
}

void Context::begin_frame(const FrameInput& input) {
  input_ = input;
  zoom_delta_ = 1.0f;
  raw_scroll_ = {0, 0};
  for (const WheelEvent& event : input_.wheel_events) {
    const ImVec2 points = event.delta * wheel_points(event.unit);
    if (event.modifiers.ctrl || event.modifiers.command) {
      zoom_delta_ *= std::exp(points.y / 200.0f);
    } else {
      raw_scroll_ = raw_scroll_ + points;
    }
  }
  // Smoothing: 90 % of what is left is taken within 0.1 s; a remainder below a point is taken at once.
  unprocessed_scroll_ = unprocessed_scroll_ + raw_scroll_;
  const float dt = std::clamp(input_.frame_time, 0.0f, 1.0f);
  const float t = 1.0f - std::pow(0.1f, dt / 0.1f);
  const auto smooth_axis = [t](float& unprocessed) {
    if (!std::isfinite(unprocessed)) {
      unprocessed = 0;
      return 0.0f;
    }
    const float part = std::fabs(unprocessed) < 1.0f ? unprocessed : unprocessed * t;
    unprocessed -= part;
    return part;
  };
  smooth_scroll_ = {smooth_axis(unprocessed_scroll_.x), smooth_axis(unprocessed_scroll_.y)};
  if (unprocessed_scroll_.x != 0 || unprocessed_scroll_.y != 0) {
    request_repaint();
  }
  cursor_ = CursorIcon::Default;
  tooltip_hovered_this_frame_ = false;
  popup_drawn_ = false;
  unsettled_ = false;
  popup_at_begin_ = open_popup_;
  text_drawn_ = false;
  const ImGuiViewport* viewport = ImGui::GetMainViewport();
  panel_space_ = Rect::from_min_size(viewport->WorkPos, viewport->WorkSize);
}

void Context::end_frame() {
  show_due_tooltip();
  if (!popup_drawn_) {
    close_popup();
  }
  if (!text_drawn_) {
    release_text_focus();
  }
  const ImGuiIO& io = ImGui::GetIO();
  for (int b = 0; b < IM_ARRAYSIZE(io.MouseDown); ++b) {
    if (io.MouseClicked[b] || io.MouseReleased[b]) {
      note_unsettled();
    }
  }
  if (open_popup_ != popup_at_begin_) {
    note_unsettled();
  }
  switch (cursor_) {
    case CursorIcon::Default:
      break;
    case CursorIcon::PointingHand:
      ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
      break;
    case CursorIcon::Crosshair:
      // Not one of ImGui's cursors: the window reads `wanted_cursor` and shows the platform's crosshair.
      ImGui::SetMouseCursor(ImGuiMouseCursor_Arrow);
      break;
    case CursorIcon::Text:
      ImGui::SetMouseCursor(ImGuiMouseCursor_TextInput);
      break;
    case CursorIcon::ResizeHorizontal:
      ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeEW);
      break;
    case CursorIcon::ResizeVertical:
      ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeNS);
      break;
    case CursorIcon::Move:
      ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeAll);
      break;
    case CursorIcon::NotAllowed:
      ImGui::SetMouseCursor(ImGuiMouseCursor_NotAllowed);
      break;
  }
  if (fonts_.rebuild_pending()) {
    request_repaint();
  }
  if (repaint_delay_ && hooks_.request_repaint) {
    hooks_.request_repaint(*repaint_delay_);
  }
  repaint_delay_.reset();
}

bool Context::keyboard_free() const {
  return text_focus_ == 0 && !ImGui::GetIO().WantTextInput && !any_popup_open();
}

bool Context::any_popup_open() const {
  // Popups opened through ImGui directly count as well as the toolkit's own.
  return open_popup_ != 0 ||
         ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel);
}

void Context::request_repaint(double delay) {
  // Infinite and NaN delays mean at once, like negative ones.
  const double d = std::isfinite(delay) ? std::max(delay, 0.0) : 0.0;
  repaint_delay_ = repaint_delay_ ? std::min(*repaint_delay_, d) : d;
}

// Advances on each call, so call it once per frame and id. With duration 0.2 and frames of 0.05 s
// the step is 0.25, and a change takes four frames; a duration of 0 jumps. Clamping to the goal
// makes the exact comparison at the end reliable.
float Context::animate_bool(ImGuiID id, bool value, float duration) {
  auto [it, added] = animations_.try_emplace(id, Animation{value ? 1.0f : 0.0f, value});
  Animation& a = it->second;
  if (added) {
    return a.value;
  }
  a.target = value;
  const float goal = value ? 1.0f : 0.0f;
  if (a.value != goal) {
    const float step = duration > 0 ? std::clamp(input_.frame_time, 0.0f, 1.0f) / duration : 1.0f;
    a.value = value ? std::min(a.value + step, 1.0f) : std::max(a.value - step, 0.0f);
    if (a.value != goal) {
      request_repaint();
    }
  }
  return a.value;
}

void Context::hover_tooltip(ImGuiID id, std::string text) {
  const ImGuiIO& io = ImGui::GetIO();
  const bool button_down = io.MouseDown[0] || io.MouseDown[1] || io.MouseDown[2];
  const bool moved = io.MouseDelta.x != 0 || io.MouseDelta.y != 0;
  // Timing restarts for a new item, while a button is down, or on movement before the text shows;
  // once shown, it follows the pointer without a new wait.
  if (id != tooltip_id_ || button_down || (moved && !tooltip_shown_)) {
    tooltip_id_ = id;
    tooltip_rest_start_ = input_.time;
    tooltip_shown_ = false;
  }
  tooltip_hovered_this_frame_ = !button_down;
  tooltip_text_ = std::move(text);
}

void Context::show_due_tooltip() {
  if (!tooltip_hovered_this_frame_) {
    tooltip_id_ = 0;
    tooltip_shown_ = false;
    return;
  }
  const double rested = input_.time - tooltip_rest_start_;
  const double delay = style().tooltip_delay;
  if (!tooltip_shown_ && rested < delay) {
    request_repaint(delay - rested);
    return;
  }
  tooltip_shown_ = true;
  const Frame frame = Frame::popup(style());
  const FontId font = style().font(TextStyle::Body);
  const std::string text = tooltip_text_;
  const Margins& m = frame.inner_margin;
  const ImVec2 size = layout_text(*this, text, font, style().text_color, tooltip_max_width).size +
                      ImVec2(m.left + m.right, m.top + m.bottom);
  const ImGuiViewport* viewport = ImGui::GetMainViewport();
  AreaOptions options;
  options.position =
      tooltip_position(ImGui::GetIO().MousePos, size, Rect::from_min_size(viewport->Pos, viewport->Size));
  options.interactable = false;
  options.max_width = tooltip_max_width;
  options.order = AreaOrder::Tooltip;
  show_area(*this, "##corvane tooltip", options, &frame,
            [&](Region& region) { region.label(text, font, style().text_color); });
}

}  // namespace corvane::ui
