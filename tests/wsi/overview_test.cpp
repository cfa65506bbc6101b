// The slide overview on a scripted reader: level choice, target sizes, the exact and sampled paths, and
// cancellation.
#include <gtest/gtest.h>

#include "wsi/fake_slide.h"
#include "wsi/overview.h"

namespace corvane::wsi {
namespace {

using testing::fake_pixel;
using testing::fake_slide;
using testing::FakeSlideScript;

TEST(Overview, LevelChoiceScansFromTheLastLevel) {
  auto script = std::make_shared<FakeSlideScript>();
  // The 156x117 level at the end is passed over as too small, and 625x468 before it is the first
  // one accepted, so the answer is index 3.
  EXPECT_EQ(overview_level(
                fake_slide({{40000, 30000}, {10000, 7500}, {2500, 1875}, {625, 468}, {156, 117}}, script)),
            3u);
  // Levels need not be sorted by size: index 1 wins here because it is last and large enough. With
  // one level, as in the next check, index 0 is the answer.
  EXPECT_EQ(overview_level(fake_slide({{156, 117}, {40000, 30000}}, script)), 1u);
  EXPECT_EQ(overview_level(fake_slide({{300, 200}}, script)), 0u);
}

TEST(Overview, WorkedSizesAndPaths) {
  // The target size (tw, th) and the rendered size (rw, rh) differ when the sampled path runs.
  // 1500x700 scales to 1024 by 700 * 1024 / 1500 = 477.9, rounded to 478, and its 6 x 3 tiles of
  // 256 pixels give 18 reads. 4096x4096 is still exact with 16 x 16 = 256 tiles; one more column
  // of pixels makes 272 tiles, and the result becomes a 12x12 mosaic.
  struct Case {
    std::uint32_t w, h;
    std::uint32_t tw, th;
    std::uint32_t rw, rh;
    std::size_t reads;
  } cases[] = {
      {1500, 700, 1024, 478, 1024, 478, 18},     {625, 468, 625, 468, 625, 468, 6},
      {4096, 4096, 1024, 1024, 1024, 1024, 256}, {4097, 4096, 1024, 1024, 12, 12, 0},
      {100000, 800, 1024, 8, 12, 8, 0},          {300, 200, 300, 200, 300, 200, 2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(overview_target_size(c.w, c.h), std::make_pair(c.tw, c.th)) << c.w << "x" << c.h;
    auto script = std::make_shared<FakeSlideScript>();
    auto overview = render_slide_overview_for_report(fake_slide({{c.w, c.h}}, script));
    ASSERT_TRUE(overview);
    EXPECT_EQ(overview->width, c.rw) << c.w << "x" << c.h;
    EXPECT_EQ(overview->height, c.rh) << c.w << "x" << c.h;
    // A zero in the table marks the sampled path, not an absence of reads: the count is then only
    // bounded by one read per sample, 12 x 12 = 144.
    if (c.reads) {
      EXPECT_EQ(script->reads.size(), c.reads) << c.w << "x" << c.h;
    } else {
      EXPECT_LE(script->reads.size(), 144u);
    }
  }
}

TEST(Overview, ExactPathIsNearestNeighbourAndCopiesSmallLevels) {
  auto script = std::make_shared<FakeSlideScript>();
  auto overview = render_slide_overview_for_report(fake_slide({{1500, 700}}, script));
  ASSERT_TRUE(overview);
  for (std::uint32_t y : {0u, 1u, 200u, 477u}) {
    for (std::uint32_t x : {0u, 255u, 256u, 700u, 1023u}) {
      const auto expected = fake_pixel(std::uint64_t{x} * 1500 / 1024, std::uint64_t{y} * 700 / 478);
      const std::uint8_t* p = overview->pixel(x, y);
      ASSERT_EQ((std::array<std::uint8_t, 4>{p[0], p[1], p[2], p[3]}), expected) << x << "," << y;
    }
  }
  // The points above are a selection, so this pass looks at the alpha byte of the whole buffer; a
  // pixel left at zero would show up here.
  for (std::size_t i = 3; i < overview->data.size(); i += 4) {
    ASSERT_EQ(overview->data[i], 255) << "pixel written exactly once " << i / 4;
  }
}

TEST(Overview, SampledPathTakesCellCentresAndReusesTilesWithinARow) {
  auto script = std::make_shared<FakeSlideScript>();
  auto overview = render_slide_overview_for_report(fake_slide({{4097, 4096}}, script));
  ASSERT_TRUE(overview);
  for (std::uint32_t a = 0; a < 12; ++a) {
    for (std::uint32_t b = 0; b < 12; ++b) {
      // The centre of cell b is (b + 1/2) * 4097 / 12, written over 24 to stay in integers: cell 0
      // samples column 170, cell 11 column 3926.
      const std::uint64_t px = (2 * b + 1) * 4097ull / 24;
      const std::uint64_t py = (2 * a + 1) * 4096ull / 24;
      const std::uint8_t* p = overview->pixel(b, a);
      ASSERT_EQ((std::array<std::uint8_t, 4>{p[0], p[1], p[2], p[3]}), fake_pixel(px, py));
    }
  }
  // 100000 x 800: 12 samples per row over 8 rows, each sample in its own tile.
  auto wide = std::make_shared<FakeSlideScript>();
  ASSERT_TRUE(render_slide_overview_for_report(fake_slide({{100000, 800}}, wide)));
  EXPECT_EQ(wide->reads.size(), 96u);
  // 70000 x 600 gives a 12 x 9 mosaic whose rows share tile rows; the tile map lives for one row, so every
  // row reads its 12 tiles again.
  auto shared = std::make_shared<FakeSlideScript>();
  ASSERT_TRUE(render_slide_overview_for_report(fake_slide({{70000, 600}}, shared)));
  // The 9 sample rows fall in only 3 tile rows, so a map kept for the whole picture would give 36
  // reads instead of 108.
  EXPECT_EQ(shared->reads.size(), 9u * 12u);
}

TEST(Overview, ReducedReadAnswersFirstAndErrorsPassThrough) {
  auto script = std::make_shared<FakeSlideScript>();
  // The extra row makes the buffer recognisable: a height of 479 instead of 478 shows that the
  // reader's answer is returned as it is.
  script->scaled = [](std::uint64_t, std::uint32_t w, std::uint32_t h) -> Result<std::optional<RgbaBuffer>> {
    return std::optional<RgbaBuffer>(RgbaBuffer::zeroed(w, h + 1));
  };
  auto reduced = render_slide_overview_for_report(fake_slide({{1500, 700}}, script));
  ASSERT_TRUE(reduced);
  EXPECT_EQ(reduced->height, 479u);
  EXPECT_TRUE(script->reads.empty());

  auto failing = std::make_shared<FakeSlideScript>();
  failing->fail_at = RegionRect{256, 0, 256, 256};
  auto failed = render_slide_overview_for_report(fake_slide({{1500, 700}}, failing));
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().short_form(), "tile failed");
}

TEST(Overview, CancellationStopsBeforeATileOrSample) {
  for (auto size : {std::make_pair(1500u, 700u), std::make_pair(4097u, 4096u)}) {
    auto script = std::make_shared<FakeSlideScript>();
    int asked = 0;
    // The first two questions get false and the third true. Exactly two reads then show that the
    // question comes before each read, on the exact path and on the sampled one.
    auto result = render_slide_overview(fake_slide({size}, script), [&] { return ++asked > 2; });
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message(), LocalizedText::localized("读取已取消", "Read canceled"));
    EXPECT_EQ(script->reads.size(), 2u) << size.first;
  }
}

}  // namespace
}  // namespace corvane::wsi
