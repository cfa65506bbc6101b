// The picture view's window-free logic on small documents: ids, colours, tiles, hover, click, legend and
// the navigator's overview.
#include <gtest/gtest.h>

#include "raster/raster_view.h"

namespace corvane::raster {
namespace {

// A texture that was never made on a GPU, standing for a cached one.
class NoTexture final : public render::ViewTexture {
 public:
  // A null id is enough here: the click test only checks that cached entries holding this object
  // are dropped, and draws nothing with it.
  void* toolkit_id() const override { return nullptr; }
};

// A picture whose pixels are given as RGBA quadruples; with `samples`, a grey PNG with those values.
RasterImage picture(std::uint32_t width, std::uint32_t height, std::vector<std::uint8_t> rgba,
                    std::optional<std::vector<std::uint16_t>> samples = std::nullopt) {
  // The caller must pass width × height × 4 bytes in `rgba`; the size is not checked here. Both
  // vectors are moved into the image.
  RasterImage image;
  image.image = RgbaBuffer{width, height, std::move(rgba)};
  image.samples = std::move(samples);
  image.format = RasterFormat::Png;
  return image;
}

// The RGBA bytes are all 255, so any colour other than white in a test must have come from the
// samples and the display mode.
RasterImage sampled(std::uint32_t width, std::uint32_t height, std::vector<std::uint16_t> samples) {
  return picture(width, height, std::vector<std::uint8_t>(std::size_t{width} * height * 4, 255),
                 std::move(samples));
}

TEST(RasterView, ClassColorOfTheFirstIds) {
  EXPECT_EQ(class_color(1), (Color32{138, 52, 157, 255}));
  EXPECT_EQ(class_color(2), (Color32{228, 216, 160, 255}));
  // Small, byte-sized, 16-bit and largest ids must keep each channel at 48 or more, which sets
  // them apart from the dark 25 that id 0 gets below.
  for (std::uint32_t id : {3u, 255u, 65535u, 4294967295u}) {
    const Color32 c = class_color(id);
    EXPECT_GE(std::min({c.r, c.g, c.b}), 48) << id;
  }
  EXPECT_EQ(swatch_color(0), (Color32{25, 25, 25, 255}));
  EXPECT_EQ(swatch_color(2), class_color(2));
}

TEST(RasterView, IdsAndColoursByMode) {
  // One RGB pixel (1, 2, 3) and one without samples.
  RasterDocument rgb(picture(1, 1, {1, 2, 3, 128}));
  EXPECT_TRUE(rgb.rg_encoded_ids);
  // Red and green form the id: 1 × 256 + 2 = 258. Without that encoding all three channels count:
  // 1 × 65536 + 2 × 256 + 3 = 66051. Alpha 128 enters neither value.
  EXPECT_EQ(mask_value_at(rgb.image, 0, 0, true), 258u);
  EXPECT_EQ(mask_value_at(rgb.image, 0, 0, false), 66051u);
  RasterDocument grey(sampled(2, 1, {0, 7}));
  EXPECT_FALSE(grey.rg_encoded_ids);
  // Samples win over the flag: even with RG decoding asked for, the value is the sample 7 and not
  // one built from the white RGBA bytes.
  EXPECT_EQ(mask_value_at(grey.image, 1, 0, true), 7u);

  // `zero` is the colour expected for the pixel with value 0 and `seven` for the one with value 7.
  // Only the last row sets a highlight, which turns id 7 yellow.
  struct Case {
    const char* name;
    MaskDisplayMode mode;
    std::optional<std::uint32_t> highlighted;
    Color32 zero;
    Color32 seven;
  } cases[] = {
      {"original", MaskDisplayMode::Original, std::nullopt, {255, 255, 255, 255}, {255, 255, 255, 255}},
      {"binary", MaskDisplayMode::BinaryMask, std::nullopt, {25, 25, 25, 255}, {64, 220, 160, 255}},
      {"class", MaskDisplayMode::ClassMask, std::nullopt, {25, 25, 25, 255}, class_color(7)},
      {"instance", MaskDisplayMode::InstanceMask, std::nullopt, {25, 25, 25, 255}, class_color(7)},
      {"instance highlighted", MaskDisplayMode::InstanceMask, 7, {25, 25, 25, 255}, {255, 255, 0, 255}},
  };
  // One document serves all rows, so mode and highlight are both set each time; nothing may carry
  // over from the row before.
  for (const Case& c : cases) {
    grey.mask_mode = c.mode;
    grey.highlighted_id = c.highlighted;
    EXPECT_EQ(mask_display_color(grey, 0, 0), c.zero) << c.name;
    EXPECT_EQ(mask_display_color(grey, 1, 0), c.seven) << c.name;
  }
  // The original picture is handed on as straight RGBA.
  EXPECT_EQ(mask_display_color(rgb, 0, 0), (Color32{1, 2, 3, 128}));
  // Class masks are drawn unfiltered because blending neighbouring class colours would show
  // colours that belong to neither class.
  EXPECT_TRUE(uses_linear_filtering(MaskDisplayMode::Original));
  EXPECT_FALSE(uses_linear_filtering(MaskDisplayMode::ClassMask));
}

TEST(RasterView, TileGridAndVisibility) {
  // Tiles start every 512 pixels and the last one keeps the remainder: 513 splits into widths 512
  // and 1, while the height of 300 stays in one row.
  EXPECT_EQ(raster_tile_grid(513, 300), (std::vector<RasterTile>{{0, 0, 512, 300}, {512, 0, 1, 300}}));
  // Exactly 1024 gives two columns with no empty third, and 513 gives two rows, so four tiles. The
  // last starts at (512, 512) and is one pixel high.
  EXPECT_EQ(raster_tile_grid(1024, 513).size(), 4u);
  EXPECT_EQ(raster_tile_grid(1024, 513).back(), (RasterTile{512, 512, 512, 1}));
  // A 400 × 300 view at zoom 1 centred on (200, 150) of a 1100 × 600 picture shows only the first tile; moved
  // so that its right edge touches x = 512, the second tile touches the view and counts as visible.
  RasterViewGeometry view{200, 150, 1, {{0, 0}, {400, 300}}};
  EXPECT_EQ(visible_raster_tiles(view, 1100, 600), (std::vector<RasterTile>{{0, 0, 512, 512}}));
  view.center_x = 312;
  EXPECT_EQ(visible_raster_tiles(view, 1100, 600),
            (std::vector<RasterTile>{{0, 0, 512, 512}, {512, 0, 512, 512}}));
  // With the centre at 312 and a view 400 wide, the visible image runs from 312 - 200 = 112 to
  // 512, and column 312 lands in the middle at screen x 200.
  EXPECT_EQ(image_to_screen(view, 312, 150), (render::ScreenPoint{200, 150}));
  EXPECT_EQ(visible_image_rect(view), (ImageRect{112, 0, 512, 300}));

  RasterDocument document(sampled(3, 2, {0, 1, 2, 3, 4, 5}));
  document.mask_mode = MaskDisplayMode::BinaryMask;
  // The tile covers columns 1 and 2 of both rows, samples 1, 2, 4 and 5. The only zero sits in
  // column 0, so ignoring the tile's x offset would bring in the dark background colour.
  const std::vector<Color32> colors = tile_colors(document, RasterTile{1, 0, 2, 2});
  EXPECT_EQ(colors, (std::vector<Color32>{
                        {64, 220, 160, 255}, {64, 220, 160, 255}, {64, 220, 160, 255}, {64, 220, 160, 255}}));
  // The first call stores the rectangle and reports a change; the second finds the same rectangle
  // and reports none.
  EXPECT_TRUE(update_visible_rect(document, view));
  EXPECT_FALSE(update_visible_rect(document, view));
}

TEST(RasterView, HoverClampsAtTheBorder) {
  // A 10 × 5 picture at zoom 2 fills (0, 0)..(20, 10) of a 20 × 10 view.
  const RasterViewGeometry view{5, 2.5, 2, {{0, 0}, {20, 10}}};
  // Pointers are divided by the zoom and rounded down: (3.9, 1.9) becomes (1.95, 0.95), pixel (1,
  // 0). The far corner (20, 10) maps to (10, 5), one past the end, and is clamped to (9, 4).
  // Anything beyond the border gives no pixel.
  struct Case {
    render::ScreenPoint pointer;
    std::optional<std::pair<std::uint32_t, std::uint32_t>> pixel;
  } cases[] = {
      {{0, 0}, std::pair{0u, 0u}},          {{3.9f, 1.9f}, std::pair{1u, 0u}}, {{20, 10}, std::pair{9u, 4u}},
      {{19.99f, 9.99f}, std::pair{9u, 4u}}, {{20.01f, 5}, std::nullopt},       {{-0.01f, 5}, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(hover_pixel(view, 10, 5, c.pointer), c.pixel) << c.pointer.x << ", " << c.pointer.y;
  }
}

TEST(RasterView, HoverTextsAndInstanceClicks) {
  // RG-encoded ids: pixel 0 has id 7 (R 0, G 7) and class 3; pixel 1 id 9; pixel 2 id 0.
  RasterDocument document(picture(3, 1, {0, 7, 3, 255, 0, 9, 1, 255, 0, 0, 0, 255}));
  // The last argument picks the language, 1 for English and 0 for Chinese.
  EXPECT_EQ(hover_text(document, 0, 0, 1), "(0, 0) · RGBA [0, 7, 3, 255]");
  // Outside instance mode a click changes nothing and returns false.
  EXPECT_FALSE(apply_instance_click(document, 0, 0));
  document.mask_mode = MaskDisplayMode::InstanceMask;
  EXPECT_EQ(hover_text(document, 0, 0, 1), "(0, 0) · ID 7 · class 3");
  EXPECT_EQ(hover_text(document, 0, 0, 0), "(0, 0) · ID 7 · 类别 3");
  document.rg_encoded_ids = false;
  // Without RG encoding the three channels form one number, 7 × 256 + 3 = 1795, and no class is
  // shown. The flag is set back afterwards because the clicks below expect ids 7, 9 and 0.
  EXPECT_EQ(hover_text(document, 0, 0, 1), "(0, 0) · Value 1795");
  document.rg_encoded_ids = true;

  // The order matters, since each click acts on the highlight left by the one before: 7 is
  // selected, cleared by a second click and selected again, then 9 replaces it and the background
  // id 0 clears it.
  struct Click {
    std::uint32_t column;
    std::optional<std::uint32_t> highlighted;
  } clicks[] = {{0, 7}, {0, std::nullopt}, {0, 7}, {1, 9}, {2, std::nullopt}};
  for (const Click& click : clicks) {
    // Both caches are refilled before every click; otherwise the previous click would have emptied
    // them already and the checks below would pass without proving anything.
    document.raster_tiles[{0, 0}] = std::make_unique<NoTexture>();
    document.overview_texture = std::make_unique<NoTexture>();
    EXPECT_TRUE(apply_instance_click(document, click.column, 0));
    EXPECT_EQ(document.highlighted_id, click.highlighted) << click.column;
    EXPECT_TRUE(document.raster_tiles.empty());
    EXPECT_FALSE(document.overview_texture);
  }
  RasterDocument grey(sampled(1, 1, {42}));
  // A picture with samples reports its sample, not the white RGBA bytes.
  EXPECT_EQ(hover_text(grey, 0, 0, 0), "(0, 0) · 值 42");
}

TEST(RasterView, ClassIdsStopAt257AndTheLegendShows256) {
  // 1000 distinct values in row order 999, 998, ...: the first 257 met are 743..999.
  std::vector<std::uint16_t> values;
  for (int v = 999; v >= 0; --v) {
    values.push_back(static_cast<std::uint16_t>(v));
  }
  RasterDocument many(sampled(100, 10, values));
  // The new mode is stored first, and the call then receives the previous mode and flag as its
  // other arguments.
  many.mask_mode = MaskDisplayMode::ClassMask;
  many.highlighted_id = 5;
  apply_display_settings(many, MaskDisplayMode::Original, many.rg_encoded_ids);
  // Collection stops at 257 ids, one more than the legend shows, which is enough to tell that
  // there are too many. The ids come out ascending, so the front is 999 - 256 = 743 and the legend
  // ends at 998.
  ASSERT_EQ(many.class_ids.size(), 257u);
  EXPECT_EQ(many.class_ids.front(), 743u);
  EXPECT_FALSE(many.highlighted_id);
  const auto shown = legend_ids(many);
  EXPECT_EQ(shown.size(), 256u);
  EXPECT_EQ(shown.back(), 998u);
  ASSERT_TRUE(legend_overflow_label(many));
  EXPECT_EQ(legend_overflow_label(many)->display_in(1), "Showing 256 classes");

  std::vector<std::uint16_t> forty;
  for (int i = 0; i < 400; ++i) {
    forty.push_back(static_cast<std::uint16_t>(i % 40));
  }
  RasterDocument few(sampled(20, 20, forty));
  few.mask_mode = MaskDisplayMode::ClassMask;
  apply_display_settings(few, MaskDisplayMode::Original, few.rg_encoded_ids);
  // The 400 pixels repeat the values 0 to 39, so duplicates collapse to 40 entries, with 0 counted
  // as a class.
  EXPECT_EQ(legend_ids(few).size(), 40u);
  EXPECT_FALSE(legend_overflow_label(few));
  // Collected once: a later change of mode leaves the ids alone.
  few.class_ids = {1};
  // The list was replaced by {1}, which does not match the pixels; collecting again on the way
  // back to class mode would bring back 40 ids and fail the last check.
  few.mask_mode = MaskDisplayMode::BinaryMask;
  apply_display_settings(few, MaskDisplayMode::ClassMask, few.rg_encoded_ids);
  few.mask_mode = MaskDisplayMode::ClassMask;
  apply_display_settings(few, MaskDisplayMode::BinaryMask, few.rg_encoded_ids);
  EXPECT_EQ(few.class_ids, std::vector<std::uint32_t>{1});
}

TEST(RasterView, NavigatorOverviewSampling) {
  // The longer side is limited to 512 and the other follows: 256 × 512 / 1024 = 128. Smaller
  // pictures are not enlarged, and 3 × 512 / 5000, about 0.3, is raised to 1 so no side becomes
  // zero.
  EXPECT_EQ(overview_size(1024, 256), std::pair(512u, 128u));
  EXPECT_EQ(overview_size(300, 200), std::pair(300u, 200u));
  EXPECT_EQ(overview_size(5000, 3), std::pair(512u, 1u));
  // A 4 × 1 picture into 2 × 1: cell centres fall on columns (2i + 1) × 4 / 4 = 1 and 3.
  RasterDocument document(sampled(4, 1, {10, 11, 12, 13}));
  // Binary mode would paint all four nonzero samples alike and hide which columns were read.
  document.mask_mode = MaskDisplayMode::ClassMask;
  EXPECT_EQ(overview_colors(document, 2, 1), (std::vector<Color32>{class_color(11), class_color(13)}));

  // No visible rectangle has been set yet, so there is nothing to navigate. A rectangle enclosing
  // the whole 4 × 1 picture also hides the navigator; starting at x 0.5 cuts off part of column 0
  // and shows it.
  EXPECT_FALSE(navigator_shown(document));
  document.visible_rect = ImageRect{-1, -1, 5, 2};
  EXPECT_FALSE(navigator_shown(document));
  document.visible_rect = ImageRect{0.5, -1, 5, 2};
  EXPECT_TRUE(navigator_shown(document));
  // The two factors are multiplied, 1.5 × 2 = 3, and shown as a percentage with one decimal.
  EXPECT_EQ(zoom_text(1.5, 2), "300.0%");
  EXPECT_EQ(zoom_text(0.33333, 1), "33.3%");
}

}  // namespace
}  // namespace corvane::raster
