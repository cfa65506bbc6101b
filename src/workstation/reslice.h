// The "CT/MR reslicing" renderer of the workstation panes: the pipeline and its "CT/MR volume" layout, a
// volume's voxels and brick maxima as 3D textures, and the paint step that draws one pane.
#pragma once

#include <imgui.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "error.h"
#include "platform/gui/gpu.h"
#include "platform/gui/render_state.h"
#include "workstation/bricks.h"
#include "workstation/gpu_upload.h"
#include "workstation/reslice_params.h"
#include "workstation/volume.h"

namespace corvane::workstation {

// A volume on the GPU: "Calibrated DICOM voxels" (columns × rows × slices, padding as NaN) and "DICOM brick
// maxima" (one texel per 8 × 8 × 8 brick), both r32float; and, for each pane cell that draws it, the uniform
// buffer of its `ResliceParams` and the bind group over the three, made on the cell's first draw and
// rewritten on every later one.
class ResliceVolume final : public GpuVolume {
 public:
  struct Cell {
    std::shared_ptr<const platform::gui::Buffer> params;
    std::shared_ptr<const platform::gui::BindGroup> group;
  };

  ResliceVolume(std::shared_ptr<const platform::gui::Texture> voxels,
                std::shared_ptr<const platform::gui::Texture> maxima)
      : voxels_(std::move(voxels)), maxima_(std::move(maxima)) {}
  const std::shared_ptr<const platform::gui::Texture>& voxels() const { return voxels_; }
  const std::shared_ptr<const platform::gui::Texture>& maxima() const { return maxima_; }
  // The objects of pane cell `index`, empty until it first draws. User-interface thread only.
  Cell& cell(std::size_t index) const {
    if (cells_.size() <= index) {
      cells_.resize(index + 1);
    }
    return cells_[index];
  }

 private:
  std::shared_ptr<const platform::gui::Texture> voxels_;
  std::shared_ptr<const platform::gui::Texture> maxima_;
  mutable std::vector<Cell> cells_;
};

// The "CT/MR reslicing" fragment stage is compiled once per family of modes, each holding only its own
// code: a software rasteriser runs every branch of a shader whatever the mode, and the plane would pay
// for the rays. Any mode outside a path's family draws black in it.
enum class ReslicePath : std::uint8_t {
  Plane = 0,  // mode 0
  Slab = 1,   // modes 1 to 3
  Ray = 2,    // modes 4 and 5
};
inline constexpr std::size_t kReslicePaths = 3;

// The path that draws the record's mode (`draw`.x); the plane for a mode that is none of the six.
ReslicePath reslice_path(const ResliceParams& params);

// The render state it draws through, the "CT/MR reslicing" pipeline of each path and the "CT/MR volume"
// layout (0 the voxels, 1 the `ResliceParams` uniform, 2 the brick maxima). User-interface thread only.
class ResliceRenderer final : public VolumeUploader {
 public:
  using Pipelines = std::array<std::shared_ptr<const platform::gui::RenderPipeline>, kReslicePaths>;
  ResliceRenderer(platform::gui::RenderState state,
                  std::shared_ptr<const platform::gui::BindGroupLayout> layout, Pipelines pipelines)
      : state_(std::move(state)), layout_(std::move(layout)), pipelines_(std::move(pipelines)) {}

  // The device's largest 3D texture side.
  std::uint64_t max_texture_side() const override;
  // Refuses a volume with a side over that limit before creating anything; a GPU failure on creation or
  // write (out of GPU memory among them) is the upload's error.
  Result<std::unique_ptr<VolumeUpload>> begin_volume_upload(const DicomVolume& volume,
                                                            const BrickMaxima& maxima) override;

  const platform::gui::RenderState& state() const { return state_; }
  const std::shared_ptr<const platform::gui::BindGroupLayout>& layout() const { return layout_; }
  const std::shared_ptr<const platform::gui::RenderPipeline>& pipeline(ReslicePath path) const {
    return pipelines_[static_cast<std::size_t>(path)];
  }

 private:
  platform::gui::RenderState state_;
  std::shared_ptr<const platform::gui::BindGroupLayout> layout_;
  Pipelines pipelines_;
};

// The complete GLSL text of the fragment stage of one path.
std::string reslice_fragment_source(ReslicePath path);

// Builds the layout and the pipelines; a shader compile or link failure carries the driver's log.
Result<std::shared_ptr<ResliceRenderer>> create_reslice_pipeline(platform::gui::RenderState state);

// Draws `volume` as `params` describe over the pane rectangle `min`–`max` of the painter, under its clip:
// sets the record's sRGB flag from the render state, writes the record into the uniform buffer the volume
// keeps for pane `cell` (made with its bind group on the cell's first draw) and adds the GPU view with the
// pipeline of the record's path. One draw per cell and frame. Fails, drawing nothing, for a volume another
// renderer made or a GPU failure.
Result<void> draw_reslice_view(const ResliceRenderer& renderer, ImDrawList& painter, ImVec2 min, ImVec2 max,
                               const GpuVolume& volume, std::size_t cell, ResliceParams params);

}  // namespace corvane::workstation
