// How the application makes its GPU objects: RGBA textures and the per-frame objects of a grey DICOM frame,
// behind an interface so that the window-free logic can be run with a stand-in.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "dicom/gray.h"
#include "error.h"
#include "render/dicom_view_pipeline.h"
#include "render/view_types.h"

namespace corvane::app {

// A texture of the window layer; dropping it releases it.
using TextureHandle = std::unique_ptr<render::ViewTexture>;

enum class TextureFilter : std::uint8_t { Linear, Nearest };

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

  // The frame's r32float texture "DICOM frame" (its `pixels`, columns × rows values, rows top to bottom),
  // the "DICOM VOI LUT" buffer of the lookup words and the 48-byte "DICOM window" buffer, bound by the
  // "DICOM view" bind group; the lookup table's range is left to the caller. Failure: the device's error,
  // out of memory among them.
  virtual Result<render::FrameGpuState> create_gray_frame(const dicom::GrayFrame& frame,
                                                          std::span<const std::uint32_t> lookup_words) = 0;
};

}  // namespace corvane::app
