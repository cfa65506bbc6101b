// What the shell hands the views for GPU work: the device and queue, the toolkit's renderer (which keeps
// paint callback resources until the frame is painted), and whether the window's target is sRGB-encoded.
#pragma once

#include <memory>

#include "platform/gui/gpu.h"
#include "platform/gui/ui_renderer.h"

namespace corvane::platform::gui {

struct RenderState {
  GpuDevice device;
  GpuQueue queue;
  std::shared_ptr<UiRenderer> renderer;
  // The target encodes written colours to sRGB; shaders then write linear values.
  bool target_is_srgb = false;
};

}  // namespace corvane::platform::gui
