// `GpuViewCallback` inside the toolkit's frame. The OpenGL renderer sets neither viewport nor scissor before
// a user callback and restores none of its state after one, so the callback sets both itself and is
// followed by the renderer's state reset.
#include "platform/gui/gpu_view.h"

#include <GL/glcorearb.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include "numeric.h"

namespace corvane::platform::gui {

namespace {

// A view waiting in a draw list for the renderer to reach it.
struct ScheduledView {
  // Not owned: the renderer must still exist when the draw list is painted, since the callback
  // asks it for the current frame.
  const UiRenderer* renderer;
  ImVec4 rect;
  GpuViewCallback callback;
};

void run_scheduled_view(const ImDrawList*, const ImDrawCmd* command) {
  const auto* view = static_cast<const ScheduledView*>(command->UserCallbackData);
  // The draw data exists only while the renderer paints; without it there is no scale or
  // framebuffer size to place the view by, so nothing is drawn.
  const ImDrawData* frame = view->renderer->painting();
  if (frame == nullptr) {
    return;
  }
  if (const auto placement = place_gpu_view(view->rect, command->ClipRect, *frame)) {
    paint_gpu_view(view->callback, *placement);
  }
}

bool finite(ImVec2 point) {
  return std::isfinite(point.x) && std::isfinite(point.y);
}

}  // namespace

std::optional<GpuViewPlacement> place_gpu_view(const ImVec4& rect, const ImVec4& clip,
                                               const ImDrawData& draw_data) {
  const ImVec2 offset = draw_data.DisplayPos;
  const ImVec2 scale = draw_data.FramebufferScale;
  // The renderer's own framebuffer size, truncated as it truncates it.
  const auto framebuffer_width = saturating_cast<std::int32_t>(draw_data.DisplaySize.x * scale.x);
  const auto framebuffer_height = saturating_cast<std::int32_t>(draw_data.DisplaySize.y * scale.y);
  if (framebuffer_width <= 0 || framebuffer_height <= 0) {
    return std::nullopt;
  }
  const auto to_x = [&](float x) {
    // Saturating before the clamp keeps huge clip coordinates from overflowing the integer; the
    // clamp then holds the edge inside the framebuffer.
    return std::clamp(saturating_cast<std::int32_t>((x - offset.x) * scale.x), 0, framebuffer_width);
  };
  const auto to_y = [&](float y) {
    return std::clamp(saturating_cast<std::int32_t>((y - offset.y) * scale.y), 0, framebuffer_height);
  };
  // The scissor is the overlap of clip and view. Edges that do not overlap come out crossed or
  // equal, which the test below catches.
  const std::int32_t clip_left = to_x(std::max(clip.x, rect.x));
  const std::int32_t clip_top = to_y(std::max(clip.y, rect.y));
  const std::int32_t clip_right = to_x(std::min(clip.z, rect.z));
  const std::int32_t clip_bottom = to_y(std::min(clip.w, rect.w));
  if (clip_right <= clip_left || clip_bottom <= clip_top) {
    return std::nullopt;
  }
  GpuViewPlacement placement;
  placement.viewport_x = (rect.x - offset.x) * scale.x;
  // OpenGL counts y from the bottom, so the view's lower edge gives its origin. With 800 × 600
  // points at scale 2, a view from (100, 50) to (300, 250) gets y = 1200 - 250 * 2 = 700, x = 200
  // and a size of 400 × 400. The viewport keeps the whole view even when clipped, so the picture
  // is cut, not squeezed.
  placement.viewport_y = static_cast<float>(framebuffer_height) - (rect.w - offset.y) * scale.y;
  placement.viewport_width = (rect.z - rect.x) * scale.x;
  placement.viewport_height = (rect.w - rect.y) * scale.y;
  placement.scissor_x = clip_left;
  placement.scissor_y = framebuffer_height - clip_bottom;
  placement.scissor_width = clip_right - clip_left;
  placement.scissor_height = clip_bottom - clip_top;
  return placement;
}

void add_gpu_view(UiRenderer& renderer, ImDrawList& painter, ImVec2 min, ImVec2 max,
                  GpuViewCallback callback) {
  // Equal or swapped corners are refused here along with missing handles, so no callback is queued
  // for them.
  if (!finite(min) || !finite(max) || !(max.x > min.x) || !(max.y > min.y) || callback.pipeline == nullptr ||
      callback.bind_group == nullptr) {
    return;
  }
  auto view = std::make_shared<ScheduledView>(
      ScheduledView{&renderer, ImVec4(min.x, min.y, max.x, max.y), std::move(callback)});
  // The draw list gets only a raw pointer; the shared pointer handed to the renderer below keeps
  // the same object at the same address until it is painted.
  painter.AddCallback(run_scheduled_view, view.get());
  painter.AddCallback(ImDrawCallback_ResetRenderState, nullptr);
  renderer.keep_until_painted(std::move(view));
}

void paint_gpu_view(const GpuViewCallback& callback, const GpuViewPlacement& placement) {
  if (callback.pipeline == nullptr || callback.bind_group == nullptr) {
    return;
  }
  // The indexed call takes floats, where `glViewport` would round a view at a fractional scale to
  // whole pixels.
  glViewportIndexedf(0, placement.viewport_x, placement.viewport_y, placement.viewport_width,
                     placement.viewport_height);
  glEnable(GL_SCISSOR_TEST);
  glScissor(placement.scissor_x, placement.scissor_y, placement.scissor_width, placement.scissor_height);
  draw_full_view(*callback.pipeline, *callback.bind_group);
}

}  // namespace corvane::platform::gui
