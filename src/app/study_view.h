// One DICOM frame in the central view: its image size with the display aspect, the wheel's frame steps, the
// RGB quad, windowing by a right drag, the GPU paint of a grey frame and the orientation labels at its edges.
#pragma once

#include <cstdint>
#include <optional>

#include <imgui.h>

#include "app/documents.h"
#include "app/shortcuts.h"
#include "app/view_geometry.h"
#include "dicom/gray.h"
#include "dicom/header.h"
#include "render/dicom_view.h"
#include "render/dicom_view_pipeline.h"
#include "ui/painter.h"

namespace corvane::app {

// The record of the frame the study shows; none while no frame is shown.
const dicom::FrameRecord* shown_frame_record(const StudyDocument& study);
// The shown frame's size: columns across, rows × the display aspect down (spacing across over spacing
// down, held within 0.01 … 100; 1 without a spacing).
std::optional<ImageSize> study_image_size(const StudyDocument& study);
// The selected stack holds at least 2 frames.
bool study_is_multi_frame(const StudyDocument& study);

// The frames the wheel steps this frame, for wheel input that steps rather than zooms: a mouse wheel steps
// one frame per frame (back for a positive delta) and empties the accumulator; a touchpad accumulates.
std::int32_t wheel_frame_steps(float& accumulator, const WheelInput& wheel);

// A right drag by `delta` points: a lookup-table window first becomes the frame's default window with the
// linear exact function; then the centre falls as the pointer goes down and the width grows as it goes
// right, by 0.5 % of the width per point (0.05 … 1000); the centre stays within the 32-bit float range and
// the width within 1 … its largest value.
void window_by_drag(render::VoiWindow& window, const dicom::GrayFrame& frame, ImVec2 delta);

// The texture over the rectangle, whole and untinted.
void paint_image_quad(const ui::Painter& painter, ImTextureID texture, ui::Rect rect);

// The four orientation markers (left, right, top, bottom) 12 points in from the view's edges at 13 points,
// each on a rounded box. While the zoom bar is shown in `bar_slot`, the bottom marker sits 12 points above
// the slot instead, so that the bar does not hide it.
void draw_edge_labels(const ui::Painter& painter, ui::Rect view, const dicom::OrientationMarkers& markers,
                      ui::Color32 box, ui::Color32 text, std::optional<ui::Rect> bar_slot);

// Paints the study's frame at `image` on screen: the RGB texture, or the grey frame windowed through the
// "DICOM view" pipeline (when there is one) with its edge labels clear of the zoom bar's slot.
void draw_study_frame(const StudyDocument& study, const ui::Painter& painter, ui::Rect view, ui::Rect image,
                      const render::DicomViewPipeline* pipeline, ui::Color32 label_box,
                      ui::Color32 label_text, std::optional<ui::Rect> bar_slot);

}  // namespace corvane::app
