// The application's textures and grey-frame objects made on the GPU layer, through the shell's device and
// queue, with the "DICOM view" pipeline they are painted with.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "app/texture_factory.h"
#include "platform/gui/render_state.h"
#include "render/dicom_view_pipeline.h"

namespace corvane::app {

// Textures are drawn by the toolkit's painter under `toolkit_id()`; one dropped during a frame stays alive
// until the renderer has painted that frame, since the frame's draw lists may still name it.
// Linearly filtered textures are uploaded through `bleed_into_transparent`.
std::unique_ptr<TextureFactory> gpu_texture_factory(platform::gui::RenderState render,
                                                    render::DicomViewPipeline pipeline);

// Straight RGBA texels (`rgba` holds width × height of them) in which every fully transparent texel takes
// the alpha-weighted mean colour of its visible neighbours among the eight around it, alpha kept at 0, so
// that linear filtering at the edge of a transparent area mixes in no colour the picture does not show.
// Texels without a visible neighbour keep their colour.
std::vector<std::uint8_t> bleed_into_transparent(std::span<const std::uint8_t> rgba, std::uint32_t width,
                                                 std::uint32_t height);

}  // namespace corvane::app
