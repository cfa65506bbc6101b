// Building the "DICOM view" pipeline and painting a frame through it.
#include "render/dicom_view_pipeline.h"

#include <span>
#include <utility>

#include "platform/gui/gpu_view.h"

namespace corvane::render {

namespace gui = platform::gui;

// Builds in dependency order: the layout first, then the pipeline over it. Either failure returns
// the device's error and no partial state. `srgb_target` does not affect the pipeline itself; it
// is kept so that each paint can pass it into the uniform.
Result<DicomViewPipeline> create_dicom_view_pipeline(const gui::GpuDevice& device,
                                                     std::shared_ptr<gui::UiRenderer> renderer,
                                                     bool srgb_target) {
  auto layout = device.create_bind_group_layout("DICOM view", {{0, gui::BindingType::Texture2D},
                                                               {1, gui::BindingType::ReadOnlyStorageBuffer},
                                                               {2, gui::BindingType::UniformBuffer}});
  if (!layout) {
    return fail(std::move(layout.error()));
  }
  const std::string vertex = dicom_view_shader(ShaderStage::Vertex);
  const std::string fragment = dicom_view_shader(ShaderStage::Fragment);
  // The layout is passed here without being moved, because the returned state takes it over
  // afterwards.
  auto pipeline = device.create_render_pipeline({"DICOM view", *layout, vertex, fragment});
  if (!pipeline) {
    return fail(std::move(pipeline.error()));
  }
  return DicomViewPipeline{gui::GpuQueue{}, std::move(renderer), srgb_target, std::move(*layout),
                           std::move(*pipeline)};
}

void paint_dicom_view(const DicomViewPipeline& state, ImDrawList& painter, const ScreenRect& view,
                      const ScreenRect& image, const FrameGpuState& frame, const VoiWindow& window,
                      bool invert) {
  // An unchosen window has to stop here, since `place_dicom_view` requires a real function number.
  // The frame's GPU objects and the renderer are dereferenced further down, so they must be
  // present too.
  if (window.function == kNoVoiFunction || !frame.bind_group || !frame.window_buffer || !state.renderer) {
    return;
  }
  const auto placement = place_dicom_view(view, image, window, frame.lut, invert, state.srgb_target);
  if (!placement) {
    return;
  }
  // The uniform goes out before the view is added to the draw list. If the write fails nothing is
  // added, as the frame would otherwise be drawn with a window and crop that do not belong to this
  // call.
  if (!state.queue.write_buffer(*frame.window_buffer, 0, std::as_bytes(std::span(&placement->params, 1)))) {
    return;
  }
  // The rectangle must be the visible part and not `image`: the texture coordinates just written
  // cover only that part, and a larger rectangle would stretch it.
  gui::add_gpu_view(*state.renderer, painter, {placement->visible.min.x, placement->visible.min.y},
                    {placement->visible.max.x, placement->visible.max.y}, {state.pipeline, frame.bind_group});
}

}  // namespace corvane::render
