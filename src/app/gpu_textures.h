// The application's textures and grey-frame objects made on the GPU layer, through the shell's device and
// queue, with the "DICOM view" pipeline they are painted with.
#pragma once

#include <memory>

#include "app/texture_factory.h"
#include "platform/gui/render_state.h"
#include "render/dicom_view_pipeline.h"

namespace corvane::app {

// Textures are drawn by the toolkit's painter under `toolkit_id()`; one dropped during a frame stays alive
// until the renderer has painted that frame, since the frame's draw lists may still name it.
std::unique_ptr<TextureFactory> gpu_texture_factory(platform::gui::RenderState render,
                                                    render::DicomViewPipeline pipeline);

}  // namespace corvane::app
