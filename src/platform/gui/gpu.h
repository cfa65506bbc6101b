// The GPU interface of the viewer, in the WebGPU model over OpenGL 4.3 core: device limits, textures,
// buffers, bind groups and render pipelines, queue writes, and the full-view triangle draw.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "error.h"

namespace corvane::platform::gui {

class BindGroup;
class RenderPipeline;
class StorageThread;
void draw_full_view(const RenderPipeline& pipeline, const BindGroup& bind_group);

// The largest texture sides the device accepts.
struct GpuLimits {
  std::uint32_t max_texture_dimension_2d = 0;
  std::uint32_t max_texture_dimension_3d = 0;
};

enum class TextureDimension { D2, D3 };
// `R32Float`: one 32-bit float per texel, read with exact texel loads. `Rgba8Unorm`: 8-bit RGBA pictures.
enum class TextureFormat { R32Float, Rgba8Unorm };
enum class FilterMode { Nearest, Linear };
enum class WrapMode { ClampToEdge, Repeat, MirrorRepeat };

struct TextureDescriptor {
  std::string label;
  TextureDimension dimension = TextureDimension::D2;
  TextureFormat format = TextureFormat::Rgba8Unorm;
  std::uint32_t width = 1;
  std::uint32_t height = 1;
  std::uint32_t depth = 1;                  // 1 for a 2D texture
  FilterMode filter = FilterMode::Nearest;  // both minification and magnification
  WrapMode wrap = WrapMode::ClampToEdge;    // on every axis
};

// Bytes of one texel of the format.
std::uint32_t texel_bytes(TextureFormat format);

// One mip level of fixed size and format; the object is released with its last owner.
class Texture {
 public:
  Texture(const Texture&) = delete;
  Texture& operator=(const Texture&) = delete;
  ~Texture();

  const TextureDescriptor& descriptor() const { return descriptor_; }
  std::uint32_t width() const { return descriptor_.width; }
  std::uint32_t height() const { return descriptor_.height; }
  std::uint32_t depth() const { return descriptor_.depth; }
  // The identifier under which the toolkit's painter draws this texture (`ImTextureID`).
  void* toolkit_id() const;

 private:
  friend class GpuDevice;
  friend class GpuQueue;
  friend class BindGroup;
  friend class StorageThread;
  Texture(std::uint32_t name, TextureDescriptor descriptor)
      : name_(name), descriptor_(std::move(descriptor)) {}
  std::uint32_t name_;
  TextureDescriptor descriptor_;
};

// A texture whose storage is still being made elsewhere; it is handed over once this thread may use it.
class PendingTexture {
 public:
  virtual ~PendingTexture() = default;
  // The texture once its storage is made, or the failure to make it, handed over once (poll no further);
  // nothing while it is being made.
  virtual std::optional<Result<std::shared_ptr<Texture>>> poll() = 0;
};

// The part of a texture a write fills: origin and extent in texels.
struct TextureRegion {
  std::uint32_t x = 0;
  std::uint32_t y = 0;
  std::uint32_t z = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t depth = 1;
};

// What a buffer may be bound as; a buffer written through the queue needs `CopyDst`.
enum BufferUsage : std::uint32_t {
  BufferUsageUniform = 1U << 0,
  BufferUsageStorage = 1U << 1,
  BufferUsageCopyDst = 1U << 2,
};

struct BufferDescriptor {
  std::string label;
  std::uint64_t size = 0;  // bytes, at least 1
  std::uint32_t usage = 0;
};

class Buffer {
 public:
  Buffer(const Buffer&) = delete;
  Buffer& operator=(const Buffer&) = delete;
  ~Buffer();

  const BufferDescriptor& descriptor() const { return descriptor_; }
  std::uint64_t size() const { return descriptor_.size; }

 private:
  friend class GpuDevice;
  friend class GpuQueue;
  friend class BindGroup;
  Buffer(std::uint32_t name, BufferDescriptor descriptor) : name_(name), descriptor_(std::move(descriptor)) {}
  std::uint32_t name_;
  BufferDescriptor descriptor_;
};

// Binding numbers run from 0 to `kMaxBinding` − 1. In the GLSL text a binding number is the `binding`
// layout qualifier of the sampler, uniform block or buffer block bound there.
inline constexpr std::uint32_t kMaxBinding = 8;

enum class BindingType {
  Texture2D,              // a `sampler2D` of float texels
  Texture3D,              // a `sampler3D` of float texels
  UniformBuffer,          // a `uniform` block
  ReadOnlyStorageBuffer,  // a `readonly buffer` block
};

struct BindGroupLayoutEntry {
  std::uint32_t binding = 0;
  BindingType type = BindingType::Texture2D;
};

class BindGroupLayout {
 public:
  const std::string& label() const { return label_; }
  std::span<const BindGroupLayoutEntry> entries() const { return entries_; }

 private:
  friend class GpuDevice;
  BindGroupLayout(std::string label, std::vector<BindGroupLayoutEntry> entries)
      : label_(std::move(label)), entries_(std::move(entries)) {}
  std::string label_;
  std::vector<BindGroupLayoutEntry> entries_;
};

// One resource of a bind group; a buffer is bound whole.
struct BindGroupEntry {
  std::uint32_t binding = 0;
  std::variant<std::shared_ptr<const Texture>, std::shared_ptr<const Buffer>> resource;
};

// Resources for the bindings of a layout; it keeps them alive while it lives.
class BindGroup {
 public:
  const std::string& label() const { return label_; }

 private:
  friend class GpuDevice;
  friend void draw_full_view(const RenderPipeline&, const BindGroup&);
  // Binds every resource at its binding number.
  void bind() const;
  BindGroup(std::string label, std::shared_ptr<const BindGroupLayout> layout,
            std::vector<BindGroupEntry> entries)
      : label_(std::move(label)), layout_(std::move(layout)), entries_(std::move(entries)) {}
  std::string label_;
  std::shared_ptr<const BindGroupLayout> layout_;
  std::vector<BindGroupEntry> entries_;
};

// GLSL 4.30 text of both stages; the stages take no vertex input, the vertex stage reads `gl_VertexID`, and
// the fragment stage writes one colour output. The one bind group set with the pipeline has `layout`.
struct RenderPipelineDescriptor {
  std::string label;
  std::shared_ptr<const BindGroupLayout> layout;
  std::string_view vertex_source;
  std::string_view fragment_source;
};

// A linked program drawn with one colour target, without blending, culling, depth or stencil.
class RenderPipeline {
 public:
  RenderPipeline(const RenderPipeline&) = delete;
  RenderPipeline& operator=(const RenderPipeline&) = delete;
  ~RenderPipeline();

  const std::string& label() const { return label_; }
  const std::shared_ptr<const BindGroupLayout>& layout() const { return layout_; }

 private:
  friend class GpuDevice;
  friend void draw_full_view(const RenderPipeline&, const BindGroup&);
  RenderPipeline(std::uint32_t program, std::uint32_t vertex_array, std::string label,
                 std::shared_ptr<const BindGroupLayout> layout)
      : program_(program),
        vertex_array_(vertex_array),
        label_(std::move(label)),
        layout_(std::move(layout)) {}
  std::uint32_t program_;
  std::uint32_t vertex_array_;  // empty: the vertices come from gl_VertexID
  std::string label_;
  std::shared_ptr<const BindGroupLayout> layout_;
};

// Creates GPU objects in the context current on the calling thread (the user-interface thread).
class GpuDevice {
 public:
  // The device of the current context, with its own limits; fails below OpenGL 4.3. With a storage thread,
  // whose context shares objects with the current one, it makes the storage of textures created in the
  // background there.
  static Result<GpuDevice> open_current(std::shared_ptr<StorageThread> storage = nullptr);
  // A device that refuses textures beyond `limits` (which must not exceed the context's own).
  explicit GpuDevice(GpuLimits limits, std::shared_ptr<StorageThread> storage = nullptr)
      : limits_(limits), storage_(std::move(storage)) {}

  const GpuLimits& limits() const { return limits_; }

  // Storage of the descriptor's size, refused beyond the limits; its texels are undefined until written.
  Result<std::shared_ptr<Texture>> create_texture(const TextureDescriptor& descriptor) const;
  // The same texture, its storage made on the device's storage thread while it runs (a driver may take a
  // long time clearing large storage when it is made), otherwise at once. A descriptor beyond the limits
  // fails at once.
  Result<std::unique_ptr<PendingTexture>> create_texture_async(const TextureDescriptor& descriptor) const;
  Result<std::shared_ptr<Buffer>> create_buffer(const BufferDescriptor& descriptor) const;
  // Binding numbers are distinct and below `kMaxBinding`.
  Result<std::shared_ptr<BindGroupLayout>> create_bind_group_layout(
      std::string label, std::vector<BindGroupLayoutEntry> entries) const;
  // One entry per layout entry, of the layout's kind (texture dimension, buffer usage).
  Result<std::shared_ptr<BindGroup>> create_bind_group(std::string label,
                                                       std::shared_ptr<const BindGroupLayout> layout,
                                                       std::vector<BindGroupEntry> entries) const;
  // Compiles and links the two stages; a compile or link failure carries the driver's log.
  Result<std::shared_ptr<RenderPipeline>> create_render_pipeline(
      const RenderPipelineDescriptor& descriptor) const;

 private:
  GpuLimits limits_;
  std::shared_ptr<StorageThread> storage_;
};

// Writes into textures and buffers; the writes reach the GPU before any later draw.
class GpuQueue {
 public:
  // Tightly packed texels of the region, rows of width × texel size bytes, then rows of each layer.
  Result<void> write_texture(const Texture& texture, const TextureRegion& region,
                             std::span<const std::byte> data) const;
  // The whole texture.
  Result<void> write_texture(const Texture& texture, std::span<const std::byte> data) const;
  Result<void> write_buffer(const Buffer& buffer, std::uint64_t offset,
                            std::span<const std::byte> data) const;
};

// The GLSL vertex stage of a full-view draw: one triangle over the viewport from `gl_VertexID`, passing
// `uv` at location 0, (0, 0) at the viewport's top-left corner and (1, 1) at its bottom-right corner.
std::string_view full_view_vertex_source();

// Sets the pipeline and the bind group and draws three vertices, one instance: the triangle of the
// pipeline's vertex stage, which covers the current viewport. A group whose layout differs from the
// pipeline's draws nothing.
void draw_full_view(const RenderPipeline& pipeline, const BindGroup& bind_group);

}  // namespace corvane::platform::gui
