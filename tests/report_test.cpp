// The inspection report: its slide lines on a scripted slide, the tile arithmetic, and the program's command
// line.
#include <gtest/gtest.h>

#include <cstdio>

#include "report.h"
#include "support/run_program.h"
#include "wsi/fake_slide.h"

namespace corvane {
namespace {

// Runs report_slide into a memory stream and returns what it wrote, even when the report fails;
// `ok` tells the two apart. fclose has to come before the string is built, because open_memstream
// settles `text` and `size` only on a flush or close. The buffer belongs to the caller, hence the
// free after the copy.
std::string run_slide_report(const wsi::Slide& slide, bool& ok) {
  char* text = nullptr;
  std::size_t size = 0;
  std::FILE* out = open_memstream(&text, &size);
  const ReportOutput output{out, stderr, std::chrono::steady_clock::now()};
  ok = static_cast<bool>(report_slide(slide, output));
  std::fclose(out);
  std::string result(text, size);
  std::free(text);
  return result;
}

TEST(Report, DetailTileUnderTheOverviewPixel) {
  RgbaBuffer overview = RgbaBuffer::zeroed(100, 50);
  overview.pixel(99, 0)[3] = 255;
  EXPECT_EQ(overview_center_pixel(overview), std::make_pair(99u, 0u));
  // The overview is scaled down 100 times (10000 / 100), so column 99 lies near level-0 x 9900,
  // and 9900 / 256 gives tile column 38.
  const wsi::TileKey key = detail_tile_key({99, 0}, overview, wsi::SlideLevel{1, 1, 10000, 5000});
  EXPECT_EQ(key, (wsi::TileKey{0, 38, 0}));
  // With no pixel of non-zero alpha the answer falls back to the middle by integer division: 9 / 2
  // = 4 and 7 / 2 = 3.
  const RgbaBuffer transparent = RgbaBuffer::zeroed(9, 7);
  EXPECT_EQ(overview_center_pixel(transparent), std::make_pair(4u, 3u));
  // Columns 1 and 3 are equally far from the middle column 2; the lower one must win.
  RgbaBuffer tie = RgbaBuffer::zeroed(4, 1);
  tie.pixel(1, 0)[3] = 1;
  tie.pixel(3, 0)[3] = 1;
  EXPECT_EQ(overview_center_pixel(tie), std::make_pair(1u, 0u));
}

TEST(Report, SlideLinesInOrder) {
  auto script = std::make_shared<testing::FakeSlideScript>();
  script->associated = [](const std::string& name) -> Result<RgbaBuffer> {
    if (name == "broken") {
      return fail(LocalizedText::verbatim("unreadable"));
    }
    return RgbaBuffer::zeroed(3, 2);
  };
  wsi::Slide slide = testing::fake_slide({{512, 512}}, script);
  slide.associated_images = {"label", "broken", "macro"};
  bool ok = true;
  const std::string text = run_slide_report(slide, ok);
  EXPECT_FALSE(ok);
  // The centre (256, 256) falls in tile column 1, row 1, whose origin is also (256, 256). The text
  // ends at "label": the failing "broken" image stops the report, so "macro" gets no line.
  const std::string expected_tail =
      "detail: 256 × 256 · 65536 opaque or translucent pixels · level-0 origin (256, 256)\n"
      "edge: 256 × 256 · 65536 opaque or translucent pixels\n"
      "label: 3 × 2 · 0 opaque or translucent pixels\n";
  // rfind with position 0 tests for a prefix; what follows "first image " is left unchecked.
  EXPECT_EQ(text.rfind("Fake · 512 × 512 · 1 levels · ICC false\npreview: 512 × 512 · 262144 opaque or "
                       "translucent pixels · first image ",
                       0),
            0u)
      << text;
  EXPECT_EQ(text.substr(text.size() - expected_tail.size()), expected_tail);
}

TEST(Program, CommandLineErrors) {
  const auto usage = testing::run_viewer_program({"--inspect"});
  EXPECT_EQ(usage.status, 1);
  EXPECT_EQ(usage.err, "Error: 用法：corvane-viewer --inspect <路径>\n");
  EXPECT_EQ(usage.out, "");

  const auto missing = testing::run_viewer_program({"--inspect", "/no/such/path", "ignored"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err, "Error: 无法访问 /no/such/path\n\nCaused by:\n    No such file or directory\n");

  const auto window = testing::run_viewer_program({"--inspect=x"});
  EXPECT_EQ(window.status, 1);
  EXPECT_EQ(window.err.rfind("Error: ", 0), 0u);
}

}  // namespace
}  // namespace corvane
