// The GPU layer drawn into an offscreen framebuffer and read back: texture writes (whole, sub-region, one
// slice at a time) seen through texel loads, limits, bind group checks, a pipeline through a bind group,
// and the sRGB target; texture storage made on the storage thread, and what it does with a request dropped
// or never begun.
#include <gtest/gtest.h>

#include <bit>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <thread>
#include <vector>

#include "platform/gui/gpu.h"
#include "platform/gui/storage_thread.h"
#include "support/gated_storage.h"
#include "support/gl_harness.h"

namespace corvane::platform::gui {
namespace {

using testing::GatedStorage;
using testing::GlHarness;
using testing::keep_screenshot;
using testing::make_gl_harness;
using testing::pixel_at;

// Texel (x, y) of a 2D texture, or of the slices of a 3D texture laid side by side, lands on framebuffer
// pixel (x + slice × width, y) counted from the top; a float is shown as its four bytes.
constexpr const char* kShowTexels2D = R"(#version 430 core
layout(binding = 0) uniform sampler2D texels;
layout(binding = 1) uniform Show { ivec4 size; uint raw_bits; };
out vec4 colour;
void main() {
  ivec2 at = ivec2(int(gl_FragCoord.x), size.w - 1 - int(gl_FragCoord.y));
  vec4 texel = texelFetch(texels, at, 0);
  colour = raw_bits != 0u ? unpackUnorm4x8(floatBitsToUint(texel.r)) : texel;
}
)";
// Slices lie side by side: with width 3, column 7 is x = 1 of slice 2. Fragment rows count from
// the bottom, so the framebuffer height in size.w turns them round; at height 2 the upper row has
// y = 1 and reads texel row 0.
constexpr const char* kShowTexels3D = R"(#version 430 core
layout(binding = 0) uniform sampler3D texels;
layout(binding = 1) uniform Show { ivec4 size; uint raw_bits; };
out vec4 colour;
void main() {
  int column = int(gl_FragCoord.x);
  ivec3 at = ivec3(column % size.x, size.w - 1 - int(gl_FragCoord.y), column / size.x);
  colour = unpackUnorm4x8(floatBitsToUint(texelFetch(texels, at, 0).r));
}
)";

// Must match the shaders' Show block byte for byte: the four integers take bytes 0 to 15 and
// raw_bits starts at 16.
struct ShowUniform {
  std::int32_t size[4];  // width, height, depth, framebuffer height
  std::uint32_t raw_bits;
  // Uniform blocks are rounded up to a multiple of 16 bytes, so the 20 bytes in use need 12 more.
  std::uint32_t padding[3];
};
static_assert(sizeof(ShowUniform) == 32);

// Gives a view of the elements without copying them, so the vector must outlive the call that
// reads the bytes. A temporary vector in the argument list lives until the end of that statement,
// which is long enough.
template <typename T>
std::span<const std::byte> bytes_of(const std::vector<T>& values) {
  return std::as_bytes(std::span(values));
}
// Takes a single object as bytes. Vectors match the overload above as the more specialised one;
// otherwise the vector object itself would be sent instead of its elements.
template <typename T>
std::span<const std::byte> bytes_of(const T& value) {
  return std::as_bytes(std::span(&value, 1));
}

// Draws `texture`'s texels into the harness framebuffer (which must be at least as large) and reads back
// the framebuffer.
RgbaBuffer show_texels(GlHarness& harness, const std::shared_ptr<Texture>& texture, bool raw_bits) {
  const GpuDevice& device = harness.device();
  // Picks both the layout's binding type and the shader, which have to agree on the sampler's
  // dimension.
  const bool is_3d = texture->descriptor().dimension == TextureDimension::D3;
  auto layout = device.create_bind_group_layout(
      "show",
      {{0, is_3d ? BindingType::Texture3D : BindingType::Texture2D}, {1, BindingType::UniformBuffer}});
  // EXPECT is used in the helpers that return a value, since ASSERT contains a bare return and
  // compiles only in functions returning void.
  EXPECT_TRUE(layout) << layout.error().long_form();
  auto pipeline = device.create_render_pipeline(
      {"show texels", *layout, full_view_vertex_source(), is_3d ? kShowTexels3D : kShowTexels2D});
  EXPECT_TRUE(pipeline) << pipeline.error().long_form();
  auto uniform = device.create_buffer({"show", sizeof(ShowUniform), BufferUsageUniform | BufferUsageCopyDst});
  EXPECT_TRUE(uniform) << uniform.error().long_form();
  const ShowUniform show{
      {static_cast<std::int32_t>(texture->width()), static_cast<std::int32_t>(texture->height()),
       static_cast<std::int32_t>(texture->depth()), static_cast<std::int32_t>(harness.height())},
      raw_bits ? 1U : 0U,
      {}};
  // The uniform has to hold its values before the draw, as the shader reads the buffer when it
  // runs.
  EXPECT_TRUE(harness.queue().write_buffer(**uniform, 0, bytes_of(show)));
  auto group = device.create_bind_group("show", *layout, {{0, texture}, {1, *uniform}});
  EXPECT_TRUE(group) << group.error().long_form();
  // Direct drawing is begun first, then the draw fills the framebuffer, and only then are the
  // pixels read back.
  harness.begin_direct();
  draw_full_view(**pipeline, **group);
  return harness.read_pixels();
}

// Reverses the shader's unpacking, where red carries the lowest byte. 1.0 has the bits 0x3F800000
// and shows as (0, 0, 128, 63); eight-bit channels carry each byte without loss, so the float
// comes back bit for bit.
float shown_float(const RgbaBuffer& pixels, std::uint32_t x, std::uint32_t y) {
  const auto p = pixel_at(pixels, x, y);
  return std::bit_cast<float>(std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
                              std::uint32_t{p[3]} << 24);
}

TEST(GpuTextures, R32FloatWritesArriveBitExact) {
  auto harness = make_gl_harness();
  ASSERT_NE(harness, nullptr);
  // An odd width, with NaN and infinity among the values: they are stored as they are.
  constexpr std::uint32_t kWidth = 5;
  constexpr std::uint32_t kHeight = 3;
  std::vector<float> values(kWidth * kHeight);
  for (std::size_t i = 0; i < values.size(); ++i) {
    // Steps of 1.25 from -3 are exact in a float and differ for each texel, so a shifted or
    // swapped row shows up.
    values[i] = static_cast<float>(i) * 1.25F - 3.0F;
  }
  values[1] = std::numeric_limits<float>::quiet_NaN();
  values[2] = std::numeric_limits<float>::infinity();
  auto texture = harness->device().create_texture(
      {"values", TextureDimension::D2, TextureFormat::R32Float, kWidth, kHeight, 1});
  ASSERT_TRUE(texture) << texture.error().long_form();
  ASSERT_TRUE(harness->queue().write_texture(**texture, bytes_of(values)));
  // Then one row replaced through a sub-region write.
  const std::vector<float> row = {100, 101, 102};
  // The region is the origin x, y, z followed by width, height and depth: three texels from x = 1
  // in row 2. They replace values 11 to 13, because 2 × 5 + 1 = 11, and the copy is updated in the
  // same way below.
  ASSERT_TRUE(harness->queue().write_texture(**texture, {1, 2, 0, 3, 1, 1}, bytes_of(row)));
  for (std::uint32_t i = 0; i < row.size(); ++i) {
    values[2 * kWidth + 1 + i] = row[i];
  }

  const RgbaBuffer shown = show_texels(*harness, *texture, true);
  for (std::uint32_t y = 0; y < kHeight; ++y) {
    for (std::uint32_t x = 0; x < kWidth; ++x) {
      const float expected = values[y * kWidth + x];
      // Bits are compared because NaN is not equal to itself, and a float comparison would fail on
      // a texel that arrived correctly.
      EXPECT_EQ(std::bit_cast<std::uint32_t>(shown_float(shown, x, y)),
                std::bit_cast<std::uint32_t>(expected))
          << x << ", " << y;
    }
  }
  keep_screenshot("gpu_r32float", shown);
}

TEST(GpuTextures, Volume3DWrittenOneSliceAtATime) {
  // The framebuffer is as wide as the four slices of width 3 together, since show_texels places
  // them next to each other.
  auto harness = make_gl_harness({.width = 3 * 4, .height = 2});
  ASSERT_NE(harness, nullptr);
  constexpr std::uint32_t kWidth = 3, kHeight = 2, kDepth = 4;
  auto texture = harness->device().create_texture(
      {"Calibrated DICOM voxels", TextureDimension::D3, TextureFormat::R32Float, kWidth, kHeight, kDepth});
  ASSERT_TRUE(texture) << texture.error().long_form();
  for (std::uint32_t z = 0; z < kDepth; ++z) {
    std::vector<float> slice(kWidth * kHeight);
    for (std::uint32_t i = 0; i < slice.size(); ++i) {
      // The value tells slice and position apart: slice 2, index 4 holds 204. That texel is x = 1,
      // y = 1 and is read back at pixel (2 × 3 + 1, 1).
      slice[i] = static_cast<float>(z * 100 + i);
    }
    // The origin's z chooses the slice and a depth of 1 limits the write to it, so the bytes
    // supplied cover one slice only.
    ASSERT_TRUE(harness->queue().write_texture(**texture, {0, 0, z, kWidth, kHeight, 1}, bytes_of(slice)));
  }
  const RgbaBuffer shown = show_texels(*harness, *texture, true);
  for (std::uint32_t z = 0; z < kDepth; ++z) {
    for (std::uint32_t y = 0; y < kHeight; ++y) {
      for (std::uint32_t x = 0; x < kWidth; ++x) {
        EXPECT_EQ(shown_float(shown, z * kWidth + x, y), static_cast<float>(z * 100 + y * kWidth + x))
            << x << ", " << y << ", " << z;
      }
    }
  }
}

TEST(GpuTextures, Rgba8OddWidthPictureAndSubRegion) {
  auto harness = make_gl_harness();
  ASSERT_NE(harness, nullptr);
  constexpr std::uint32_t kWidth = 7, kHeight = 3;
  std::vector<std::uint8_t> picture(kWidth * kHeight * 4);
  for (std::size_t i = 0; i < picture.size(); ++i) {
    // The byte wraps at 256, but a step of 7 shares no factor with 256, so the 84 bytes of the
    // picture are all different.
    picture[i] = static_cast<std::uint8_t>(i * 7 + 1);
  }
  auto texture =
      harness->device().create_texture({"corvane logo", TextureDimension::D2, TextureFormat::Rgba8Unorm,
                                        kWidth, kHeight, 1, FilterMode::Linear});
  ASSERT_TRUE(texture) << texture.error().long_form();
  ASSERT_TRUE(harness->queue().write_texture(**texture, bytes_of(picture)));
  // A 3 × 2 patch at (2, 1): its rows are packed at the patch's width, not the texture's.
  const std::vector<std::uint8_t> patch(3 * 2 * 4, 0xEE);
  ASSERT_TRUE(harness->queue().write_texture(**texture, {2, 1, 0, 3, 2, 1}, bytes_of(patch)));
  const RgbaBuffer shown = show_texels(*harness, *texture, false);
  for (std::uint32_t y = 0; y < kHeight; ++y) {
    for (std::uint32_t x = 0; x < kWidth; ++x) {
      // Columns 2 to 4 and rows 1 to 2 are patched. No lower bound on the rows is tested, because
      // the patch reaches the picture's last row.
      const bool patched = x >= 2 && x < 5 && y >= 1;
      const std::uint8_t* before = &picture[(y * kWidth + x) * 4];
      const auto expected = patched ? std::array<std::uint8_t, 4>{0xEE, 0xEE, 0xEE, 0xEE}
                                    : std::array<std::uint8_t, 4>{before[0], before[1], before[2], before[3]};
      EXPECT_EQ(pixel_at(shown, x, y), expected) << x << ", " << y;
    }
  }
}

// A uniform colour times a texel: both bindings of a group reach the fragment stage.
constexpr const char* kTinted = R"(#version 430 core
layout(binding = 0) uniform sampler2D grey;
layout(binding = 2) uniform Tint { vec4 tint; };
out vec4 colour;
void main() {
  colour = tint * texelFetch(grey, ivec2(0, 0), 0).r;
}
)";

// Holds what a draw needs, plus the tint buffer so that a test can rewrite it after the group is
// built. The grey texture is not returned; the draw reaches it through the group.
struct TintedDraw {
  std::shared_ptr<RenderPipeline> pipeline;
  std::shared_ptr<BindGroup> group;
  std::shared_ptr<Buffer> tint;
};

// The result is tint × grey in all four channels, alpha included. Layout and group list their
// bindings in opposite order and leave number 1 out, because entries are matched by number and not
// by position.
TintedDraw make_tinted(GlHarness& harness, float grey) {
  const GpuDevice& device = harness.device();
  auto layout = device.create_bind_group_layout(
      "tinted", {{2, BindingType::UniformBuffer}, {0, BindingType::Texture2D}});
  EXPECT_TRUE(layout) << layout.error().long_form();
  auto pipeline = device.create_render_pipeline({"tinted", *layout, full_view_vertex_source(), kTinted});
  EXPECT_TRUE(pipeline) << pipeline.error().long_form();
  auto texture = device.create_texture({"grey", TextureDimension::D2, TextureFormat::R32Float, 1, 1, 1});
  EXPECT_TRUE(texture) << texture.error().long_form();
  // A single float is exactly the four bytes of this 1 × 1 texture.
  EXPECT_TRUE(harness.queue().write_texture(**texture, bytes_of(grey)));
  auto tint = device.create_buffer({"tint", 16, BufferUsageUniform | BufferUsageCopyDst});
  EXPECT_TRUE(tint) << tint.error().long_form();
  auto group = device.create_bind_group("tinted", *layout, {{0, *texture}, {2, *tint}});
  EXPECT_TRUE(group) << group.error().long_form();
  return {*pipeline, *group, *tint};
}

// An array of four floats goes through the single-value overload as 16 bytes, the whole tint
// buffer.
void write_tint(GlHarness& harness, const Buffer& tint, std::array<float, 4> colour) {
  EXPECT_TRUE(harness.queue().write_buffer(tint, 0, bytes_of(colour)));
}

TEST(GpuPipelines, DrawsThroughBindGroupOnLinearAndSrgbTargets) {
  // 0.214 is the linear value of sRGB mid-grey: a linear target stores it as it is, an sRGB target
  // encodes it back to 0.5.
  struct Case {
    bool srgb;
    std::uint8_t expected_grey;
  };
  // A new harness is made for each case, because the kind of target is chosen when it is created.
  for (const Case& c : {Case{false, 55}, Case{true, 128}}) {
    SCOPED_TRACE(c.srgb ? "sRGB target" : "linear target");
    auto harness = make_gl_harness({.width = 8, .height = 8, .srgb = c.srgb});
    ASSERT_NE(harness, nullptr);
    EXPECT_EQ(harness->target_is_srgb(), c.srgb);
    const TintedDraw draw = make_tinted(*harness, 0.5F);
    // The values are doubled because the grey texel of 0.5 halves them again. The colour becomes
    // 0.214, which a linear target stores as 0.214 × 255 ≈ 55, and alpha becomes 1.
    write_tint(*harness, *draw.tint, {0.214F * 2, 0.214F * 2, 0.214F * 2, 2});
    harness->begin_direct();
    draw_full_view(*draw.pipeline, *draw.group);
    const RgbaBuffer pixels = harness->read_pixels();
    // Two opposite corners and a point between them show that the draw covers the whole target.
    for (const auto& [x, y] : {std::pair{0U, 0U}, std::pair{7U, 7U}, std::pair{3U, 5U}}) {
      const auto p = pixel_at(pixels, x, y);
      // One step of tolerance allows for rounding in the sRGB encoding; the three colour channels
      // must still agree exactly, as they start from equal values.
      EXPECT_NEAR(p[0], c.expected_grey, 1) << x << ", " << y;
      EXPECT_EQ(p[0], p[1]);
      EXPECT_EQ(p[0], p[2]);
      EXPECT_EQ(p[3], 255);
    }
    keep_screenshot(c.srgb ? "gpu_pipeline_srgb" : "gpu_pipeline_linear", pixels);
  }
}

// The group refers to the buffer and not to the contents it had when the group was made. Both
// writes come after make_tinted, and the draw must show the second one, green.
TEST(GpuPipelines, LastUniformWriteBeforeTheDrawWins) {
  auto harness = make_gl_harness({.width = 4, .height = 4});
  ASSERT_NE(harness, nullptr);
  const TintedDraw draw = make_tinted(*harness, 1.0F);
  write_tint(*harness, *draw.tint, {1, 0, 0, 1});
  write_tint(*harness, *draw.tint, {0, 1, 0, 1});
  harness->begin_direct();
  draw_full_view(*draw.pipeline, *draw.group);
  EXPECT_EQ(pixel_at(harness->read_pixels(), 1, 1), (std::array<std::uint8_t, 4>{0, 255, 0, 255}));
}

TEST(GpuPipelines, GroupOfAnotherLayoutDrawsNothing) {
  auto harness = make_gl_harness({.width = 4, .height = 4});
  ASSERT_NE(harness, nullptr);
  const TintedDraw draw = make_tinted(*harness, 1.0F);
  write_tint(*harness, *draw.tint, {1, 1, 1, 1});
  // An empty layout accepts an empty group, so the group is valid in itself and just does not
  // belong to the pipeline.
  auto other_layout = harness->device().create_bind_group_layout("other", {});
  ASSERT_TRUE(other_layout);
  auto other_group = harness->device().create_bind_group("other", *other_layout, {});
  ASSERT_TRUE(other_group);
  harness->begin_direct();
  draw_full_view(*draw.pipeline, **other_group);
  // Opaque black is what the target holds when nothing has been drawn. The tint and the texel are
  // both 1, so a draw that went through would leave white.
  EXPECT_EQ(pixel_at(harness->read_pixels(), 1, 1), (std::array<std::uint8_t, 4>{0, 0, 0, 255}));
}

TEST(GpuPipelines, ShaderErrorsCarryTheDriverLog) {
  auto harness = make_gl_harness();
  ASSERT_NE(harness, nullptr);
  auto layout = harness->device().create_bind_group_layout("empty", {});
  ASSERT_TRUE(layout);
  // The shader uses an undeclared name, so compiling fails and creation returns an error in place
  // of a pipeline.
  auto broken = harness->device().create_render_pipeline(
      {"broken", *layout, full_view_vertex_source(),
       "#version 430 core\nout vec4 colour;\nvoid main() { colour = nope; }\n"});
  ASSERT_FALSE(broken);
  // The expected texts are English, so the scope has to be open before either form of the message
  // is asked for.
  const LanguageScope english(1);
  const std::string text = broken.error().long_form();
  EXPECT_EQ(broken.error().short_form(), "Cannot build render pipeline \"broken\"");
  EXPECT_NE(text.find("The fragment shader does not compile"), std::string::npos) << text;
  // Compilers word their messages differently, so only the undeclared name is looked for in the
  // log.
  EXPECT_NE(text.find("nope"), std::string::npos) << text;
}

TEST(GpuTextures, ToolkitDrawsAPictureByItsIdentifier) {
  auto harness = make_gl_harness({.width = 32, .height = 32});
  ASSERT_NE(harness, nullptr);
  // 2 × 2 texels, nearest filtering: each covers one quarter of the 32 × 32 image.
  const std::vector<std::uint8_t> picture = {255, 0, 0,   255, 0,   255, 0,   255,
                                             0,   0, 255, 255, 255, 255, 255, 255};
  auto texture = harness->device().create_texture(
      {"wsi tile", TextureDimension::D2, TextureFormat::Rgba8Unorm, 2, 2, 1, FilterMode::Nearest});
  ASSERT_TRUE(texture);
  ASSERT_TRUE(harness->queue().write_texture(**texture, bytes_of(picture)));
  // The callback runs within run_frame, so capturing the texture by reference is enough. The
  // foreground list needs no window, and the image fills the target from corner to corner.
  const RgbaBuffer pixels = harness->run_frame([&] {
    ImGui::GetForegroundDrawList()->AddImage((*texture)->toolkit_id(), ImVec2(0, 0), ImVec2(32, 32));
  });
  // The sample points are the middles of the four quarters. The first row of the data belongs at
  // the top, so red and green are above blue and white.
  EXPECT_EQ(pixel_at(pixels, 8, 8), (std::array<std::uint8_t, 4>{255, 0, 0, 255}));
  EXPECT_EQ(pixel_at(pixels, 24, 8), (std::array<std::uint8_t, 4>{0, 255, 0, 255}));
  EXPECT_EQ(pixel_at(pixels, 8, 24), (std::array<std::uint8_t, 4>{0, 0, 255, 255}));
  EXPECT_EQ(pixel_at(pixels, 24, 24), (std::array<std::uint8_t, 4>{255, 255, 255, 255}));
  keep_screenshot("gpu_toolkit_picture", pixels);
}

TEST(GpuDevice, InjectedLimitsRefuseLargerTextures) {
  auto harness = make_gl_harness();
  ASSERT_NE(harness, nullptr);
  const GpuDevice real = harness->device();
  EXPECT_GE(real.limits().max_texture_dimension_2d, 4096U);
  EXPECT_GE(real.limits().max_texture_dimension_3d, 256U);
  // Built from limits alone, with 16 for 2D sides and 8 for 3D sides. The accepted rows still
  // create real textures, which needs the harness and its context to stay alive.
  const GpuDevice device(GpuLimits{16, 8});
  struct Case {
    const char* name;
    TextureDimension dimension;
    std::uint32_t width, height, depth;
    bool accepted;
  };
  // Each limit is tested at its value and one past it, per side. A zero side is refused, and so is
  // a 2D texture with a depth other than 1, even though 4 × 4 × 2 is within both limits.
  const Case cases[] = {
      {"2D at the limit", TextureDimension::D2, 16, 16, 1, true},
      {"2D one wider", TextureDimension::D2, 17, 1, 1, false},
      {"2D one taller", TextureDimension::D2, 1, 17, 1, false},
      {"3D at the limit", TextureDimension::D3, 8, 8, 8, true},
      {"3D one deeper", TextureDimension::D3, 8, 8, 9, false},
      {"3D one wider", TextureDimension::D3, 9, 1, 1, false},
      {"zero width", TextureDimension::D2, 0, 4, 1, false},
      {"2D with depth", TextureDimension::D2, 4, 4, 2, false},
  };
  const LanguageScope english(1);
  for (const Case& c : cases) {
    auto texture =
        device.create_texture({"voxels", c.dimension, TextureFormat::R32Float, c.width, c.height, c.depth});
    EXPECT_EQ(texture.has_value(), c.accepted) << c.name;
    if (!texture) {
      EXPECT_EQ(texture.error().short_form(), "Cannot create texture \"voxels\"") << c.name;
    }
  }
  // Only the height is too large here, so the message must name 9 as the side, with the 3D limit
  // of 8 and not the 2D limit of 16.
  auto refused = device.create_texture({"voxels", TextureDimension::D3, TextureFormat::R32Float, 8, 9, 8});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().long_form(),
            "Cannot create texture \"voxels\": Texture side 9 exceeds the GPU limit of 8");
}

TEST(GpuDevice, GlErrorsOnCreationBecomeErrors) {
  auto harness = make_gl_harness();
  ASSERT_NE(harness, nullptr);
  // Limits above the context's own pass our check; the driver's refusal comes back as an Error.
  const std::uint32_t real = harness->device().limits().max_texture_dimension_2d;
  // The width asked for is twice the driver's limit but half of the one claimed here, so it passes
  // the device's own check and reaches the driver.
  const GpuDevice generous(GpuLimits{real * 4, 1U << 20});
  auto texture =
      generous.create_texture({"huge", TextureDimension::D2, TextureFormat::Rgba8Unorm, real * 2, 1, 1});
  ASSERT_FALSE(texture);
  const LanguageScope english(1);
  // 0x0501 is OpenGL's invalid value error, which a texture wider than the supported size raises.
  EXPECT_NE(texture.error().long_form().find("OpenGL error 0x0501"), std::string::npos)
      << texture.error().long_form();
}

// A write must lie wholly inside its target and bring enough bytes. One slice of this texture is 4
// × 3 = 12 floats, so the full slice fits at z = 0 or 1 and z = 2 is already past the end.
TEST(GpuQueue, RefusesWritesThatDoNotFit) {
  auto harness = make_gl_harness();
  ASSERT_NE(harness, nullptr);
  auto texture =
      harness->device().create_texture({"t", TextureDimension::D3, TextureFormat::R32Float, 4, 3, 2});
  ASSERT_TRUE(texture);
  auto buffer = harness->device().create_buffer({"b", 16, BufferUsageUniform | BufferUsageCopyDst});
  ASSERT_TRUE(buffer);
  // Lacks the copy destination usage, so even a write that fits is refused below.
  auto fixed = harness->device().create_buffer({"fixed", 16, BufferUsageUniform});
  ASSERT_TRUE(fixed);
  const std::vector<float> slice(12);
  const std::vector<float> short_slice(11);
  const GpuQueue& queue = harness->queue();
  EXPECT_TRUE(queue.write_texture(**texture, {0, 0, 1, 4, 3, 1}, bytes_of(slice)));
  EXPECT_FALSE(queue.write_texture(**texture, {0, 0, 2, 4, 3, 1}, bytes_of(slice))) << "slice past the end";
  EXPECT_FALSE(queue.write_texture(**texture, {1, 0, 0, 4, 3, 1}, bytes_of(slice))) << "row past the end";
  EXPECT_FALSE(queue.write_texture(**texture, {0, 0, 0, 4, 3, 1}, bytes_of(short_slice))) << "too few bytes";
  // In 32 bits this origin plus the width of 4 wraps to 3, which would look as if it fitted. The
  // check has to hold up without that wrap.
  EXPECT_FALSE(queue.write_texture(**texture, {0xFFFFFFFFU, 0, 0, 4, 3, 1}, bytes_of(slice)))
      << "wrapping origin";
  // Three floats are 12 bytes: from offset 4 they end exactly at 16, the buffer's size, while from
  // offset 8 they would end at 20.
  EXPECT_TRUE(queue.write_buffer(**buffer, 4, bytes_of(std::vector<float>(3))));
  EXPECT_FALSE(queue.write_buffer(**buffer, 8, bytes_of(std::vector<float>(3)))) << "past the end";
  // The largest offset plus 4 bytes wraps to 3 in 64 bits, so a simple sum would pass this one
  // too.
  EXPECT_FALSE(queue.write_buffer(**buffer, ~std::uint64_t{0}, bytes_of(std::vector<float>(1))))
      << "wrapping";
  EXPECT_FALSE(queue.write_buffer(**fixed, 0, bytes_of(std::vector<float>(1)))) << "not a copy destination";
}

// A group is accepted when it fills each binding of its layout once with a resource of the right
// kind; the order of the entries does not matter.
TEST(GpuBindGroups, MustMatchTheirLayout) {
  auto harness = make_gl_harness();
  ASSERT_NE(harness, nullptr);
  const GpuDevice& device = harness->device();
  auto layout = device.create_bind_group_layout("DICOM view", {{0, BindingType::Texture2D},
                                                               {1, BindingType::ReadOnlyStorageBuffer},
                                                               {2, BindingType::UniformBuffer}});
  ASSERT_TRUE(layout);
  auto frame = device.create_texture({"DICOM frame", TextureDimension::D2, TextureFormat::R32Float, 2, 2, 1});
  auto volume = device.create_texture({"volume", TextureDimension::D3, TextureFormat::R32Float, 2, 2, 2});
  auto lut = device.create_buffer({"DICOM VOI LUT", 4, BufferUsageStorage | BufferUsageCopyDst});
  auto window = device.create_buffer({"DICOM window", 48, BufferUsageUniform | BufferUsageCopyDst});
  ASSERT_TRUE(frame && volume && lut && window);
  struct Case {
    const char* name;
    std::vector<BindGroupEntry> entries;
    bool accepted;
  };
  // A typed null pointer, so that the entry counts as a texture with nothing in it and not as a
  // buffer.
  const std::shared_ptr<const Texture> no_texture;
  // The repeated row has three entries, as many as the layout, but binding 1 is absent. Comparing
  // the counts alone would accept it. The window buffer was made without storage usage, which is
  // why it cannot stand at binding 1.
  const Case cases[] = {
      {"matching, in any order", {{2, *window}, {0, *frame}, {1, *lut}}, true},
      {"missing binding", {{0, *frame}, {1, *lut}}, false},
      {"extra binding", {{0, *frame}, {1, *lut}, {2, *window}, {3, *window}}, false},
      {"3D texture for 2D", {{0, *volume}, {1, *lut}, {2, *window}}, false},
      {"uniform buffer for storage", {{0, *frame}, {1, *window}, {2, *window}}, false},
      {"buffer for texture", {{0, *lut}, {1, *lut}, {2, *window}}, false},
      {"null texture", {{0, no_texture}, {1, *lut}, {2, *window}}, false},
      {"binding repeated", {{0, *frame}, {0, *frame}, {2, *window}}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(device.create_bind_group("DICOM view", *layout, c.entries).has_value(), c.accepted) << c.name;
  }
  // A number may occur once per layout, even when the two types differ.
  EXPECT_FALSE(device.create_bind_group_layout("repeated",
                                               {{1, BindingType::Texture2D}, {1, BindingType::Texture3D}}));
  // The bound is exclusive: kMaxBinding itself is already refused.
  EXPECT_FALSE(device.create_bind_group_layout("too high", {{kMaxBinding, BindingType::Texture2D}}));
  EXPECT_FALSE(device.create_buffer({"empty", 0, BufferUsageUniform}));
}

}  // namespace
}  // namespace corvane::platform::gui

namespace corvane::platform::gui {
namespace {

// Polls until the texture or its failure is handed over; nothing after ten seconds.
std::optional<Result<std::shared_ptr<Texture>>> await(PendingTexture& pending) {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < limit) {
    if (auto made = pending.poll()) {
      return made;
    }
    std::this_thread::yield();
  }
  return std::nullopt;
}

TextureDescriptor volume_descriptor(std::uint32_t depth) {
  return {"Calibrated DICOM voxels", TextureDimension::D3, TextureFormat::R32Float, 3, 2, depth};
}

TEST(GpuStorageThread, StorageMadeThereTakesWritesHereAndItsFailuresComeBack) {
  auto harness = make_gl_harness({.width = 3 * 4, .height = 2});
  ASSERT_NE(harness, nullptr);
  GatedStorage storage(harness->context());
  ASSERT_NE(storage.thread, nullptr);
  auto device = GpuDevice::open_current(storage.thread);
  ASSERT_TRUE(device);
  auto pending = device->create_texture_async(volume_descriptor(4));
  ASSERT_TRUE(pending) << pending.error().long_form();
  // Not made before the thread has its context.
  EXPECT_FALSE((*pending)->poll());
  storage.open();
  auto made = await(**pending);
  ASSERT_TRUE(made && *made) << (made ? made->error().long_form() : "not made");
  const std::shared_ptr<Texture>& texture = **made;
  EXPECT_EQ(texture->descriptor().label, "Calibrated DICOM voxels");
  EXPECT_EQ(texture->depth(), 4U);
  for (std::uint32_t z = 0; z < 4; ++z) {
    const std::vector<float> slice(6, static_cast<float>(z) + 0.5F);
    ASSERT_TRUE(harness->queue().write_texture(*texture, {0, 0, z, 3, 2, 1}, bytes_of(slice)));
  }
  const RgbaBuffer shown = show_texels(*harness, texture, true);
  for (std::uint32_t z = 0; z < 4; ++z) {
    EXPECT_EQ(shown_float(shown, z * 3 + 2, 1), static_cast<float>(z) + 0.5F) << z;
  }

  // The driver's refusal on the thread is the pending texture's error; beyond the limits it fails at once.
  const std::uint32_t real = harness->device().limits().max_texture_dimension_2d;
  const GpuDevice generous(GpuLimits{real * 4, 1U << 20}, storage.thread);
  const TextureDescriptor huge{"huge", TextureDimension::D2, TextureFormat::Rgba8Unorm, real * 2, 1, 1};
  auto refused = generous.create_texture_async(huge);
  ASSERT_TRUE(refused);
  auto failed = await(**refused);
  ASSERT_TRUE(failed);
  ASSERT_FALSE(*failed);
  const LanguageScope english(1);
  EXPECT_EQ(failed->error().short_form(), "Cannot create texture \"huge\"");
  EXPECT_NE(failed->error().long_form().find("OpenGL error 0x0501"), std::string::npos)
      << failed->error().long_form();
  auto beyond = device->create_texture_async(huge);
  ASSERT_FALSE(beyond);
  EXPECT_EQ(beyond.error().short_form(), "Cannot create texture \"huge\"");
}

TEST(GpuStorageThread, ADroppedRequestIsSkippedAndTheNextIsMade) {
  auto harness = make_gl_harness();
  ASSERT_NE(harness, nullptr);
  GatedStorage storage(harness->context());
  ASSERT_NE(storage.thread, nullptr);
  const GpuDevice device = *GpuDevice::open_current(storage.thread);
  auto dropped = device.create_texture_async(volume_descriptor(5));
  ASSERT_TRUE(dropped);
  dropped->reset();
  auto kept = device.create_texture_async(volume_descriptor(6));
  ASSERT_TRUE(kept);
  storage.open();
  auto made = await(**kept);
  ASSERT_TRUE(made && *made);
  EXPECT_EQ((**made)->depth(), 6U);
  // Stopped with a request queued: it goes with its pending texture, made or not.
  auto untaken = device.create_texture_async(volume_descriptor(7));
  ASSERT_TRUE(untaken);
  storage.thread->stop();
  untaken->reset();
  EXPECT_EQ(storage.releases(), 1);
}

TEST(GpuStorageThread, RequestsTheThreadNeverBeginsAreMadeWhereTheyArePolled) {
  auto harness = make_gl_harness();
  ASSERT_NE(harness, nullptr);
  // The thread cannot make its context current: what was submitted meanwhile is made at its poll, and
  // later textures at once.
  GatedStorage storage(harness->context(), false);
  ASSERT_NE(storage.thread, nullptr);
  const GpuDevice device = *GpuDevice::open_current(storage.thread);
  auto queued = device.create_texture_async(volume_descriptor(3));
  ASSERT_TRUE(queued);
  storage.open();
  auto made = await(**queued);
  ASSERT_TRUE(made && *made) << (made ? made->error().long_form() : "not made");
  EXPECT_EQ((**made)->depth(), 3U);
  EXPECT_EQ(storage.thread->submit(volume_descriptor(2)), nullptr);
  auto later = device.create_texture_async(volume_descriptor(2));
  ASSERT_TRUE(later);
  auto at_once = (*later)->poll();
  ASSERT_TRUE(at_once && *at_once);
  EXPECT_EQ((**at_once)->depth(), 2U);
  storage.thread->stop();
  EXPECT_EQ(storage.releases(), 1);
}

}  // namespace
}  // namespace corvane::platform::gui
