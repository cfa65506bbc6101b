// How the application makes its GPU objects: RGBA textures and the per-frame objects of a grey DICOM frame,
// behind an interface so that the window-free logic can be run with a stand-in.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "dicom/gray.h"
#include "error.h"
#include "platform/gui/gpu.h"
#include "render/dicom_view_pipeline.h"
#include "render/view_types.h"

namespace corvane::app {

// A texture of the window layer; dropping it releases it.
using TextureHandle = std::unique_ptr<render::ViewTexture>;

enum class TextureFilter : std::uint8_t { Linear, Nearest };

// The GPU objects of one grey frame: the "DICOM view" bind group over the "DICOM frame" texture and the
// "DICOM VOI LUT" buffer, and the 48-byte "DICOM window" uniform buffer. Dropping it releases them.
class GrayFrameResources {
 public:
  virtual ~GrayFrameResources() = default;
  // What the "DICOM view" paint step draws the frame with.
  virtual std::shared_ptr<const platform::gui::BindGroup> bind_group() const = 0;
  virtual std::shared_ptr<const platform::gui::Buffer> window_buffer() const = 0;
};

class TextureFactory {
 public:
  virtual ~TextureFactory() = default;

  // The device's largest 2D texture side.
  virtual std::uint32_t max_texture_side() const = 0;

  // The "DICOM view" pipeline grey frames are painted with; none when there is no GPU to paint on.
  virtual const render::DicomViewPipeline* dicom_view_pipeline() const = 0;

  // A named texture from width × height straight RGBA pixels, clamped at the edges, without mipmaps.
  // Failure: the device's error (too large, out of memory).
  virtual Result<TextureHandle> create_texture(std::string_view name, std::uint32_t width,
                                               std::uint32_t height, std::span<const std::uint8_t> rgba,
                                               TextureFilter filter) = 0;

  // The frame's r32float texture (its `pixels`, columns × rows values, rows top to bottom), the lookup words,
  // the window buffer and the bind group. Failure: the device's error, out of memory among them.
  virtual Result<std::unique_ptr<GrayFrameResources>> create_gray_frame(
      const dicom::GrayFrame& frame, std::span<const std::uint32_t> lookup_words) = 0;
};

}  // namespace corvane::app
