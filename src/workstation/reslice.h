// The "CT/MR reslicing" renderer of the workstation panes: the pipeline and its "CT/MR volume" layout, a
// volume's voxels and brick maxima as 3D textures, and the paint step that draws one pane.
#pragma once

#include <imgui.h>

#include <cstdint>
#include <memory>
#include <string_view>

#include "error.h"
#include "platform/gui/gpu.h"
#include "platform/gui/render_state.h"
#include "workstation/bricks.h"
#include "workstation/gpu_upload.h"
#include "workstation/reslice_params.h"
#include "workstation/volume.h"

namespace corvane::workstation {

// A volume on the GPU: "Calibrated DICOM voxels" (columns × rows × slices, padding as NaN) and "DICOM brick
// maxima" (one texel per 8 × 8 × 8 brick), both r32float.
class ResliceVolume final : public GpuVolume {
 public:
  ResliceVolume(std::shared_ptr<const platform::gui::Texture> voxels,
                std::shared_ptr<const platform::gui::Texture> maxima)
      : voxels_(std::move(voxels)), maxima_(std::move(maxima)) {}
  const std::shared_ptr<const platform::gui::Texture>& voxels() const { return voxels_; }
  const std::shared_ptr<const platform::gui::Texture>& maxima() const { return maxima_; }

 private:
  std::shared_ptr<const platform::gui::Texture> voxels_;
  std::shared_ptr<const platform::gui::Texture> maxima_;
};

// The render state it draws through, the "CT/MR reslicing" pipeline and the "CT/MR volume" layout
// (0 the voxels, 1 the `ResliceParams` uniform, 2 the brick maxima). User-interface thread only.
class ResliceRenderer final : public VolumeUploader {
 public:
  ResliceRenderer(platform::gui::RenderState state,
                  std::shared_ptr<const platform::gui::BindGroupLayout> layout,
                  std::shared_ptr<const platform::gui::RenderPipeline> pipeline)
      : state_(std::move(state)), layout_(std::move(layout)), pipeline_(std::move(pipeline)) {}

  // The device's largest 3D texture side.
  std::uint64_t max_texture_side() const override;
  // Refuses a volume with a side over that limit before creating anything; a GPU failure on creation or
  // write (out of GPU memory among them) is the upload's error.
  Result<std::shared_ptr<const GpuVolume>> upload_volume_textures(const DicomVolume& volume,
                                                                  const BrickMaxima& maxima) override;

  const platform::gui::RenderState& state() const { return state_; }
  const std::shared_ptr<const platform::gui::BindGroupLayout>& layout() const { return layout_; }
  const std::shared_ptr<const platform::gui::RenderPipeline>& pipeline() const { return pipeline_; }

 private:
  platform::gui::RenderState state_;
  std::shared_ptr<const platform::gui::BindGroupLayout> layout_;
  std::shared_ptr<const platform::gui::RenderPipeline> pipeline_;
};

// The complete GLSL text of the fragment stage.
std::string reslice_fragment_source();

// Builds the layout and the pipeline; a shader compile or link failure carries the driver's log.
Result<std::shared_ptr<ResliceRenderer>> create_reslice_pipeline(platform::gui::RenderState state);

// Draws `volume` as `params` describe over the pane rectangle `min`–`max` of the painter, under its clip:
// sets the record's sRGB flag from the render state, puts the record in a uniform buffer of its own and
// adds the GPU view. Fails, drawing nothing, for a volume another renderer made or a GPU failure.
Result<void> draw_reslice_view(const ResliceRenderer& renderer, ImDrawList& painter, ImVec2 min, ImVec2 max,
                               const GpuVolume& volume, ResliceParams params);

}  // namespace corvane::workstation
