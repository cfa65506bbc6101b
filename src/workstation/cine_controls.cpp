// The cine buttons, the playback settings popup and the timer's step of each frame.
#include "workstation/cine_controls.h"

#include <array>
#include <chrono>
#include <string_view>

#include "localized_text.h"
#include "theme/buttons.h"
#include "theme/controls.h"
#include "theme/rows.h"
#include "theme/sliders.h"
#include "theme/widget_common.h"
#include "ui/area.h"
#include "ui/context.h"

namespace corvane::workstation {

namespace {

// Used twice: as the popup's minimum width and as the width its content reserves.
constexpr float settings_min_width = 250;

// The three cine buttons; the step of the one pressed.
int show_cine_buttons(ui::Region& row, PlaybackSettings& settings, const theme::ThemePalette& palette,
                      bool english, Clock::time_point now) {
  int step = 0;
  if (theme::small_icon_button(row, palette, theme::Icon::Previous, pick(english, "上一层", "Previous"),
                               false)
          .clicked()) {
    step = press_cine_button(settings, CineButton::Previous, now);
  }
  // Read after Previous, which may just have stopped playback, and before the press below changes
  // it, so that icon, label and highlight agree within the frame.
  const bool playing = settings.playing;
  if (theme::small_icon_button(row, palette, playing ? theme::Icon::Pause : theme::Icon::Play,
                               playing ? pick(english, "暂停", "Pause") : pick(english, "播放", "Play"),
                               playing)
          .clicked()) {
    step = press_cine_button(settings, CineButton::PlayPause, now);
  }
  if (theme::small_icon_button(row, palette, theme::Icon::Next, pick(english, "下一层", "Next"), false)
          .clicked()) {
    step = press_cine_button(settings, CineButton::Next, now);
  }
  return step;
}

}  // namespace

// The controls are drawn before the timer is asked, so a press in this frame has already changed
// the settings when the timer reads them.
int advance_cine(PlaybackSettings& settings, ui::Region& region, const theme::ThemePalette& palette,
                 bool english, std::uint64_t count, bool phases_available, bool may_step,
                 Clock::time_point now) {
  int step = 0;
  region.child(ui::Layout::left_to_right(), [&](ui::Region& row) {
    row.set_item_spacing_x(2);
    // Only the three step buttons depend on there being more than one position; the settings
    // button below sits outside this scope.
    row.enabled_scope(count > 1, [&](ui::Region& buttons) {
      buttons.set_item_spacing_x(2);
      step = show_cine_buttons(buttons, settings, palette, english, now);
    });
    const ui::Response more = theme::small_icon_button(row, palette, theme::Icon::More,
                                                       pick(english, "播放设置", "Playback settings"), false);
    ui::popup_below(row, more, theme::attached_popup_id(more.id), {.min_width = settings_min_width},
                    [&](ui::Region& popup) {
                      show_playback_settings(popup, settings, palette, english, phases_available);
                    });
  });
  // A pressed Previous or Next takes precedence over the timer. A press of Play returns step 0 and
  // goes on to the timer, which finds last_step equal to now and so only schedules the next frame.
  if (step != 0 || !settings.playing || count <= 1) {
    return step;
  }
  const CineTick tick = cine_timer_step(settings, now, count, may_step);
  if (tick.repaint_after) {
    // Asks for a frame one interval ahead, in seconds (0.1 at speed 10), so that playback goes on
    // without user input. This also happens when may_step held the step back.
    region.ctx().request_repaint(std::chrono::duration<double>(*tick.repaint_after).count());
  }
  return tick.step;
}

void show_playback_settings(ui::Region& region, PlaybackSettings& settings,
                            const theme::ThemePalette& palette, bool english, bool phases_available) {
  region.reserve_width(settings_min_width);
  theme::section_header(region, palette, pick(english, "播放设置", "Playback"));
  theme::labelled_row(region, palette, pick(english, "方向", "Direction"), [&](ui::Region& control) {
    const std::array<theme::SegmentItem, 2> items = {
        {{pick(english, "正向", "Forward"), std::nullopt}, {pick(english, "反向", "Reverse"), std::nullopt}}};
    if (const auto clicked = theme::segmented_control(control, palette, items, settings.reverse ? 1 : 0)) {
      settings.reverse = *clicked == 1;
    }
  });
  theme::slider_row(region, palette, theme::speed_row, english, settings.speed);
  theme::toggle_row(region, palette, settings.loop_playback, pick(english, "循环播放", "Loop playback"));
  if (phases_available) {
    theme::toggle_row(region, palette, settings.phase_playback,
                      pick(english, "固定位置播放时相", "Play phases at this position"));
  }
}

}  // namespace corvane::workstation
