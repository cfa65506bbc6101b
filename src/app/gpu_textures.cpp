// RGBA textures and the "DICOM view" objects of grey frames on the GPU layer.
#include "app/gpu_textures.h"

#include <cstddef>
#include <utility>

#include "numeric.h"

namespace corvane::app {

namespace {

namespace gui = platform::gui;

// Makes textures and grey-frame objects on the shell's device and queue. The factory checks the
// data against the stated size, creates each object, uploads its contents and returns the first
// error, so a caller gets a complete object or none. Colour textures come back in a handle that
// passes its texture to the renderer when destroyed. A grey frame's texture and lookup buffer go
// into its bind group, and the window buffer is also returned for later writes.
LocalizedText size_mismatch() {
  return LocalizedText::localized("纹理数据与尺寸不符", "Texture data does not match its size");
}

class GpuTexture final : public render::ViewTexture {
 public:
  GpuTexture(std::shared_ptr<gui::Texture> texture, std::shared_ptr<gui::UiRenderer> renderer)
      : texture_(std::move(texture)), renderer_(std::move(renderer)) {}
  GpuTexture(const GpuTexture&) = delete;
  GpuTexture& operator=(const GpuTexture&) = delete;
  ~GpuTexture() override {
    // The renderer takes over this handle's reference; without a renderer the texture is simply
    // released with the handle.
    if (renderer_) {
      renderer_->keep_until_painted(std::move(texture_));
    }
  }
  void* toolkit_id() const override { return texture_->toolkit_id(); }

 private:
  std::shared_ptr<gui::Texture> texture_;
  std::shared_ptr<gui::UiRenderer> renderer_;
};

// Some texel is fully transparent and some other is not.
bool has_transparent_edge(std::span<const std::uint8_t> rgba) {
  bool transparent = false;
  bool visible = false;
  for (std::size_t i = 3; i < rgba.size() && !(transparent && visible); i += 4) {
    transparent = transparent || rgba[i] == 0;
    visible = visible || rgba[i] != 0;
  }
  return transparent && visible;
}

// True when `bytes` holds exactly `count` values of `size` bytes each.
bool holds(std::size_t bytes, std::uint64_t count, std::uint64_t size) {
  // The product is empty on overflow, so impossible dimensions count as a mismatch instead of
  // wrapping to a small size. A 2 × 3 RGBA picture needs exactly 24 bytes; 23 or 25 are refused.
  const auto expected = checked_mul(count, size);
  return expected && *expected == bytes;
}

class GpuTextureFactory final : public TextureFactory {
 public:
  GpuTextureFactory(gui::RenderState render, render::DicomViewPipeline pipeline)
      : render_(std::move(render)), pipeline_(std::move(pipeline)) {}

  // The create methods below do not compare sizes with this limit; `upload_gray_frame` does so
  // before it calls them.
  std::uint32_t max_texture_side() const override { return render_.device.limits().max_texture_dimension_2d; }

  // Points into this factory, so the pointer must not outlive it.
  const render::DicomViewPipeline* dicom_view_pipeline() const override { return &pipeline_; }

  Result<TextureHandle> create_texture(std::string_view name, std::uint32_t width, std::uint32_t height,
                                       std::span<const std::uint8_t> rgba, TextureFilter filter) override {
    if (!holds(rgba.size(), std::uint64_t{width} * height, 4)) {
      return fail(size_mismatch());
    }
    gui::TextureDescriptor descriptor;
    descriptor.label = std::string(name);
    descriptor.format = gui::TextureFormat::Rgba8Unorm;
    descriptor.width = width;
    descriptor.height = height;
    descriptor.filter = filter == TextureFilter::Linear ? gui::FilterMode::Linear : gui::FilterMode::Nearest;
    descriptor.wrap = gui::WrapMode::ClampToEdge;
    auto texture = render_.device.create_texture(descriptor);
    if (!texture) {
      return fail(std::move(texture.error()));
    }
    std::vector<std::uint8_t> bled;
    if (filter == TextureFilter::Linear && has_transparent_edge(rgba)) {
      bled = bleed_into_transparent(rgba, width, height);
      rgba = bled;
    }
    if (auto written = render_.queue.write_texture(**texture, std::as_bytes(rgba)); !written) {
      return fail(std::move(written.error()));
    }
    return TextureHandle(std::make_unique<GpuTexture>(std::move(*texture), render_.renderer));
  }

  Result<render::FrameGpuState> create_gray_frame(const dicom::GrayFrame& frame,
                                                  std::span<const std::uint32_t> lookup_words) override {
    // The frame is counted in samples, not bytes, hence the size of 1. The lookup needs at least
    // one word even for a frame without a table, because binding 1 is filled for every frame.
    if (!holds(frame.pixels.size(), std::uint64_t{frame.columns} * frame.rows, 1) || lookup_words.empty()) {
      return fail(size_mismatch());
    }
    auto texture = render_.device.create_texture(
        {"DICOM frame", gui::TextureDimension::D2, gui::TextureFormat::R32Float, frame.columns, frame.rows});
    if (!texture) {
      return fail(std::move(texture.error()));
    }
    const std::span<const float> samples(frame.pixels.data(), frame.pixels.size());
    if (auto written = render_.queue.write_texture(**texture, std::as_bytes(samples)); !written) {
      return fail(std::move(written.error()));
    }
    auto lookup = render_.device.create_buffer(
        {"DICOM VOI LUT", lookup_words.size_bytes(), gui::BufferUsageStorage | gui::BufferUsageCopyDst});
    if (!lookup) {
      return fail(std::move(lookup.error()));
    }
    if (auto written = render_.queue.write_buffer(**lookup, 0, std::as_bytes(lookup_words)); !written) {
      return fail(std::move(written.error()));
    }
    // Created but not written here: the caller has to fill it with `DicomViewParams` before the
    // frame is drawn.
    auto window = render_.device.create_buffer(
        {"DICOM window", sizeof(render::DicomViewParams), gui::BufferUsageUniform | gui::BufferUsageCopyDst});
    if (!window) {
      return fail(std::move(window.error()));
    }
    // The binding numbers must agree with the pipeline's layout. The texture and lookup are moved
    // in, while the window buffer is shared, since the returned state needs it too.
    auto bind_group =
        render_.device.create_bind_group("DICOM view", pipeline_.layout,
                                         {{0, std::shared_ptr<const gui::Texture>(std::move(*texture))},
                                          {1, std::shared_ptr<const gui::Buffer>(std::move(*lookup))},
                                          {2, std::shared_ptr<const gui::Buffer>(*window)}});
    if (!bind_group) {
      return fail(std::move(bind_group.error()));
    }
    // The `lut` part is left for the caller; `upload_gray_frame` sets it from the frame's table.
    render::FrameGpuState state;
    state.bind_group = std::move(*bind_group);
    state.window_buffer = std::move(*window);
    return state;
  }

 private:
  gui::RenderState render_;
  render::DicomViewPipeline pipeline_;
};

}  // namespace

std::vector<std::uint8_t> bleed_into_transparent(std::span<const std::uint8_t> rgba, std::uint32_t width,
                                                 std::uint32_t height) {
  std::vector<std::uint8_t> bled(rgba.begin(), rgba.end());
  if (!holds(rgba.size(), std::uint64_t{width} * height, 4)) {
    return bled;
  }
  const auto at = [width](std::uint32_t x, std::uint32_t y) { return (std::size_t{y} * width + x) * 4; };
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      if (rgba[at(x, y) + 3] != 0) {
        continue;
      }
      std::uint32_t sum[3] = {0, 0, 0};
      std::uint32_t weight = 0;
      for (std::uint32_t ny = y == 0 ? 0 : y - 1; ny <= y + 1 && ny < height; ++ny) {
        for (std::uint32_t nx = x == 0 ? 0 : x - 1; nx <= x + 1 && nx < width; ++nx) {
          const std::size_t n = at(nx, ny);
          const std::uint32_t alpha = rgba[n + 3];
          for (int c = 0; c < 3; ++c) {
            sum[c] += rgba[n + c] * alpha;
          }
          weight += alpha;
        }
      }
      if (weight == 0) {
        continue;
      }
      for (int c = 0; c < 3; ++c) {
        bled[at(x, y) + c] = static_cast<std::uint8_t>((sum[c] + weight / 2) / weight);
      }
    }
  }
  return bled;
}

std::unique_ptr<TextureFactory> gpu_texture_factory(gui::RenderState render,
                                                    render::DicomViewPipeline pipeline) {
  return std::make_unique<GpuTextureFactory>(std::move(render), std::move(pipeline));
}

}  // namespace corvane::app
