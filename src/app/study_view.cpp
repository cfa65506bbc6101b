// Showing and handling one DICOM frame in the central view.
#include "app/study_view.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "ui/text.h"
#include "workstation/state.h"

namespace corvane::app {

namespace {

// Finds the shown frame of a study, derives its size on screen, paints it, and turns wheel and
// drag input into frame steps and window changes. shown_frame_record is the common lookup behind
// both the image size and the orientation labels. Nothing is stored here: the wheel accumulator
// and the window belong to the caller and are changed in place. draw_study_frame prefers the RGB
// texture and otherwise needs the grey frame, its GPU state and a window function together.
constexpr float kFloatMax = std::numeric_limits<float>::max();

const dicom::DicomStack* selected_stack(const StudyDocument& study) {
  return study.index ? workstation::find_stack(*study.index, study.selection) : nullptr;
}

render::ScreenRect screen_rect(ui::Rect rect) {
  return {{rect.min.x, rect.min.y}, {rect.max.x, rect.max.y}};
}

// One label: its layout placed by `place` from its size, on its box.
template <typename Place>
void edge_label(const ui::Painter& painter, const std::string& text, ui::Color32 box, ui::Color32 color,
                Place place) {
  const ui::TextLayout layout = ui::layout_text(painter.ctx(), text, ui::proportional(13), color);
  const ImVec2 pos = place(layout.size);
  const ui::Rect rect = ui::Rect::from_min_size(pos, layout.size);
  // Negative margins grow the box beyond the text. It is filled first so that the text lies on
  // top.
  painter.rect_filled(rect.shrink(ui::Margins{-6, -6, -3, -3}), 4, box);
  painter.text(pos, layout);
}

}  // namespace

const dicom::FrameRecord* shown_frame_record(const StudyDocument& study) {
  const dicom::DicomStack* stack = selected_stack(study);
  // The shown index is checked against the currently selected stack, so an index beyond its end
  // yields null instead of an invalid read.
  if (stack == nullptr || !study.frame_shown || *study.frame_shown >= stack->frames.size()) {
    return nullptr;
  }
  return &stack->frames[*study.frame_shown];
}

std::optional<ImageSize> study_image_size(const StudyDocument& study) {
  const dicom::FrameRecord* record = shown_frame_record(study);
  if (record == nullptr) {
    return std::nullopt;
  }
  double aspect = 1;
  if (record->display_spacing) {
    // With spacings 2 and 1, a frame of 512 × 256 becomes 512 × 512. A zero divisor gives
    // infinity, which the clamp turns into 100, while 0 / 0 gives NaN, which needs its own test
    // and counts as square.
    const double ratio = (*record->display_spacing)[0] / (*record->display_spacing)[1];
    aspect = std::isnan(ratio) ? 1.0 : std::clamp(ratio, 0.01, 100.0);
  }
  return image_size(record->columns, record->rows * aspect);
}

bool study_is_multi_frame(const StudyDocument& study) {
  const dicom::DicomStack* stack = selected_stack(study);
  return stack != nullptr && stack->frames.size() >= 2;
}

std::int32_t wheel_frame_steps(float& accumulator, const WheelInput& wheel) {
  return wheel_steps(accumulator, wheel.delta, wheel.mouse_wheel);
}

void window_by_drag(render::VoiWindow& window, const dicom::GrayFrame& frame, ImVec2 delta) {
  // A lookup table has no centre and width to drag, so the frame's defaults become the starting
  // point.
  if (window.function == static_cast<std::int32_t>(dicom::VoiFunction::Lut)) {
    window = {static_cast<std::int32_t>(dicom::VoiFunction::LinearExact), frame.default_center,
              frame.default_width};
  }
  // Taken from the width before the drag and used for both values: at width 400 the step is 2, so
  // 10 points right and 5 down give width 420 and a centre lower by 10.
  const float step = std::clamp(0.005f * window.width, 0.05f, 1000.0f);
  const float center = window.center - step * delta.y;
  const float width = window.width + step * delta.x;
  // Clamping turns an infinite result into the largest finite value, and NaN keeps the previous
  // one.
  window.center = std::isnan(center) ? window.center : std::clamp(center, -kFloatMax, kFloatMax);
  window.width = std::isnan(width) ? window.width : std::clamp(width, 1.0f, kFloatMax);
}

void paint_image_quad(const ui::Painter& painter, ImTextureID texture, ui::Rect rect) {
  painter.image(texture, rect, {0, 0}, {1, 1}, ui::white);
}

void draw_edge_labels(const ui::Painter& painter, ui::Rect view, const dicom::OrientationMarkers& markers,
                      ui::Color32 box, ui::Color32 text, std::optional<ui::Rect> bar_slot) {
  const ImVec2 middle = view.center();
  const float bottom = bar_slot ? std::min(bar_slot->min.y, view.max.y) : view.max.y;
  edge_label(painter, markers.left, box, text, [&](ImVec2 size) {
    return ImVec2{view.min.x + 12, middle.y - size.y / 2};
  });
  edge_label(painter, markers.right, box, text, [&](ImVec2 size) {
    return ImVec2{view.max.x - 12 - size.x, middle.y - size.y / 2};
  });
  edge_label(painter, markers.top, box, text, [&](ImVec2 size) {
    return ImVec2{middle.x - size.x / 2, view.min.y + 12};
  });
  edge_label(painter, markers.bottom, box, text, [&](ImVec2 size) {
    return ImVec2{middle.x - size.x / 2, bottom - 12 - size.y};
  });
}

void draw_study_frame(const StudyDocument& study, const ui::Painter& painter, ui::Rect view, ui::Rect image,
                      const render::DicomViewPipeline* pipeline, ui::Color32 label_box,
                      ui::Color32 label_text, std::optional<ui::Rect> bar_slot) {
  if (study.rgb_texture) {
    paint_image_quad(painter, study.rgb_texture->toolkit_id(), image);
  }
  if (!study.gray_frame || !study.gpu_frame || !study.gpu_frame->bind_group ||
      study.window.function == render::kNoVoiFunction) {
    return;
  }
  if (pipeline != nullptr) {
    const render::FrameGpuState& frame = *study.gpu_frame;
    ImDrawList& list = *painter.draw_list();
    list.PushClipRect(painter.clip().min, painter.clip().max, true);
    render::paint_dicom_view(*pipeline, list, screen_rect(view), screen_rect(image), frame, study.window,
                             study.gray_frame->invert != study.invert);
    list.PopClipRect();
  }
  const dicom::FrameRecord* record = shown_frame_record(study);
  if (record != nullptr && record->orientation_markers) {
    draw_edge_labels(painter, view, *record->orientation_markers, label_box, label_text, bar_slot);
  }
}

}  // namespace corvane::app
