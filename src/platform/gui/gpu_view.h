// `GpuViewCallback`: a GPU-drawn view painted by the toolkit's renderer inside its frame, over a rectangle of
// the screen, with the viewport and scissor the view needs; and the pixel rectangles those come from.
#pragma once

#include <imgui.h>

#include <cstdint>
#include <memory>
#include <optional>

#include "platform/gui/gpu.h"
#include "platform/gui/ui_renderer.h"

namespace corvane::platform::gui {

// What a GPU-drawn view hands to the painter: drawn with the pipeline and the bind group as group 0.
struct GpuViewCallback {
  std::shared_ptr<const RenderPipeline> pipeline;
  std::shared_ptr<const BindGroup> bind_group;
};

// Where a view lands in the framebuffer, in pixels with the origin at the bottom-left corner: the viewport
// over the view's rectangle (fractional), and the scissor from the painter's clip rectangle.
struct GpuViewPlacement {
  float viewport_x = 0;
  float viewport_y = 0;
  float viewport_width = 0;
  float viewport_height = 0;
  std::int32_t scissor_x = 0;
  std::int32_t scissor_y = 0;
  std::int32_t scissor_width = 0;
  std::int32_t scissor_height = 0;
};

// The placement of `rect` (min.x, min.y, max.x, max.y in points, y down) clipped by `clip` (the same form)
// on the frame of `draw_data`; nothing when the clipped area or the framebuffer is empty.
std::optional<GpuViewPlacement> place_gpu_view(const ImVec4& rect, const ImVec4& clip,
                                               const ImDrawData& draw_data);

// Adds the view to the painter over the rectangle from `min` to `max`, under the painter's current clip
// rectangle, followed by a reset of the renderer's own state. The renderer keeps the pipeline and bind group
// alive until the frame has been painted. A rectangle without area, or not finite, adds nothing.
void add_gpu_view(UiRenderer& renderer, ImDrawList& painter, ImVec2 min, ImVec2 max,
                  GpuViewCallback callback);

// The paint step: sets the placement's viewport and scissor and draws the full-view triangle.
void paint_gpu_view(const GpuViewCallback& callback, const GpuViewPlacement& placement);

}  // namespace corvane::platform::gui
