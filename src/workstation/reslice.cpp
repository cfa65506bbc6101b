// The reslicing renderer on the GPU layer: building the pipeline, uploading a volume a run of slices at a
// time with its brick maxima, and drawing a pane with a uniform buffer and bind group of its own.
#include "workstation/reslice.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <span>
#include <string>
#include <utility>

#include "embedded.h"
#include "numeric.h"
#include "platform/gui/gpu_view.h"
#include "render/voi_window.h"

// Turns a calibrated volume into two 3D textures and draws panes from them through one of three
// pipelines. The pipelines share a single bind group layout and differ in the path number defined
// at the top of their fragment source. Setup builds the layout and pipelines once, an upload
// checks the volume and fills its textures, and each draw then binds those textures with a fresh
// parameter buffer. A failing step returns its error at once, so callers get a complete renderer
// or volume, or none.
CORVANE_EMBEDDED(corvane_reslice_frag_glsl);

namespace corvane::workstation {

namespace gui = platform::gui;

namespace {

// These slots are used both by the layout in create_reslice_pipeline and by the bind group in
// draw_reslice_view, and must also agree with the bindings in the shader.
constexpr std::uint32_t kVoxelsBinding = 0;
constexpr std::uint32_t kParamsBinding = 1;
constexpr std::uint32_t kMaximaBinding = 2;

Error volume_shape_error() {
  return localized_error("体数据的样本数与其尺寸不符", "The volume's samples do not match its size");
}

gui::TextureDescriptor volume_texture(const char* label, std::uint64_t width, std::uint64_t height,
                                      std::uint64_t depth) {
  return {label,
          gui::TextureDimension::D3,
          gui::TextureFormat::R32Float,
          static_cast<std::uint32_t>(width),
          static_cast<std::uint32_t>(height),
          static_cast<std::uint32_t>(depth)};
}

// The voxels' storage is made in the background (clearing it can take longer than a frame), then one
// write per slice, slice 0 first: no staging copy of the whole volume is ever needed. The brick maxima
// texture is created with its values once the last slice is in.
class ResliceUpload final : public VolumeUpload {
 public:
  using Clock = std::chrono::steady_clock;
  ResliceUpload(gui::GpuDevice device, gui::GpuQueue queue, std::unique_ptr<gui::PendingTexture> voxels,
                const DicomVolume& volume, const BrickMaxima& maxima)
      : device_(std::move(device)),
        queue_(queue),
        pending_(std::move(voxels)),
        values_(volume.voxels),
        columns_(static_cast<std::uint32_t>(volume.geometry.columns)),
        rows_(static_cast<std::uint32_t>(volume.geometry.rows)),
        slices_(volume.geometry.slices),
        maxima_(maxima) {}

  Result<std::shared_ptr<const GpuVolume>> write_until(Clock::time_point deadline) override {
    if (pending_ != nullptr) {
      auto made = pending_->poll();
      if (!made) {
        return nullptr;
      }
      if (!*made) {
        return fail(std::move(made->error()));
      }
      voxels_ = std::move(**made);
      pending_.reset();
    }
    const std::uint64_t plane = std::uint64_t{columns_} * rows_;
    while (next_ < slices_) {
      const gui::TextureRegion region{0, 0, static_cast<std::uint32_t>(next_), columns_, rows_, 1};
      if (auto written =
              queue_.write_texture(*voxels_, region, std::as_bytes(values_.subspan(next_ * plane, plane)));
          !written) {
        return fail(std::move(written.error()));
      }
      ++next_;
      if (next_ < slices_ && Clock::now() >= deadline) {
        return nullptr;
      }
    }
    auto bricks = device_.create_texture(
        volume_texture("DICOM brick maxima", maxima_.columns, maxima_.rows, maxima_.slices));
    if (!bricks) {
      return fail(std::move(bricks.error()));
    }
    if (auto written = queue_.write_texture(**bricks, std::as_bytes(std::span(maxima_.values))); !written) {
      return fail(std::move(written.error()));
    }
    return std::make_shared<const ResliceVolume>(voxels_, std::move(*bricks));
  }

 private:
  gui::GpuDevice device_;
  gui::GpuQueue queue_;
  std::unique_ptr<gui::PendingTexture> pending_;  // null once the voxels' texture is here
  std::shared_ptr<gui::Texture> voxels_;
  std::span<const float> values_;
  std::uint32_t columns_;
  std::uint32_t rows_;
  std::uint64_t slices_;
  const BrickMaxima& maxima_;
  std::uint64_t next_ = 0;
};

}  // namespace

ReslicePath reslice_path(const ResliceParams& params) {
  // The mode travels as a float, and its fraction is dropped before the comparison: 3.7 counts as
  // 3 and takes the slab path. NaN fails both tests below and falls through to the plane.
  const float mode = std::trunc(params.draw[0]);
  if (mode >= 1 && mode <= 3) {
    return ReslicePath::Slab;
  }
  if (mode == 4 || mode == 5) {
    return ReslicePath::Ray;
  }
  return ReslicePath::Plane;
}

std::string reslice_fragment_source(ReslicePath path) {
  const auto body = CORVANE_EMBEDDED_BYTES(corvane_reslice_frag_glsl);
  // GLSL requires the version directive ahead of other code, and the path must be defined before
  // the body that depends on it.
  std::string text = "#version 430 core\n#define CORVANE_RESLICE_PATH ";
  text += std::to_string(static_cast<int>(path));
  text += "\n";
  text += render::voi_window_glsl();
  // Restarts line numbering, so a line number in a compile error within the body counts from the
  // body's own first line rather than from the text put before it.
  text += "#line 1\n";
  text.append(body.begin(), body.end());
  return text;
}

std::uint64_t ResliceRenderer::max_texture_side() const {
  return state_.device.limits().max_texture_dimension_3d;
}

Result<std::unique_ptr<VolumeUpload>> ResliceRenderer::begin_volume_upload(const DicomVolume& volume,
                                                                           const BrickMaxima& maxima) {
  const StackGeometry& g = volume.geometry;
  // Nothing is created for a volume the device cannot hold.
  if (exceeds_texture_limit(g.columns, g.rows, g.slices, max_texture_side())) {
    return fail(texture_limit_error());
  }
  const auto plane = checked_mul(g.columns, g.rows);
  const auto samples = plane ? checked_mul(*plane, g.slices) : std::nullopt;
  if (g.columns == 0 || g.rows == 0 || g.slices == 0 || !samples || *samples != volume.voxels.size() ||
      maxima.columns != brick_count(g.columns) || maxima.rows != brick_count(g.rows) ||
      maxima.slices != brick_count(g.slices) ||
      maxima.values.size() != maxima.columns * maxima.rows * maxima.slices) {
    return fail(volume_shape_error());
  }
  auto voxels = state_.device.create_texture_async(
      volume_texture("Calibrated DICOM voxels", g.columns, g.rows, g.slices));
  if (!voxels) {
    return fail(std::move(voxels.error()));
  }
  return std::make_unique<ResliceUpload>(state_.device, state_.queue, std::move(*voxels), volume, maxima);
}

Result<std::shared_ptr<ResliceRenderer>> create_reslice_pipeline(gui::RenderState state) {
  auto layout = state.device.create_bind_group_layout("CT/MR volume",
                                                      {{kVoxelsBinding, gui::BindingType::Texture3D},
                                                       {kParamsBinding, gui::BindingType::UniformBuffer},
                                                       {kMaximaBinding, gui::BindingType::Texture3D}});
  if (!layout) {
    return fail(std::move(layout.error()));
  }
  ResliceRenderer::Pipelines pipelines;
  // The loop index is the enumerator's value, and ResliceRenderer::pipeline indexes the array the
  // same way. A new path therefore needs the next number in ReslicePath and a larger
  // kReslicePaths.
  for (std::size_t path = 0; path < kReslicePaths; ++path) {
    const std::string fragment = reslice_fragment_source(static_cast<ReslicePath>(path));
    auto pipeline = state.device.create_render_pipeline(
        {"CT/MR reslicing", *layout, gui::full_view_vertex_source(), fragment});
    if (!pipeline) {
      return fail(std::move(pipeline.error()));
    }
    pipelines[path] = std::move(*pipeline);
  }
  // The state is moved only here, after the loop has finished using its device.
  return std::make_shared<ResliceRenderer>(std::move(state), std::move(*layout), std::move(pipelines));
}

Result<void> draw_reslice_view(const ResliceRenderer& renderer, ImDrawList& painter, ImVec2 min, ImVec2 max,
                               const GpuVolume& volume, std::size_t cell, ResliceParams params) {
  const auto* textures = dynamic_cast<const ResliceVolume*>(&volume);
  const gui::RenderState& state = renderer.state();
  if (textures == nullptr || state.renderer == nullptr) {
    return fail(localized_error("该体数据不属于此渲染器", "The volume was not uploaded by this renderer"));
  }
  params.flags[1] = state.target_is_srgb ? 1.0f : 0.0f;
  ResliceVolume::Cell& kept = textures->cell(cell);
  if (!kept.group) {
    auto buffer = state.device.create_buffer(
        {"", sizeof(ResliceParams), gui::BufferUsageUniform | gui::BufferUsageCopyDst});
    if (!buffer) {
      return fail(std::move(buffer.error()));
    }
    std::shared_ptr<const gui::Buffer> params_buffer(std::move(*buffer));
    auto group = state.device.create_bind_group("", renderer.layout(),
                                                {{kVoxelsBinding, textures->voxels()},
                                                 {kParamsBinding, params_buffer},
                                                 {kMaximaBinding, textures->maxima()}});
    if (!group) {
      return fail(std::move(group.error()));
    }
    kept = {std::move(params_buffer), std::move(*group)};
  }
  // The previous frame's draw has been painted; the write reaches the GPU before this frame's.
  if (auto written = state.queue.write_buffer(*kept.params, 0, std::as_bytes(std::span(&params, 1)));
      !written) {
    return fail(std::move(written.error()));
  }
  gui::add_gpu_view(*state.renderer, painter, min, max,
                    {renderer.pipeline(reslice_path(params)), kept.group});
  return {};
}

}  // namespace corvane::workstation
