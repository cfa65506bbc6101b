// The GPU interface over OpenGL 4.3 core with direct state access: every object is created, labelled and
// checked for GL errors, and released by its owner.
#include "platform/gui/gpu.h"

#include <GL/glcorearb.h>

#include <algorithm>
#include <optional>
#include <utility>

#include "embedded.h"
#include "numeric.h"
#include "platform/gui/gl_check.h"
#include "platform/gui/storage_thread.h"
#include "platform/gui/texture_storage.h"

// Puts textures, buffers and programs behind shared owners that delete the GL name with the last
// reference. Creation and queue writes follow one sequence: validate the arguments, clear stale
// error flags, make the GL calls, and turn a flag they raised into an `Error`. Layouts and bind
// groups are CPU-side data, sorted by binding number so that they can be compared position by
// position; they reach GL only in draw_full_view, which sets program, resources and state
// together. The context must be current on the calling thread for destruction as well as creation.
CORVANE_EMBEDDED(corvane_full_view_vert);

namespace corvane::platform::gui {

namespace {

// Every implementation accepts labels of at least 255 bytes.
constexpr std::size_t kMaxLabel = 255;

// The length is passed explicitly because a string_view need not end in a zero byte. A label of
// 300 bytes is cut to its first 255; an empty one leaves the object unlabelled.
void set_label(GLenum kind, GLuint name, std::string_view label) {
  if (!label.empty()) {
    glObjectLabel(kind, name, static_cast<GLsizei>(std::min(label.size(), kMaxLabel)), label.data());
  }
}

// `internal` goes to the storage allocation; `format` and `type` describe the caller's bytes in an
// upload.
struct GlFormat {
  GLenum internal;
  GLenum format;
  GLenum type;
};

// Must agree with texel_bytes: one GL_FLOAT is 4 bytes, and so are four GL_UNSIGNED_BYTE channels.
// A new enumerator without its own case would fall through to RGBA8.
GlFormat gl_format(TextureFormat format) {
  switch (format) {
    case TextureFormat::R32Float:
      return {GL_R32F, GL_RED, GL_FLOAT};
    case TextureFormat::Rgba8Unorm:
      break;
  }
  return {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE};
}

GLint gl_filter(FilterMode filter) {
  return filter == FilterMode::Linear ? GL_LINEAR : GL_NEAREST;
}

GLint gl_wrap(WrapMode wrap) {
  switch (wrap) {
    case WrapMode::Repeat:
      return GL_REPEAT;
    case WrapMode::MirrorRepeat:
      return GL_MIRRORED_REPEAT;
    case WrapMode::ClampToEdge:
      break;
  }
  return GL_CLAMP_TO_EDGE;
}

// GL takes signed 32-bit sizes, so 2147483648 is refused here instead of turning negative.
Result<GLsizei> gl_size(std::uint64_t value) {
  if (auto size = checked_cast<GLsizei>(value)) {
    return *size;
  }
  return fail(localized_format("尺寸 {} 超出 OpenGL 的范围", "Size {} is out of OpenGL's range", value));
}

// The bytes a tightly packed region of the format occupies, if they fit in 64 bits.
std::optional<std::uint64_t> region_bytes(const TextureRegion& region, TextureFormat format) {
  // Two 32-bit sides cannot overflow a 64-bit product, so only the multiplications by depth and
  // texel size need checking.
  auto texels = checked_mul<std::uint64_t>(std::uint64_t{region.width} * region.height, region.depth);
  if (!texels) {
    return std::nullopt;
  }
  return checked_mul<std::uint64_t>(*texels, texel_bytes(format));
}

// Widening the origin before the addition keeps the sum from wrapping: origin 4294967295 with
// extent 2 gives 4294967297 and is refused, where 32-bit arithmetic would give 1.
bool ends_within(std::uint32_t origin, std::uint32_t extent, std::uint32_t size) {
  return std::uint64_t{origin} + extent <= size;
}

// Null resources are refused here, which is why BindGroup::bind dereferences them without a check.
// A texture is matched by dimension only, not by format. A buffer needs the usage bit of the
// binding's type, so one created with both bits fits either type.
bool binding_accepts(BindingType type, const BindGroupEntry& entry) {
  if (const auto* texture = std::get_if<std::shared_ptr<const Texture>>(&entry.resource)) {
    if (*texture == nullptr) {
      return false;
    }
    const TextureDimension dimension = (*texture)->descriptor().dimension;
    return (type == BindingType::Texture2D && dimension == TextureDimension::D2) ||
           (type == BindingType::Texture3D && dimension == TextureDimension::D3);
  }
  const auto& buffer = std::get<std::shared_ptr<const Buffer>>(entry.resource);
  if (buffer == nullptr) {
    return false;
  }
  const std::uint32_t usage = buffer->descriptor().usage;
  return (type == BindingType::UniformBuffer && (usage & BufferUsageUniform) != 0) ||
         (type == BindingType::ReadOnlyStorageBuffer && (usage & BufferUsageStorage) != 0);
}

// Compares by value, so separately created layouts with equal entries are interchangeable,
// whatever their labels. Going position by position works because create_bind_group_layout has
// sorted both.
bool same_layout(const BindGroupLayout& a, const BindGroupLayout& b) {
  return std::ranges::equal(a.entries(), b.entries(), [](const auto& x, const auto& y) {
    return x.binding == y.binding && x.type == y.type;
  });
}

// The driver's log of a shader or program, when there is one.
template <typename GetLength, typename GetLog>
std::string info_log(GLuint name, GetLength get_length, GetLog get_log) {
  GLint length = 0;
  get_length(name, GL_INFO_LOG_LENGTH, &length);
  // The reported length includes the terminating zero and is 0 when there is no log; the minimum
  // of one byte keeps the buffer valid for the call in that case.
  std::string log(static_cast<std::size_t>(std::max(length, 1)), '\0');
  GLsizei written = 0;
  get_log(name, static_cast<GLsizei>(log.size()), &written, log.data());
  // `written` leaves out the terminator: a log of "abc" reports length 4 and writes 3, so the
  // string ends at its last character.
  log.resize(static_cast<std::size_t>(std::max(written, 0)));
  return log;
}

// On success the caller owns the shader object and must delete it; after a failed compilation it
// is deleted here.
Result<GLuint> compile_stage(GLenum stage, std::string_view source) {
  auto length = gl_size(source.size());
  if (!length) {
    return fail(std::move(length.error()));
  }
  const GLuint shader = glCreateShader(stage);
  if (shader == 0) {
    // A raised flag explains the zero name better than the function's name, which is the fallback
    // when no flag is set.
    if (auto checked = check_gl_errors(); !checked) {
      return fail(std::move(checked.error()));
    }
    return fail(Error::plain("glCreateShader"));
  }
  const GLchar* text = source.data();
  // The explicit length lets the source be a view without a terminating zero.
  glShaderSource(shader, 1, &text, &*length);
  glCompileShader(shader);
  GLint compiled = GL_FALSE;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
  // Bad GLSL raises no GL error flag, so check_gl_errors would miss it; only the status query
  // tells.
  if (compiled != GL_TRUE) {
    // The log belongs to the shader object and has to be copied out before the deletion.
    std::string log = info_log(shader, glGetShaderiv, glGetShaderInfoLog);
    glDeleteShader(shader);
    const char* name = stage == GL_VERTEX_SHADER ? "vertex" : "fragment";
    return fail(Error::plain(std::move(log))
                    .context(localized_format("{} 着色器编译失败", "The {} shader does not compile", name)));
  }
  return shader;
}

// A texture made at once, handed over at the first poll.
class MadeTexture final : public PendingTexture {
 public:
  explicit MadeTexture(Result<std::shared_ptr<Texture>> made) : made_(std::move(made)) {}
  std::optional<Result<std::shared_ptr<Texture>>> poll() override { return std::move(made_); }

 private:
  Result<std::shared_ptr<Texture>> made_;
};

}  // namespace

Result<void> check_texture(const TextureDescriptor& descriptor, const GpuLimits& limits) {
  const bool is_3d = descriptor.dimension == TextureDimension::D3;
  if (descriptor.width == 0 || descriptor.height == 0 || descriptor.depth == 0 ||
      (!is_3d && descriptor.depth != 1)) {
    return fail(localized_error("纹理尺寸 {} × {} × {} 无效", "Invalid texture size {} × {} × {}",
                                descriptor.width, descriptor.height, descriptor.depth)
                    .context(texture_failure(descriptor)));
  }
  const std::uint32_t limit = is_3d ? limits.max_texture_dimension_3d : limits.max_texture_dimension_2d;
  const std::uint32_t largest = std::max({descriptor.width, descriptor.height, descriptor.depth});
  if (largest > limit || !checked_cast<GLsizei>(largest)) {
    return fail(localized_error("纹理边长 {} 超过 GPU 上限 {}", "Texture side {} exceeds the GPU limit of {}",
                                largest, limit)
                    .context(texture_failure(descriptor)));
  }
  return {};
}

LocalizedText texture_failure(const TextureDescriptor& descriptor) {
  return localized_format("无法创建纹理“{}”", "Cannot create texture \"{}\"", descriptor.label);
}

Result<std::uint32_t> make_texture_storage(const TextureDescriptor& descriptor) {
  const auto width = static_cast<GLsizei>(descriptor.width);
  const auto height = static_cast<GLsizei>(descriptor.height);
  clear_gl_errors();
  GLuint name = 0;
  const bool is_3d = descriptor.dimension == TextureDimension::D3;
  glCreateTextures(is_3d ? GL_TEXTURE_3D : GL_TEXTURE_2D, 1, &name);
  set_label(GL_TEXTURE, name, descriptor.label);
  const GlFormat format = gl_format(descriptor.format);
  // One immutable level: the texture is complete from the start, so texel loads never read zero for want
  // of mip levels.
  if (is_3d) {
    glTextureStorage3D(name, 1, format.internal, width, height, static_cast<GLsizei>(descriptor.depth));
  } else {
    glTextureStorage2D(name, 1, format.internal, width, height);
  }
  glTextureParameteri(name, GL_TEXTURE_MAX_LEVEL, 0);
  glTextureParameteri(name, GL_TEXTURE_MIN_FILTER, gl_filter(descriptor.filter));
  glTextureParameteri(name, GL_TEXTURE_MAG_FILTER, gl_filter(descriptor.filter));
  for (const GLenum axis : {GL_TEXTURE_WRAP_S, GL_TEXTURE_WRAP_T, GL_TEXTURE_WRAP_R}) {
    glTextureParameteri(name, axis, gl_wrap(descriptor.wrap));
  }
  if (auto checked = check_gl_errors(); !checked) {
    glDeleteTextures(1, &name);
    return fail(std::move(checked.error()).context(texture_failure(descriptor)));
  }
  return name;
}

// region_bytes multiplies by this, so a 3 × 2 region of either format needs 24 bytes.
std::uint32_t texel_bytes(TextureFormat format) {
  switch (format) {
    case TextureFormat::R32Float:
    case TextureFormat::Rgba8Unorm:
      break;
  }
  return 4;
}

// GL ignores the name 0, so a texture whose creation yielded no name can be destroyed like the
// others.
Texture::~Texture() {
  glDeleteTextures(1, &name_);
}

// The pointer's value is the GL name itself: name 7 becomes address 7. It must not be
// dereferenced, and it means this texture only while the object lives.
void* Texture::toolkit_id() const {
  return reinterpret_cast<void*>(static_cast<std::uintptr_t>(name_));
}

Buffer::~Buffer() {
  glDeleteBuffers(1, &name_);
}

// A program left current by the last draw is only marked for deletion and goes once it is no
// longer in use.
RenderPipeline::~RenderPipeline() {
  glDeleteProgram(program_);
  glDeleteVertexArrays(1, &vertex_array_);
}

// Relies on create_bind_group having matched every entry to the layout, so nothing is validated
// again here.
void BindGroup::bind() const {
  for (const BindGroupEntry& entry : entries_) {
    if (const auto* texture = std::get_if<std::shared_ptr<const Texture>>(&entry.resource)) {
      // The binding number is used directly as the texture unit; no sampler uniform is set, so the
      // shader's `binding` qualifier has to name the same number.
      glBindTextureUnit(entry.binding, (*texture)->name_);
      continue;
    }
    const auto& buffer = std::get<std::shared_ptr<const Buffer>>(entry.resource);
    // The search always succeeds, since a group is created only when its binding numbers equal the
    // layout's; the iterator is therefore not compared with the end.
    const auto layout_entry =
        std::ranges::find(layout_->entries(), entry.binding, &BindGroupLayoutEntry::binding);
    // The layout's type decides the target, not the buffer's usage, because a buffer may allow
    // both uses.
    const GLenum target =
        layout_entry->type == BindingType::UniformBuffer ? GL_UNIFORM_BUFFER : GL_SHADER_STORAGE_BUFFER;
    glBindBufferBase(target, entry.binding, buffer->name_);
  }
}

Result<GpuDevice> GpuDevice::open_current(std::shared_ptr<StorageThread> storage) {
  GLint major = 0;
  GLint minor = 0;
  glGetIntegerv(GL_MAJOR_VERSION, &major);
  glGetIntegerv(GL_MINOR_VERSION, &minor);
  if (major < 4 || (major == 4 && minor < 3)) {
    return fail(localized_format("需要 OpenGL 4.3，当前环境为 {}.{}",
                                 "OpenGL 4.3 is required; the context has {}.{}", major, minor));
  }
  GLint largest_2d = 0;
  GLint largest_3d = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &largest_2d);
  glGetIntegerv(GL_MAX_3D_TEXTURE_SIZE, &largest_3d);
  return GpuDevice(GpuLimits{static_cast<std::uint32_t>(std::max(largest_2d, 0)),
                             static_cast<std::uint32_t>(std::max(largest_3d, 0))},
                   std::move(storage));
}

Result<std::shared_ptr<Texture>> GpuDevice::create_texture(const TextureDescriptor& descriptor) const {
  if (auto checked = check_texture(descriptor, limits_); !checked) {
    return fail(std::move(checked.error()));
  }
  auto name = make_texture_storage(descriptor);
  if (!name) {
    return fail(std::move(name.error()));
  }
  return std::shared_ptr<Texture>(new Texture(*name, descriptor));
}

Result<std::unique_ptr<PendingTexture>> GpuDevice::create_texture_async(
    const TextureDescriptor& descriptor) const {
  if (auto checked = check_texture(descriptor, limits_); !checked) {
    return fail(std::move(checked.error()));
  }
  if (storage_ != nullptr) {
    if (auto pending = storage_->submit(descriptor)) {
      return pending;
    }
  }
  return std::unique_ptr<PendingTexture>(std::make_unique<MadeTexture>(create_texture(descriptor)));
}

Result<std::shared_ptr<Buffer>> GpuDevice::create_buffer(const BufferDescriptor& descriptor) const {
  const LocalizedText outer =
      localized_format("无法创建缓冲区“{}”", "Cannot create buffer \"{}\"", descriptor.label);
  const auto size = checked_cast<GLsizeiptr>(descriptor.size);
  // Besides zero, this refuses sizes beyond the signed, pointer-sized GLsizeiptr; write_buffer's
  // casts depend on that.
  if (descriptor.size == 0 || !size) {
    return fail(
        localized_error("缓冲区大小 {} 无效", "Invalid buffer size {}", descriptor.size).context(outer));
  }
  clear_gl_errors();
  GLuint name = 0;
  glCreateBuffers(1, &name);
  std::shared_ptr<Buffer> buffer(new Buffer(name, descriptor));
  set_label(GL_BUFFER, name, descriptor.label);
  // The storage is immutable, so its size is final. GL_DYNAMIC_STORAGE_BIT is what permits
  // glNamedBufferSubData later; the `CopyDst` rule is enforced separately in write_buffer.
  glNamedBufferStorage(name, *size, nullptr, GL_DYNAMIC_STORAGE_BIT);
  if (auto checked = check_gl_errors(); !checked) {
    return fail(std::move(checked.error()).context(outer));
  }
  return buffer;
}

Result<std::shared_ptr<BindGroupLayout>> GpuDevice::create_bind_group_layout(
    std::string label, std::vector<BindGroupLayoutEntry> entries) const {
  // Sorting puts repeated numbers side by side: 2, 0, 2 becomes 0, 2, 2 and fails at i = 2. It
  // also sets the order that create_bind_group and same_layout depend on.
  std::ranges::sort(entries, {}, &BindGroupLayoutEntry::binding);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].binding >= kMaxBinding || (i > 0 && entries[i].binding == entries[i - 1].binding)) {
      return fail(
          localized_error("绑定号 {} 重复或不小于 {}", "Binding {} is repeated or not below {}",
                          entries[i].binding, kMaxBinding)
              .context(localized_format("无效的绑定组布局“{}”", "Invalid bind group layout \"{}\"", label)));
    }
  }
  return std::shared_ptr<BindGroupLayout>(new BindGroupLayout(std::move(label), std::move(entries)));
}

Result<std::shared_ptr<BindGroup>> GpuDevice::create_bind_group(std::string label,
                                                                std::shared_ptr<const BindGroupLayout> layout,
                                                                std::vector<BindGroupEntry> entries) const {
  const LocalizedText outer =
      localized_format("无法创建绑定组“{}”", "Cannot create bind group \"{}\"", label);
  if (layout == nullptr) {
    return fail(
        Error(LocalizedText::localized("缺少绑定组布局", "The bind group layout is missing")).context(outer));
  }
  // Callers may list entries in any order; sorted, they line up with the layout's entries.
  std::ranges::sort(entries, {}, &BindGroupEntry::binding);
  const auto layout_entries = layout->entries();
  // Running to the longer length finds missing and surplus entries alike: with layout bindings 0
  // and 1 and a single entry 0, i = 1 fails and the error names binding 1.
  const std::size_t count = std::max(entries.size(), layout_entries.size());
  for (std::size_t i = 0; i < count; ++i) {
    // The two index tests come first, as the later operands read both lists at i.
    const bool matches = i < entries.size() && i < layout_entries.size() &&
                         entries[i].binding == layout_entries[i].binding &&
                         binding_accepts(layout_entries[i].type, entries[i]);
    if (!matches) {
      const std::uint32_t binding =
          i < layout_entries.size() ? layout_entries[i].binding : entries[i].binding;
      return fail(localized_error("绑定 {} 与布局“{}”不符", "Binding {} does not match the layout \"{}\"",
                                  binding, layout->label())
                      .context(outer));
    }
  }
  return std::shared_ptr<BindGroup>(new BindGroup(std::move(label), std::move(layout), std::move(entries)));
}

Result<std::shared_ptr<RenderPipeline>> GpuDevice::create_render_pipeline(
    const RenderPipelineDescriptor& descriptor) const {
  const LocalizedText outer =
      localized_format("无法构建渲染管线“{}”", "Cannot build render pipeline \"{}\"", descriptor.label);
  if (descriptor.layout == nullptr) {
    return fail(
        Error(LocalizedText::localized("缺少绑定组布局", "The bind group layout is missing")).context(outer));
  }
  // Cleared before the first shader is made, since compile_stage itself may read the flags.
  clear_gl_errors();
  auto vertex = compile_stage(GL_VERTEX_SHADER, descriptor.vertex_source);
  if (!vertex) {
    return fail(std::move(vertex.error()).context(outer));
  }
  auto fragment = compile_stage(GL_FRAGMENT_SHADER, descriptor.fragment_source);
  if (!fragment) {
    // Nothing owns the vertex shader yet, so this early return has to delete it.
    glDeleteShader(*vertex);
    return fail(std::move(fragment.error()).context(outer));
  }
  const GLuint program = glCreateProgram();
  GLuint vertex_array = 0;
  glCreateVertexArrays(1, &vertex_array);
  // Program and vertex array are owned from here on, which lets the link and error checks below
  // simply return. The shaders have no owner and are deleted before those checks.
  std::shared_ptr<RenderPipeline> pipeline(
      new RenderPipeline(program, vertex_array, descriptor.label, descriptor.layout));
  glAttachShader(program, *vertex);
  glAttachShader(program, *fragment);
  glLinkProgram(program);
  // An attached shader outlives its deletion, so detaching first lets the deletes free it. The
  // linked program no longer needs either shader.
  glDetachShader(program, *vertex);
  glDetachShader(program, *fragment);
  glDeleteShader(*vertex);
  glDeleteShader(*fragment);
  GLint linked = GL_FALSE;
  glGetProgramiv(program, GL_LINK_STATUS, &linked);
  // Like a compile failure, a link failure shows in the status, not in the error flags.
  if (linked != GL_TRUE) {
    return fail(Error::plain(info_log(program, glGetProgramiv, glGetProgramInfoLog))
                    .context(LocalizedText::localized("着色器链接失败", "The shaders do not link"))
                    .context(outer));
  }
  set_label(GL_PROGRAM, program, descriptor.label);
  if (auto checked = check_gl_errors(); !checked) {
    return fail(std::move(checked.error()).context(outer));
  }
  return pipeline;
}

Result<void> GpuQueue::write_texture(const Texture& texture, const TextureRegion& region,
                                     std::span<const std::byte> data) const {
  const TextureDescriptor& descriptor = texture.descriptor();
  const LocalizedText outer =
      localized_format("无法写入纹理“{}”", "Cannot write texture \"{}\"", descriptor.label);
  // A region may touch the far edge: x = 192 with width 64 fits a width of 256. For a 2D texture,
  // any region holding texels must have z = 0 and depth 1, so the 2D upload can leave z out.
  if (!ends_within(region.x, region.width, descriptor.width) ||
      !ends_within(region.y, region.height, descriptor.height) ||
      !ends_within(region.z, region.depth, descriptor.depth)) {
    return fail(localized_error("区域 ({}, {}, {}) + {} × {} × {} 超出纹理 {} × {} × {}",
                                "Region ({}, {}, {}) + {} × {} × {} lies outside the texture of {} × {} × {}",
                                region.x, region.y, region.z, region.width, region.height, region.depth,
                                descriptor.width, descriptor.height, descriptor.depth)
                    .context(outer));
  }
  const auto needed = region_bytes(region, descriptor.format);
  // The size must match exactly, so surplus bytes are refused as well. When the needed size
  // overflows 64 bits, the message shows 0 for it.
  if (!needed || *needed != data.size()) {
    return fail(localized_error("数据为 {} 字节，区域需要 {} 字节",
                                "The data has {} bytes; the region needs {}", data.size(), needed.value_or(0))
                    .context(outer));
  }
  // An empty region with no data succeeds without a GL call, but only after passing the checks
  // above.
  if (data.empty()) {
    return {};
  }
  clear_gl_errors();
  const GlFormat format = gl_format(descriptor.format);
  // Rows are tightly packed: an odd width of 8-bit texels must not be read with 4-byte row alignment.
  glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  // Unpack settings belong to the context and may hold values from other drawing code. Zero here
  // means that row length and layer height follow the region's own width and height.
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glPixelStorei(GL_UNPACK_IMAGE_HEIGHT, 0);
  glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
  glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
  glPixelStorei(GL_UNPACK_SKIP_IMAGES, 0);
  // These narrowing casts lose nothing: the region lies inside the texture, whose sides passed
  // gl_size at creation.
  const auto x = static_cast<GLint>(region.x);
  const auto y = static_cast<GLint>(region.y);
  const auto width = static_cast<GLsizei>(region.width);
  const auto height = static_cast<GLsizei>(region.height);
  if (descriptor.dimension == TextureDimension::D3) {
    glTextureSubImage3D(texture.name_, 0, x, y, static_cast<GLint>(region.z), width, height,
                        static_cast<GLsizei>(region.depth), format.format, format.type, data.data());
  } else {
    glTextureSubImage2D(texture.name_, 0, x, y, width, height, format.format, format.type, data.data());
  }
  if (auto checked = check_gl_errors(); !checked) {
    return fail(std::move(checked.error()).context(outer));
  }
  return {};
}

// The data must cover every texel: a 256 × 256 Rgba8Unorm texture takes 262144 bytes.
Result<void> GpuQueue::write_texture(const Texture& texture, std::span<const std::byte> data) const {
  const TextureDescriptor& descriptor = texture.descriptor();
  return write_texture(texture, TextureRegion{0, 0, 0, descriptor.width, descriptor.height, descriptor.depth},
                       data);
}

Result<void> GpuQueue::write_buffer(const Buffer& buffer, std::uint64_t offset,
                                    std::span<const std::byte> data) const {
  const BufferDescriptor& descriptor = buffer.descriptor();
  const LocalizedText outer =
      localized_format("无法写入缓冲区“{}”", "Cannot write buffer \"{}\"", descriptor.label);
  if ((descriptor.usage & BufferUsageCopyDst) == 0) {
    return fail(Error(LocalizedText::localized("缓冲区不可写入", "The buffer is not a copy destination"))
                    .context(outer));
  }
  // The checked sum keeps a huge offset from wrapping to a small end. Ending exactly at the size
  // is allowed: 16 bytes at offset 48 fill a 64-byte buffer, at offset 49 they fail.
  const auto end = checked_add<std::uint64_t>(offset, data.size());
  if (!end || *end > descriptor.size) {
    return fail(localized_error("写入 {} 字节于偏移 {} 超出 {} 字节",
                                "Writing {} bytes at offset {} exceeds {} bytes", data.size(), offset,
                                descriptor.size)
                    .context(outer));
  }
  if (data.empty()) {
    return {};
  }
  clear_gl_errors();
  // Both casts fit, because offset and length are at most the buffer's size, which create_buffer
  // found to fit GLsizeiptr.
  glNamedBufferSubData(buffer.name_, static_cast<GLintptr>(offset), static_cast<GLsizeiptr>(data.size()),
                       data.data());
  if (auto checked = check_gl_errors(); !checked) {
    return fail(std::move(checked.error()).context(outer));
  }
  return {};
}

// The view refers to the embedded bytes without copying them; it carries its length, which
// compile_stage hands to GL.
std::string_view full_view_vertex_source() {
  const auto bytes = CORVANE_EMBEDDED_BYTES(corvane_full_view_vert);
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// Draws into the framebuffer and viewport that are current. Program, bindings, vertex array and
// the state set below stay in place afterwards, so a caller that needs other values has to set
// them again.
void draw_full_view(const RenderPipeline& pipeline, const BindGroup& bind_group) {
  // A group made for another layout would bind resources where the shaders do not expect them.
  if (!same_layout(*pipeline.layout_, *bind_group.layout_)) {
    return;
  }
  glUseProgram(pipeline.program_);
  bind_group.bind();
  // The core profile refuses a draw without a bound vertex array, even when the shader reads no
  // attributes.
  glBindVertexArray(pipeline.vertex_array_);
  // Other code in the same context may have left these enabled or masked colour channels, so they
  // are set on each draw instead of assumed.
  glDisable(GL_BLEND);
  glDisable(GL_CULL_FACE);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_STENCIL_TEST);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glDrawArrays(GL_TRIANGLES, 0, 3);
}

}  // namespace corvane::platform::gui
