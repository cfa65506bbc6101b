// The "DICOM view" render pipeline on the GPU layer, the GPU objects of one grey frame, and the paint step
// that windows the frame inside the toolkit's frame.
#pragma once

#include <memory>

#include <imgui.h>

#include "error.h"
#include "platform/gui/gpu.h"
#include "platform/gui/ui_renderer.h"
#include "render/dicom_view.h"

namespace corvane::render {

// The application's "DICOM view" state: the queue and renderer it paints through, whether the window's
// target format is sRGB, the bind group layout and the pipeline.
struct DicomViewPipeline {
  platform::gui::GpuQueue queue;
  std::shared_ptr<platform::gui::UiRenderer> renderer;
  bool srgb_target = false;
  std::shared_ptr<const platform::gui::BindGroupLayout> layout;
  std::shared_ptr<const platform::gui::RenderPipeline> pipeline;
};

// The layout "DICOM view" (0 the frame texture, 1 the lookup words, 2 the window uniform) and the pipeline
// over it. Failure: the device's error, a shader compile or link log among them.
Result<DicomViewPipeline> create_dicom_view_pipeline(const platform::gui::GpuDevice& device,
                                                     std::shared_ptr<platform::gui::UiRenderer> renderer,
                                                     bool srgb_target);

// A grey frame on the GPU: its "DICOM view" bind group (texture, lookup words, window buffer), the 48-byte
// "DICOM window" uniform buffer, and the lookup table's range.
struct FrameGpuState {
  std::shared_ptr<const platform::gui::BindGroup> bind_group;
  std::shared_ptr<const platform::gui::Buffer> window_buffer;
  DicomLutRange lut;
};

// Paints the frame whose whole image lies at `image` on screen, windowed, over the part inside `view` and
// under the painter's current clip: writes the frame's uniform and adds the GPU view to the painter. Nothing
// is painted for an image outside the view, a window not chosen yet, or a uniform that could not be written.
void paint_dicom_view(const DicomViewPipeline& state, ImDrawList& painter, const ScreenRect& view,
                      const ScreenRect& image, const FrameGpuState& frame, const VoiWindow& window,
                      bool invert);

}  // namespace corvane::render
