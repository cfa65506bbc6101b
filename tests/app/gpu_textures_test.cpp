// The upload of linearly filtered textures: fully transparent texels take the colour of their visible
// neighbours, and a picture with a transparent area drawn magnified shows no fringe of another colour at
// the area's edge.
#include "app/gpu_textures.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "app/update_frame.h"
#include "app_fakes.h"
#include "support/gl_harness.h"
#include "theme/widget_stage.h"

namespace corvane::app {
namespace {

using Texel = std::array<std::uint8_t, 4>;

std::vector<std::uint8_t> bytes_of(const std::vector<Texel>& texels) {
  std::vector<std::uint8_t> bytes;
  for (const Texel& t : texels) {
    bytes.insert(bytes.end(), t.begin(), t.end());
  }
  return bytes;
}

Texel texel_at(const std::vector<std::uint8_t>& bytes, std::size_t texel) {
  return {bytes[texel * 4], bytes[texel * 4 + 1], bytes[texel * 4 + 2], bytes[texel * 4 + 3]};
}

TEST(TextureUpload, TransparentTexelsTakeTheirVisibleNeighboursColour) {
  const Texel red{200, 0, 0, 255};
  const Texel faint_blue{0, 0, 100, 85};
  const Texel clear_white{255, 255, 255, 0};
  // 4 × 2: a red column, a faint blue one, then two transparent white ones
  const std::vector<Texel> texels{red, faint_blue, clear_white, clear_white,
                                  red, faint_blue, clear_white, clear_white};
  const std::vector<std::uint8_t> bled = bleed_into_transparent(bytes_of(texels), 4, 2);
  ASSERT_EQ(bled.size(), 32u);
  // visible texels are unchanged
  for (const std::size_t texel : {0u, 1u, 4u, 5u}) {
    EXPECT_EQ(texel_at(bled, texel), texels[texel]) << texel;
  }
  // next to the faint blue column: its colour, alpha still 0
  for (const std::size_t texel : {2u, 6u}) {
    EXPECT_EQ(texel_at(bled, texel), (Texel{0, 0, 100, 0})) << texel;
  }
  // no visible neighbour: kept
  for (const std::size_t texel : {3u, 7u}) {
    EXPECT_EQ(texel_at(bled, texel), clear_white) << texel;
  }
  // a transparent texel between red (weight 255) and faint blue (weight 85) takes their weighted mean
  const std::vector<std::uint8_t> between =
      bleed_into_transparent(bytes_of({red, clear_white, faint_blue}), 3, 1);
  EXPECT_EQ(texel_at(between, 1), (Texel{150, 0, 25, 0}));
  // bytes that do not match the size come back as they are
  EXPECT_EQ(bleed_into_transparent(bytes_of({clear_white}), 2, 1), bytes_of({clear_white}));
}

TEST(TextureUpload, AMagnifiedTransparentEdgeShowsNoFringe) {
  auto stage = theme::test::WidgetStage::create(600, 400);
  ASSERT_TRUE(stage);
  auto pipeline = render::create_dicom_view_pipeline(stage->gl->device(), stage->gl->shared_renderer(),
                                                     stage->gl->target_is_srgb());
  ASSERT_TRUE(pipeline) << pipeline.error().long_form();
  {
    testing::AppHarness h(gpu_texture_factory(stage->gl->render_state(), std::move(*pipeline)));
    // 8 × 4: the left half opaque black, the right half transparent white
    raster::RasterImage image;
    image.image = testing::picture(8, 4);
    for (std::uint32_t y = 0; y < 4; ++y) {
      for (std::uint32_t x = 0; x < 8; ++x) {
        std::uint8_t* p = image.image.data.data() + (std::size_t{y} * 8 + x) * 4;
        const bool opaque = x < 4;
        p[0] = p[1] = p[2] = opaque ? 0 : 255;
        p[3] = opaque ? 255 : 0;
      }
    }
    h.app->info_panel = false;
    h.app->document.emplace<raster::RasterDocument>(std::move(image));
    RgbaBuffer shown;
    for (int i = 0; i < 3; ++i) {
      shown = stage->run([&] { update_frame(*h.app, stage->ctx, {}); });
    }
    corvane::testing::save_screenshot("picture-transparent-edge", shown);
    // along the middle row every pixel lies between the black half and the dark canvas (#161616): nothing
    // of the transparent texels' white shows
    std::uint32_t black = 0;
    for (std::uint32_t x = 0; x < shown.width; ++x) {
      const auto p = corvane::testing::pixel_at(shown, x, 200);
      EXPECT_LE(p[0], 0x16 + 2) << "x " << x;
      black += p[0] == 0 ? 1 : 0;
    }
    EXPECT_GT(black, 100u);
  }
}

}  // namespace
}  // namespace corvane::app
