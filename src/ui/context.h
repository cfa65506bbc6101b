// The toolkit context: one ImGui context with everything the interface adds to it — the per-theme style,
// the font set, the frame's input with its derived values (zoom factor, smoothed scroll), per-id memory
// and animations, the open popup, the text field with keyboard focus, tooltip timing, the wanted cursor,
// and the hooks through which the window shell is asked for repaints, a new font texture and the window's
// system theme.
#pragma once

#include <any>
#include <cstdint>
#include <functional>
#include <optional>
#include <unordered_map>

#include <imgui.h>

#include "ui/fonts.h"
#include "ui/frame_input.h"
#include "ui/geometry.h"
#include "ui/style.h"

namespace corvane::ui {

enum class ThemePreference : std::uint8_t { System, Dark, Light };

enum class CursorIcon : std::uint8_t {
  Default,
  PointingHand,
  Crosshair,
  Text,
  ResizeHorizontal,
  ResizeVertical,
  Move,
  NotAllowed,
};

struct ContextHooks {
  // Asks the window for a frame after `delay` seconds (0: at once).
  std::function<void(double delay)> request_repaint;
  // The font atlas changed: the renderer uploads its texture again.
  std::function<void()> font_texture_changed;
  // Asks the native window to use the dark (true) or light system theme for its frame.
  std::function<void(bool dark)> system_theme;
};

class Context {
 public:
  Context();
  ~Context();
  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;

  ImGuiContext* imgui() const { return imgui_; }
  ContextHooks& hooks() { return hooks_; }

  // Theme preference and the style installed for each theme.
  void set_theme_preference(ThemePreference preference);
  ThemePreference theme_preference() const { return preference_; }
  // Whether the operating system prefers the dark theme (consulted only under the System preference).
  void set_system_dark(bool dark);
  void set_style(bool dark, const Style& style);
  const Style& style_for(bool dark) const { return dark ? dark_style_ : light_style_; }
  // The style in use now.
  const Style& style() const;
  void send_system_theme(bool dark);

  FontSet& fonts() { return fonts_; }
  const FontSet& fonts() const { return fonts_; }

  // Between frames, before ImGui::NewFrame: bakes new characters into the atlas and tells the renderer.
  void prepare_frame();
  // After ImGui::NewFrame: takes this frame's input.
  void begin_frame(const FrameInput& input);
  // Before ImGui::Render: shows tooltips that are due, applies the wanted cursor, asks for repaints.
  void end_frame();

  const FrameInput& input() const { return input_; }
  double time() const { return input_.time; }
  float frame_time() const { return input_.frame_time; }
  float pixels_per_point() const { return input_.pixels_per_point; }
  // Ctrl and the wheel zoom: the factor of this frame, 1 when none.
  float zoom_delta() const { return zoom_delta_; }
  // The wheel's scroll of this frame in points, as reported, and smoothed over a few frames.
  ImVec2 raw_scroll_delta() const { return raw_scroll_; }
  ImVec2 smooth_scroll_delta() const { return smooth_scroll_; }
  // No widget has keyboard focus and no popup is open.
  bool keyboard_free() const;
  // The text field that has keyboard focus. A field that was not drawn in a frame loses the focus at the
  // frame's end.
  void focus_text(ImGuiID id) { text_focus_ = id; }
  bool has_text_focus(ImGuiID id) const { return text_focus_ == id && id != 0; }
  void release_text_focus() { text_focus_ = 0; }
  // The focused field was drawn in this frame.
  void note_text_drawn() { text_drawn_ = true; }

  // A request for a frame at once or after `delay` seconds; the earliest request of a frame wins.
  void request_repaint(double delay = 0.0);

  // The frame just built does not yet show where its input and changes lead: a click or release was taken,
  // a popup opened or closed, or an area is drawn at a size it has only in the next frame. The window then
  // draws the frames that follow without waiting for input.
  void note_unsettled() { unsettled_ = true; }
  bool unsettled() const { return unsettled_; }

  void set_cursor(CursorIcon icon) { cursor_ = icon; }
  // The cursor the interface wants in this frame; the window maps it to the platform's cursor.
  CursorIcon wanted_cursor() const { return cursor_; }

  // Per-id memory that lives until cleared.
  template <typename T>
  T& temp(ImGuiID id, T initial = T{}) {
    auto [it, added] = memory_.try_emplace(id, std::move(initial));
    if (!added && it->second.type() != typeid(T)) {
      it->second = T{};
    }
    return *std::any_cast<T>(&it->second);
  }
  void clear_temp(ImGuiID id) { memory_.erase(id); }

  // An animated boolean: 0 … 1, moving linearly towards `value` over the style's animation time; the first
  // call for an id starts at `value`. Asks for repaints while it moves.
  float animate_bool(ImGuiID id, bool value) { return animate_bool(id, value, style().animation_time); }
  float animate_bool(ImGuiID id, bool value, float duration);

  // The popup memory: at most one popup is open at a time.
  bool is_popup_open(ImGuiID id) const { return open_popup_ == id && id != 0; }
  void open_popup(ImGuiID id) { open_popup_ = id; }
  void close_popup() { open_popup_ = 0; }
  void toggle_popup(ImGuiID id) { open_popup_ = is_popup_open(id) ? 0 : id; }
  // The open popup was drawn in this frame; one that was not (its widget is gone) is closed at the frame's
  // end.
  void note_popup_drawn() { popup_drawn_ = true; }
  bool any_popup_open() const;

  // Hover of an item for its tooltip this frame; the text shows once the pointer rested long enough.
  void hover_tooltip(ImGuiID id, std::string text);
  // The item whose tooltip is being timed (0: none) and how long the pointer has rested on it.
  ImGuiID tooltip_candidate() const { return tooltip_id_; }

  // The screen space left for panels in this frame; each panel takes its part.
  Rect& panel_space() { return panel_space_; }

  // Bookkeeping of items that sense drags: whether a drag of `id` has passed the threshold.
  struct DragState {
    ImGuiID id = 0;
    bool dragging = false;
    int button = -1;
  };
  DragState& drag_state() { return drag_; }

 private:
  void show_due_tooltip();

  ImGuiContext* imgui_;
  ImGuiContext* previous_;
  ContextHooks hooks_;
  ThemePreference preference_ = ThemePreference::System;
  bool system_dark_ = true;
  Style dark_style_;
  Style light_style_;
  FontSet fonts_;

  FrameInput input_;
  float zoom_delta_ = 1.0f;
  ImVec2 raw_scroll_{0, 0};
  ImVec2 smooth_scroll_{0, 0};
  ImVec2 unprocessed_scroll_{0, 0};
  CursorIcon cursor_ = CursorIcon::Default;
  std::optional<double> repaint_delay_;
  bool unsettled_ = false;
  ImGuiID popup_at_begin_ = 0;

  std::unordered_map<ImGuiID, std::any> memory_;
  struct Animation {
    float value = 0;
    bool target = false;
  };
  std::unordered_map<ImGuiID, Animation> animations_;
  ImGuiID open_popup_ = 0;
  bool popup_drawn_ = false;
  ImGuiID text_focus_ = 0;
  bool text_drawn_ = false;

  ImGuiID tooltip_id_ = 0;
  double tooltip_rest_start_ = 0;
  bool tooltip_hovered_this_frame_ = false;
  bool tooltip_shown_ = false;
  std::string tooltip_text_;

  Rect panel_space_;
  DragState drag_;
};

// The pointer's position in the window; none while the window has no pointer position.
inline std::optional<ImVec2> pointer_position() {
  if (!ImGui::IsMousePosValid()) {
    return std::nullopt;
  }
  return ImGui::GetIO().MousePos;
}

// The conversion of wheel lines and pages into points.
inline constexpr float points_per_wheel_line = 35.0f;
inline constexpr float points_per_wheel_page = 350.0f;

}  // namespace corvane::ui
