// The bottom bar: the version text and the status row (loading indicator, pointer position, pyramid level,
// frame or slice navigation with the cine controls and the wheel-mode switch, the workstation's cursor value
// and hint, the file size and the status message). Cine advances here, once per frame.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "app/viewer_app.h"
#include "dicom/scan.h"
#include "theme/palette.h"
#include "ui/context.h"
#include "ui/frame_input.h"
#include "ui/region.h"
#include "workstation/cine.h"

namespace corvane::app {

inline constexpr float status_bar_height = 26;

// "Frame 7 / 120" or "Slice   7 / 120" (the number padded to the count's width), "第 7 / 120 帧" or "… 层".
std::string frame_slice_label(bool english, std::uint64_t index, std::uint64_t count, bool spatial);

// "512 KB" (at least 1 KB), "3.5 MB", "1.20 GB".
std::string file_size_text(std::uint64_t bytes);

// Adds this frame's wheel events to `steps`: a notch, a page or a large delta is one step; small touchpad
// deltas gather in `accumulator` until 35 points make a step (at most 6 at a time). Scrolling up steps back.
void wheel_steps_from_events(std::span<const ui::WheelEvent> events, float& accumulator, std::int32_t& steps);

// Where a cine step of a study leads: a frame of the selected stack, or in phase mode the matching frame of
// the stack of the next phase.
struct StudyCineTarget {
  StackAddress stack;
  std::uint64_t frame = 0;
  bool operator==(const StudyCineTarget&) const = default;
};
struct StudyCineStep {
  std::optional<StudyCineTarget> target;
  // Phase mode found no location matching the shown frame's centre in the target phase.
  bool no_matching_location = false;
};
// The target of `step` from the shown frame `shown` of the selected stack; `phases` is the stack's phase list
// and `phase_mode` whether it is played. A step past an end wraps only while playing with loop on; a step
// that cannot be taken stops playback.
StudyCineStep study_cine_step(const dicom::DicomScan& index, const StackAddress& selection,
                              std::uint64_t shown,
                              std::span<const std::pair<std::int32_t, std::uint64_t>> phases, bool phase_mode,
                              int step, workstation::PlaybackSettings& playback);

// The wheel-mode combo box; true when the flag changed.
bool show_wheel_mode_switch(ui::Region& row, const theme::ThemePalette& palette, bool english, bool spatial,
                            bool& wheel_zoom);

// The bottom panel. Posts the frame requests of cine and of the slider itself, and moves workstation slices.
// A load shows its indicator only once it has lasted this long: the frames stepped while a stack scrolls or
// plays arrive sooner, and the row keeps still.
inline constexpr auto loading_indicator_delay = std::chrono::milliseconds(150);

// Whether the loading indicator shows at `now` for a load under way (`loading`); `since` keeps when the load
// was first seen and is cleared when none is. While it is not shown yet, `wait` is the time until it is.
struct LoadingIndicator {
  bool shown = false;
  std::optional<Clock::duration> wait;
};
LoadingIndicator loading_indicator(std::optional<Clock::time_point>& since, bool loading,
                                   Clock::time_point now);

void show_bottom_bar(ui::Context& ctx, ViewerApp& app, const theme::ThemePalette& palette,
                     Clock::time_point now);

}  // namespace corvane::app
