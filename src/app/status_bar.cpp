// The bottom bar's items in their order, the study's and the workstation's navigation with cine, and the
// texts and wheel rule they use.
#include "app/status_bar.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include <fmt/format.h>

#include "app/open_road.h"
#include "app/settings.h"
#include "app/shortcuts.h"
#include "app/status.h"
#include "app/view_geometry.h"
#include "app/workstation_link.h"
#include "localized_text.h"
#include "numeric.h"
#include "theme/rows.h"
#include "theme/sliders.h"
#include "ui/area.h"
#include "ui/panels.h"
#include "ui/text.h"
#include "workstation/cine_controls.h"
#include "workstation/geometry.h"
#include "workstation/navigation.h"

namespace corvane::app {

namespace {

constexpr ui::FontId item_font = ui::proportional(12);
// Fixed-width digits, together with the padding in frame_slice_label, keep the rest of the row
// from shifting while the numbers run.
constexpr ui::FontId number_font = ui::monospace(12);

// The status row with its first-item flag: every item but the first follows a separator.
struct StatusRow {
  ui::Region& row;
  const theme::ThemePalette& palette;
  bool first = true;

  // Call this once before a new item. A widget drawn without it, such as the phase label after the
  // cine controls, joins the item before it.
  void separator() {
    if (!first) {
      row.painter().rect_filled(row.allocate_space({1, 12}), 0, palette.separator);
    }
    first = false;
  }
  ui::Response item(std::string_view text, ui::Color32 color, ui::FontId font = item_font) {
    separator();
    return row.label(text, font, color, false);
  }
  // A label shortened with "…" to the room left, showing the whole text on hover.
  void truncated(const std::string& text, ui::Color32 color) {
    separator();
    // Measured after the separator has taken its space, so the text is cut to the room that is
    // really left.
    const std::string shown = ui::shorten_end(row.ctx(), text, item_font, row.available_width());
    row.label(shown, item_font, color, false).on_hover_text(text);
  }
};

// The upper bounds are exclusive: with a width of 512, x = 511.9 is inside and x = 512 is not.
bool inside(const std::pair<double, double>& p, double width, double height) {
  return p.first >= 0 && p.first < width && p.second >= 0 && p.second < height;
}

// A pane's volume is on its way while it is built and while it goes to the GPU.
bool pane_loading(const workstation::WorkstationPane& pane) {
  return pane.job.has_value() || pane.upload != nullptr;
}

bool volume_jobs_running(const workstation::Workstation& station) {
  if (pane_loading(station.main) || station.phase_job) {
    return true;
  }
  return std::ranges::any_of(station.comparison_panes,
                             [](const auto& pane) { return pane.has_value() && pane_loading(*pane); });
}

// The indicator is held back during playback, where it would flicker as frames load. A study must
// already show a frame for that, so its first load is still announced.
bool loading_shown(const ViewerApp& app, bool workstation_shown) {
  if (workstation_shown) {
    return volume_jobs_running(*app.workstation) && !app.playback.playing;
  }
  const auto* study = std::get_if<StudyDocument>(&app.document);
  const bool playing_shown_study = app.playback.playing && study != nullptr && study->frame_shown.has_value();
  return app.loading && !playing_shown_study;
}

// Whether the working pane's slices lie in space.
bool workstation_spatial(workstation::Workstation& station) {
  if (station.mode == workstation::WorkstationMode::Mpr) {
    return true;
  }
  // Outside MPR the answer depends on the volume's geometry. It chooses between the words for
  // slice and frame in the label and the wheel switch.
  const workstation::WorkstationPane* pane = workstation::working_pane(station);
  return pane != nullptr && pane->volume && pane->volume->volume && pane->volume->volume->geometry.valid;
}

std::string_view workstation_hint(const workstation::Workstation& station, bool wheel_zoom, bool english) {
  // Tested before the wheel mode, which has no part in the 3D hint.
  if (station.mode == workstation::WorkstationMode::ThreeD) {
    return pick(english, "拖动旋转 · 滚轮缩放 · 单击表面定位到三平面",
                "Drag: rotate · Wheel: zoom · Click surface: locate in MPR");
  }
  if (wheel_zoom) {
    return pick(english, "滚轮缩放 · Shift＋滚轮翻层 · 中键平移 · 右键调窗",
                "Wheel: zoom · Shift-wheel: scroll · Middle drag: pan · Right drag: window");
  }
  return pick(english, "滚轮翻层 · Shift＋滚轮缩放 · 中键平移 · 右键调窗",
              "Wheel: scroll · Shift-wheel: zoom · Middle drag: pan · Right drag: window");
}

void show_workstation_group(StatusRow& status, ViewerApp& app, Clock::time_point now) {
  workstation::Workstation& station = *app.workstation;
  workstation::PlaybackSettings& playback = app.playback;
  const bool english = app.english;
  ui::Region& row = status.row;
  const auto position = workstation::current_slice_index(station);
  // At least two slices are required, which also keeps the divisor `last` below from being zero.
  if (position && position->count >= 2) {
    status.separator();
    const bool ready = !volume_jobs_running(station);
    // The `false` stands where the study group passes phases_available, so no phase playback is
    // offered here.
    const int step =
        workstation::advance_cine(playback, row, status.palette, english, position->count, false, ready, now);
    if (step != 0) {
      // The step is applied to a freshly read position. If there is none any more, or the move is
      // refused, playback stops instead of trying again on each frame.
      const auto again = workstation::current_slice_index(station);
      if (!again) {
        playback.playing = false;
      } else if (const auto target =
                     workstation::apply_cine_step(playback, again->index, again->count, step)) {
        if (!workstation::go_to_slice(station, *target)) {
          playback.playing = false;
        }
      }
    }
    const bool spatial = workstation_spatial(station);
    // The label and the slider use the position read before the cine step, so a step taken above
    // appears in them on the next frame.
    status.item(frame_slice_label(english, position->index, position->count, spatial),
                status.palette.text_secondary, number_font);
    const auto last = static_cast<float>(position->count - 1);
    // Index and fraction convert through count - 1, so both ends can be reached: with 5 slices,
    // index 2 gives 2 / 4 = 0.5, and a drag to 0.4 gives 1.6, rounded to index 2.
    const theme::SliderBar slider =
        theme::slider_bar(row, status.palette, 100, static_cast<float>(position->index) / last);
    if (slider.fraction) {
      playback.playing = false;
      workstation::go_to_slice(station, saturating_round<std::uint64_t>(*slider.fraction * last));
    }
    // Over the slider the wheel steps through slices whichever wheel mode is chosen, with an
    // accumulator of its own for touchpad travel.
    if (slider.response.hovered) {
      std::int32_t steps = 0;
      wheel_steps_from_events(row.ctx().input().wheel_events, app.slider_wheel_accumulator, steps);
      if (steps != 0) {
        playback.playing = false;
        workstation::step_slice(station, steps, false);
      }
    }
    status.separator();
    if (show_wheel_mode_switch(row, status.palette, english, spatial, app.wheel_zoom_mode)) {
      // Travel gathered under the old mode must not count towards a step after the switch.
      app.slider_wheel_accumulator = 0;
      save_wheel_mode(app.settings_folder, app.wheel_zoom_mode);
    }
  }
  if (const auto value = workstation::cursor_value_text(station, english)) {
    status.item(*value, status.palette.text_secondary, number_font);
  }
  // Chosen after the switch has run, so a changed mode is reflected in the hint on the same frame.
  // The hint comes last because it is shortened to whatever room remains.
  const std::string_view hint = workstation_hint(station, app.wheel_zoom_mode, english);
  status.truncated(std::string(hint), status.palette.text_muted);
}

void show_study_group(StatusRow& status, ViewerApp& app, StudyDocument& study, Clock::time_point now) {
  const dicom::DicomScan& index = *study.index;
  const dicom::DicomStack* stack = workstation::find_stack(index, study.selection);
  if (stack == nullptr) {
    return;
  }
  const std::uint64_t n = stack->frames.size();
  if (n <= 1 && !stack->phase) {
    return;
  }
  workstation::PlaybackSettings& playback = app.playback;
  const bool english = app.english;
  const theme::ThemePalette& palette = status.palette;
  ui::Region& row = status.row;
  const std::uint64_t shown = study.frame_shown.value_or(study.frame);
  status.separator();

  const auto phases = workstation::phases_at_position(index, study.selection);
  const bool phases_available = phases.size() >= 2;
  const bool phase_mode = phases_available && playback.phase_playback;
  const std::uint64_t count = phase_mode ? phases.size() : n;
  const bool ready = !app.loading && !app.status;
  const int step =
      workstation::advance_cine(playback, row, palette, english, count, phases_available, ready, now);
  if (phase_mode) {
    row.label(fmt::format("{} {}", pick(english, "时相", "Phase"), stack->phase.value_or(0)), item_font,
              palette.text_secondary, false);
  }
  const StudyCineStep cine =
      study_cine_step(index, study.selection, shown, phases, phase_mode, step, playback);
  if (cine.no_matching_location) {
    row.label(pick(english, "时相空间位置无法匹配", "No matching location in target phase"), item_font,
              palette.warning, false);
  }
  if (app.status) {
    playback.playing = false;
  }

  std::optional<std::uint64_t> moved_to;
  if (n >= 2) {
    const bool spatial = study_modes(study).spatial;
    status.item(frame_slice_label(english, shown, n, spatial), palette.text_secondary, number_font);
    const auto last = static_cast<float>(n - 1);
    const theme::SliderBar slider = theme::slider_bar(row, palette, 100, static_cast<float>(shown) / last);
    if (slider.fraction) {
      moved_to = saturating_round<std::uint64_t>(*slider.fraction * last);
    }
    if (slider.response.hovered) {
      std::int32_t steps = 0;
      wheel_steps_from_events(row.ctx().input().wheel_events, study.wheel_accumulator, steps);
      if (steps != 0) {
        moved_to = stepped_frame(study.frame, steps, n);
      }
    }
    status.separator();
    if (show_wheel_mode_switch(row, palette, english, spatial, app.wheel_zoom_mode)) {
      study.wheel_accumulator = 0;
      save_wheel_mode(app.settings_folder, app.wheel_zoom_mode);
    }
  }

  if (cine.target) {
    if (cine.target->stack == study.selection) {
      study.frame = cine.target->frame;
    }
    request_frame(app, false, cine.target->stack, cine.target->frame);
  }
  if (moved_to) {
    playback.playing = false;
    if (*moved_to != study.frame) {
      study.frame = *moved_to;
      request_frame(app, false, study.selection, *moved_to);
    }
  }
}

void show_slide_items(StatusRow& status, const ViewerApp& app, const SlideDocument& slide) {
  // Pointer and level items describe the pyramid, so an associated image gets none. The check for
  // empty levels must precede front().
  if (slide.associated_name || slide.info.levels.empty()) {
    return;
  }
  const wsi::SlideLevel& base = slide.info.levels.front();
  if (app.hover_position && inside(*app.hover_position, base.width, base.height)) {
    const auto [x, y] = *app.hover_position;
    if (const auto& mpp = slide.info.microns_per_pixel) {
      // The pointer is in base-level pixels, so the scale applies directly: x = 1000 at 0.25 μm
      // per pixel reads 250.0.
      status.item(fmt::format("X {:.1f}  Y {:.1f} μm", x * mpp->first, y * mpp->second),
                  status.palette.text_secondary);
    } else {
      status.item(fmt::format("X {:.0f}  Y {:.0f} px", x, y), status.palette.text_secondary);
    }
  }
  const std::optional<std::uint64_t> level = slide.tiles.finest_level_drawn;
  // The level number comes from the tile state, so it is checked against the level list before it
  // is used as an index.
  if (level && *level < slide.info.levels.size()) {
    const wsi::SlideLevel& drawn = slide.info.levels[*level];
    status.item(fmt::format("{} L{} / {}  ·  {} × {}", pick(app.english, "层级", "Level"), *level,
                            slide.info.levels.size(), drawn.width, drawn.height),
                status.palette.text_muted);
  }
}

void show_status_bar(ui::Region& row, const theme::ThemePalette& palette, ViewerApp& app,
                     Clock::time_point now) {
  row.set_item_spacing_x(10);
  StatusRow status{row, palette};
  const bool english = app.english;
  const bool workstation_shown = app.workstation_shown && app.workstation.has_value();
  const LoadingIndicator loading =
      loading_indicator(app.loading_since, loading_shown(app, workstation_shown), now);
  if (loading.wait) {
    row.ctx().request_repaint(std::chrono::duration<double>(*loading.wait).count());
  }
  if (loading.shown) {
    ui::spinner(row, 12, palette.accent);
    status.first = false;
    row.label(workstation_shown ? pick(english, "正在读取体数据…", "Loading volume…")
                                : pick(english, "正在读取影像…", "Loading image…"),
              item_font, palette.text_secondary, false);
  }
  if (workstation_shown) {
    show_workstation_group(status, app, now);
    return;
  }
  if (const auto* image = std::get_if<raster::RasterDocument>(&app.document)) {
    if (app.hover_position &&
        inside(*app.hover_position, image->image.image.width, image->image.image.height)) {
      status.item(fmt::format("X {:.0f}  Y {:.0f} px", app.hover_position->first, app.hover_position->second),
                  palette.text_secondary);
    }
  } else if (std::holds_alternative<EmptyDocument>(app.document)) {
    if (!app.loading) {
      status.item(pick(english, "本地 · 只读", "Local files · Read-only"), palette.text_muted);
    }
  } else if (const auto* slide = std::get_if<SlideDocument>(&app.document)) {
    show_slide_items(status, app, *slide);
  } else if (auto* study = std::get_if<StudyDocument>(&app.document); study != nullptr && study->index) {
    show_study_group(status, app, *study, now);
  }
  if (app.file_size) {
    status.item(file_size_text(*app.file_size), palette.text_muted);
  }
  if (app.status) {
    status.truncated(status_text(app), palette.error);
  }
}

}  // namespace

std::string frame_slice_label(bool english, std::uint64_t index, std::uint64_t count, bool spatial) {
  // The digits of the count set the padding, so the label keeps its length when the number passes
  // from 9 to 10 or from 99 to 100.
  const std::size_t width = fmt::formatted_size("{}", count);
  const std::uint64_t k = index + 1;
  if (english) {
    return fmt::format("{} {:>{}} / {}", spatial ? "Slice" : "Frame", k, width, count);
  }
  return fmt::format("第 {:>{}} / {} {}", k, width, count, spatial ? "层" : "帧");
}

std::string file_size_text(std::uint64_t bytes) {
  constexpr std::uint64_t kib = 1024;
  constexpr std::uint64_t mib = kib * kib;
  constexpr std::uint64_t gib = mib * kib;
  const auto b = static_cast<double>(bytes);
  // Units are chosen by the exact byte count before rounding, so 1048575 bytes read "1024 KB" and
  // one byte more reads "1.0 MB".
  if (bytes >= gib) {
    return fmt::format("{:.2f} GB", b / static_cast<double>(gib));
  }
  if (bytes >= mib) {
    return fmt::format("{:.1f} MB", b / static_cast<double>(mib));
  }
  // The lower bound makes an empty file read "1 KB" too.
  return fmt::format("{:.0f} KB", std::max(b / static_cast<double>(kib), 1.0));
}

LoadingIndicator loading_indicator(std::optional<Clock::time_point>& since, bool loading,
                                   Clock::time_point now) {
  if (!loading) {
    since.reset();
    return {};
  }
  if (!since) {
    since = now;
  }
  const Clock::duration lasted = now - *since;
  if (lasted >= loading_indicator_delay) {
    return {true, std::nullopt};
  }
  return {false, loading_indicator_delay - lasted};
}

void wheel_steps_from_events(std::span<const ui::WheelEvent> events, float& accumulator,
                             std::int32_t& steps) {
  for (const ui::WheelEvent& event : events) {
    const float dy = event.delta.y;
    steps += wheel_steps(accumulator, dy, mouse_wheel_event(event, dy));
  }
}

StudyCineStep study_cine_step(const dicom::DicomScan& index, const StackAddress& selection,
                              std::uint64_t shown,
                              std::span<const std::pair<std::int32_t, std::uint64_t>> phases, bool phase_mode,
                              int step, workstation::PlaybackSettings& playback) {
  StudyCineStep out;
  const dicom::DicomStack* stack = workstation::find_stack(index, selection);
  if (step == 0 || stack == nullptr) {
    return out;
  }
  std::uint64_t position = shown;
  std::uint64_t count = stack->frames.size();
  if (phase_mode) {
    // In phase mode the position is a place in the phase list, not a frame. With stacks 4, 5 and 6
    // listed and stack 5 selected, position is 1 of 3, and a step of 1 leads to stack 6.
    const auto place =
        std::ranges::find(phases, selection.stack, &std::pair<std::int32_t, std::uint64_t>::second);
    if (place == phases.end()) {
      return out;
    }
    position = static_cast<std::uint64_t>(place - phases.begin());
    count = phases.size();
  }
  if (count < 2) {
    return out;
  }
  const auto t = workstation::apply_cine_step(playback, position, count, step);
  if (!t) {
    return out;
  }
  if (!phase_mode) {
    out.target = StudyCineTarget{selection, *t};
    return out;
  }
  const StackAddress target{selection.study, selection.series, phases[*t].second};
  const dicom::DicomStack* target_stack = workstation::find_stack(index, target);
  std::optional<workstation::StackPointMatch> match;
  if (target_stack != nullptr && shown < stack->frames.size()) {
    const dicom::FrameRecord& frame = stack->frames[shown];
    // Pixel centres lie on whole coordinates, so the middle of 512 columns is (512 - 1) / 2 =
    // 255.5. The third coordinate is the frame's index in its stack.
    const workstation::Vec3 centre{(static_cast<float>(frame.columns) - 1) / 2,
                                   (static_cast<float>(frame.rows) - 1) / 2, static_cast<float>(shown)};
    match = workstation::map_point_to_stack(*stack, centre, *target_stack);
  }
  // Without a matching location playback stops, rather than jumping to a different place in the
  // body.
  if (!match || match->kind != workstation::StackPointMatch::Kind::Found) {
    playback.playing = false;
    out.no_matching_location = true;
    return out;
  }
  // The frame comes from the match and not from `shown`, because the same location can have
  // another index in the target stack.
  out.target = StudyCineTarget{target, match->slice};
  return out;
}

bool show_wheel_mode_switch(ui::Region& row, const theme::ThemePalette& palette, bool english, bool spatial,
                            bool& wheel_zoom) {
  const bool before = wheel_zoom;
  const std::string_view step_word =
      spatial ? pick(english, "切层", "Slice") : pick(english, "切帧", "Frame");
  const std::string_view zoom_word = pick(english, "缩放", "Zoom");
  // Built before the list runs, so a choice made now appears in the box on the next frame.
  // Choosing the current row again leaves the flag as it was and returns false.
  const std::string text =
      fmt::format("{}{}", pick(english, "滚轮：", "Wheel: "), wheel_zoom ? zoom_word : step_word);
  ui::combo_box(row, row.make_id("status wheel mode"), 105, text, [&](ui::Region& list) {
    if (theme::choice_row(list, palette, !wheel_zoom, step_word).clicked()) {
      wheel_zoom = false;
    }
    if (theme::choice_row(list, palette, wheel_zoom, zoom_word).clicked()) {
      wheel_zoom = true;
    }
  }).on_hover_text(pick(english, "Shift 临时切换滚轮动作", "Hold Shift to switch the wheel action"));
  return wheel_zoom != before;
}

void show_bottom_bar(ui::Context& ctx, ViewerApp& app, const theme::ThemePalette& palette,
                     Clock::time_point now) {
  ui::bottom_panel(ctx, "bottom bar", status_bar_height, {{12, 12, 0, 0}, palette.panel},
                   [&](ui::Region& panel) {
                     panel.right_to_left([&](ui::Region& row) {
                       // Placed first from the right, so the version keeps its room and the status
                       // row gets what is left.
                       row.label("v0.4.1", ui::proportional(11.5f), palette.text_muted, false);
                       row.child(ui::Layout::left_to_right(),
                                 [&](ui::Region& status) { show_status_bar(status, palette, app, now); });
                     });
                   });
}

}  // namespace corvane::app
