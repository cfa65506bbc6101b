// The OpenSlide bridge against stand-in libraries built with the tests: where the library is looked for,
// which builds are accepted, the checks of an open, region and associated reads, colour profiles and the
// cache.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "fake_openslide/fake_openslide.h"
#include "number_text.h"
#include "support/testdata.h"
#include "wsi/slide.h"

namespace corvane::wsi {
namespace {

using testing::kFakeOpenSlideBase;
using testing::kFakeOpenSlideFull;
using testing::kFakeOpenSlidePartial;
using testing::TempFolder;

const std::vector<std::filesystem::path> kNoSystemLibrary{"libcorvane-absent.so.1", "libcorvane-absent.so.0"};

std::string adobe_rgb_line(const char* key) {
  return fmt::format("{} {}\n", key, corvane::testing::testdata("icc/AdobeRGB1998.icc").string());
}

// An empty list becomes "-", which keeps the fields of a description recognisable.
std::string join(const std::vector<std::string>& items, const char* separator) {
  std::string out;
  for (const std::string& item : items) {
    out += (out.empty() ? "" : separator) + item;
  }
  return items.empty() ? "-" : out;
}

// "none", "error: {outer message}" or the slide: format | levels | pixel size | associated | ICC flag.
std::string describe(const Result<std::optional<Slide>>& opened) {
  if (!opened) {
    return "error: " + opened.error().short_form();
  }
  if (!*opened) {
    return "none";
  }
  const Slide& slide = **opened;
  std::vector<std::string> levels;
  for (const SlideLevel& level : slide.levels) {
    // The description prints a single downsample per level, so the two axes are checked for
    // equality here.
    EXPECT_EQ(level.downsample_x, level.downsample_y);
    levels.push_back(fmt::format("{}x{}@{}", level.width, level.height, format_real(level.downsample_x)));
  }
  const std::string mpp = slide.microns_per_pixel
                              ? fmt::format("{},{}", format_real(slide.microns_per_pixel->first),
                                            format_real(slide.microns_per_pixel->second))
                              : "-";
  return fmt::format("{} | {} | mpp {} | {} | icc {}", slide.format_name, join(levels, " "), mpp,
                     join(slide.associated_images, ","), slide.has_icc);
}

// The library's calls that the stand-in logs, one per line, joined by blanks.
std::string log_of(const std::filesystem::path& log) {
  std::string text = testing::read_file_text(log);
  std::replace(text.begin(), text.end(), '\n', ' ');
  if (!text.empty()) {
    // The last call's newline has also become a blank and is removed.
    text.pop_back();
  }
  return text;
}

// Opens a script through the libraries placed in a fresh program folder; the outcome, then the logged calls
// once the slide is dropped again.
std::string open_script(const std::string& script,
                        const std::vector<std::pair<const char*, std::filesystem::path>>& libraries,
                        const std::vector<std::filesystem::path>& system_names = kNoSystemLibrary,
                        std::string* error_long_form = nullptr) {
  TempFolder dir;
  for (const auto& [where, library] : libraries) {
    dir.link(where, library);
  }
  const std::filesystem::path log = dir.path() / "calls.log";
  const std::filesystem::path slide = dir.write("slide.fake", "log " + log.string() + "\n" + script);
  std::string text;
  {
    // The inner block ends the life of the slide, which makes the library log its close before the
    // log is read below.
    auto opened = open_openslide_in(OpenSlideLocation{dir.path(), system_names}, slide);
    text = describe(opened);
    if (!opened && error_long_form != nullptr) {
      *error_long_form = opened.error().long_form();
    }
  }
  const std::string calls = log_of(log);
  if (!calls.empty()) {
    text += " | log: " + calls;
  }
  std::string placeholder = dir.path().string();
  // The temporary folder has a different name in each run, so it is replaced wherever it occurs.
  // The loop ends because the replacement does not contain the path.
  for (std::size_t at; (at = text.find(placeholder)) != std::string::npos;) {
    text.replace(at, placeholder.size(), "{dir}");
  }
  return text;
}

std::string open_full(const std::string& script) {
  return open_script(script, {{"bin/libopenslide.so.1", kFakeOpenSlideFull}});
}

// Candidates are tried in order: bin below the program folder, the program folder itself, then the
// system names. The first one accepted ends the search, even if a later one offers more. When none
// is accepted, the error lists each candidate with the step that failed: dlopen when the file
// could not be loaded, dlsym when it loaded but lacked functions, as the C maths library does.
TEST(OpenSlideLoad, FirstAcceptedCandidateWins) {
  // The script carries a colour profile so that the outcome shows which library was taken. The set
  // of twelve functions cannot report the profile or set a cache, while the full nineteen give
  // "icc true" and a cache of 50331648 bytes (48 MiB).
  const std::string script = "vendor fake\nlevel 100 50 1\n" + adobe_rgb_line("icc_file");
  const char* kTwelve = "OpenSlide · fake | 100x50@1 | mpp - | - | icc false | log: close 0";
  const char* kNineteen =
      "OpenSlide · fake | 100x50@1 | mpp - | - | icc true | log: set_cache 50331648 close 0";
  struct Case {
    const char* name;
    std::vector<std::pair<const char*, std::filesystem::path>> libraries;
    std::vector<std::filesystem::path> system_names;
    std::string expected;
  } cases[] = {
      {"no library anywhere",
       {},
       kNoSystemLibrary,
       "error: Couldn’t load OpenSlide 4: {dir}/bin/libopenslide.so.1: dlopen failed | "
       "{dir}/libopenslide.so.1: dlopen failed | libcorvane-absent.so.1: dlopen failed | "
       "libcorvane-absent.so.0: dlopen failed"},
      {"a partial set of the seven and a library that is no OpenSlide fail to resolve",
       {{"bin/libopenslide.so.1", kFakeOpenSlidePartial}},
       {"libcorvane-absent.so.1", "libm.so.6"},
       "error: Couldn’t load OpenSlide 4: {dir}/bin/libopenslide.so.1: dlsym failed | "
       "{dir}/libopenslide.so.1: dlopen failed | libcorvane-absent.so.1: dlopen failed | "
       "libm.so.6: dlsym failed"},
      {"partial set skipped, the twelve beside the program accepted",
       {{"bin/libopenslide.so.1", kFakeOpenSlidePartial}, {"libopenslide.so.1", kFakeOpenSlideBase}},
       kNoSystemLibrary,
       kTwelve},
      {"the library in bin comes first",
       {{"bin/libopenslide.so.1", kFakeOpenSlideBase}, {"libopenslide.so.1", kFakeOpenSlideFull}},
       kNoSystemLibrary,
       kTwelve},
      {"all nineteen beside the program",
       {{"libopenslide.so.1", kFakeOpenSlideFull}},
       kNoSystemLibrary,
       kNineteen},
      {"a system name after the program folder",
       {},
       {"libcorvane-absent.so.1", kFakeOpenSlideFull},
       kNineteen},
  };
  LanguageScope english(1);
  for (const Case& c : cases) {
    EXPECT_EQ(open_script(script, c.libraries, c.system_names), c.expected) << c.name;
  }
}

// Without a language scope the messages are in Chinese. An empty list of system names leaves just
// the two places in the program folder, and the error names both.
TEST(OpenSlideLoad, ProgramLocationAndChineseLoadError) {
  const auto location = program_openslide_location();
  ASSERT_TRUE(location);
  // The test program is built in tests/ beside the viewer.
  EXPECT_TRUE(std::filesystem::equivalent(location->program_dir,
                                          std::filesystem::path(CORVANE_VIEWER_EXE).parent_path() / "tests"));
  EXPECT_EQ(location->system_names,
            (std::vector<std::filesystem::path>{"libopenslide.so.1", "libopenslide.so.0"}));
  EXPECT_EQ(openslide_candidates(OpenSlideLocation{"/opt/viewer", {"a.so"}}),
            (std::vector<std::filesystem::path>{"/opt/viewer/bin/libopenslide.so.1",
                                                "/opt/viewer/libopenslide.so.1", "a.so"}));

  const std::string text = open_script("vendor fake\n", {}, {});
  EXPECT_EQ(text,
            "error: 无法加载 OpenSlide 4：{dir}/bin/libopenslide.so.1: dlopen failed | "
            "{dir}/libopenslide.so.1: dlopen failed");
}

// The logged calls show how far an open got. Level errors come before set_cache and ICC errors
// after it, and both still close the handle. A refused open and an unrecognised file log nothing,
// because there is no handle to close.
TEST(OpenSlideOpen, OutcomesOfTheOpenSteps) {
  // The order of checks matters where a level breaks two rules: 4294967296 wide with a downsample
  // of 0.5 is reported for the downsample, because sizes are converted to 32 bits afterwards.
  // Levels need not be sorted, as the one of 2000x1000 after 250x125 shows. A profile of exactly
  // 16777216 bytes is read and then fails as a profile, while one more byte is refused by its
  // length alone.
  struct Case {
    const char* name;
    std::string script;
    std::string expected;
  } cases[] = {
      {"not recognised", "level 100 50 1\n", "none"},
      {"open refused", "vendor fake\nopen fail\n",
       "error: OpenSlide couldn’t open the fake slide or its companion files"},
      {"handle in error after open", "vendor fake\nerror_in open Not a TIFF file\nlevel 100 50 1\n",
       "error: OpenSlide：Not a TIFF file | log: close 0"},
      {"no level", "vendor fake\n", "error: Invalid OpenSlide pyramid level count | log: close 0"},
      {"257 levels", "vendor fake\nlevel_count 257\n",
       "error: Invalid OpenSlide pyramid level count | log: close 0"},
      {"negative level count", "vendor fake\nlevel_count -1\n",
       "error: Invalid OpenSlide pyramid level count | log: close 0"},
      {"error while reading a level", "vendor fake\nlevel 100 50 1\nerror_in level_dimensions bad level\n",
       "error: OpenSlide：bad level | log: close 0"},
      {"downsample below one", "vendor fake\nlevel 100 50 1\nlevel 50 25 0.5\n",
       "error: Invalid OpenSlide level dimensions or downsampling factor | log: close 0"},
      {"infinite downsample", "vendor fake\nlevel 100 50 inf\n",
       "error: Invalid OpenSlide level dimensions or downsampling factor | log: close 0"},
      {"downsample not a number", "vendor fake\nlevel 100 50 nan\n",
       "error: Invalid OpenSlide level dimensions or downsampling factor | log: close 0"},
      {"zero width", "vendor fake\nlevel 0 50 1\n",
       "error: Invalid OpenSlide level dimensions or downsampling factor | log: close 0"},
      {"negative height", "vendor fake\nlevel 100 -1 1\n",
       "error: Invalid OpenSlide level dimensions or downsampling factor | log: close 0"},
      {"width of 2^32", "vendor fake\nlevel 4294967296 50 1\n",
       "error: number too large to fit in target type | log: close 0"},
      {"a bad downsample is reported before a size past 32 bits", "vendor fake\nlevel 4294967296 50 0.5\n",
       "error: Invalid OpenSlide level dimensions or downsampling factor | log: close 0"},
      {"largest 32-bit height", "vendor fake\nlevel 1 4294967295 1\n",
       "OpenSlide · fake | 1x4294967295@1 | mpp - | - | icc false | log: set_cache 50331648 close 0"},
      {"levels, pixel size and associated pictures in the library's order",
       "vendor fake\nlevel 1000 500 1\nlevel 250 125 4.0161290322580641\nlevel 2000 1000 1\n"
       "property openslide.mpp-x 0.2527\nproperty openslide.mpp-y 0.2527\n"
       "associated thumbnail 4 4\nassociated label 3 2\n",
       "OpenSlide · fake | 1000x500@1 250x125@4.016129032258064 2000x1000@1 | mpp 0.2527,0.2527 | "
       "thumbnail,label | icc false | log: set_cache 50331648 close 0"},
      {"pixel size needs both properties", "vendor fake\nlevel 10 10 1\nproperty openslide.mpp-x 0.2527\n",
       "OpenSlide · fake | 10x10@1 | mpp - | - | icc false | log: set_cache 50331648 close 0"},
      {"vendor text with invalid UTF-8", "vendor a\xff\nlevel 10 10 1\n",
       "OpenSlide · a\uFFFD | 10x10@1 | mpp - | - | icc false | log: set_cache 50331648 close 0"},
      {"ICC profile of 16 MiB is read", "vendor fake\nlevel 10 10 1\nicc_size 16777216\n",
       "error: Invalid ICC profile | log: set_cache 50331648 close 0"},
      {"ICC profile above 16 MiB", "vendor fake\nlevel 10 10 1\nicc_size 16777217\n",
       "error: Invalid OpenSlide ICC profile length | log: set_cache 50331648 close 0"},
      {"negative ICC profile size", "vendor fake\nlevel 10 10 1\nicc_size -1\n",
       "error: Invalid OpenSlide ICC profile length | log: set_cache 50331648 close 0"},
      {"error on the ICC size", "vendor fake\nlevel 10 10 1\nicc_size 100\nerror_in icc_size no profile\n",
       "error: OpenSlide：no profile | log: set_cache 50331648 close 0"},
      {"error on the ICC read", "vendor fake\nlevel 10 10 1\nicc_size 100\nerror_in icc_read short read\n",
       "error: OpenSlide：short read | log: set_cache 50331648 close 0"},
      {"usable ICC profile", "vendor fake\nlevel 10 10 1\n" + adobe_rgb_line("icc_file"),
       "OpenSlide · fake | 10x10@1 | mpp - | - | icc true | log: set_cache 50331648 close 0"},
  };
  LanguageScope english(1);
  for (const Case& c : cases) {
    EXPECT_EQ(open_full(c.script), c.expected) << c.name;
  }
}

TEST(OpenSlideOpen, PathMustBeUtf8) {
  TempFolder dir;
  dir.link("libopenslide.so.1", kFakeOpenSlideFull);
  // No such file is written; the path is refused because the byte 0xFF cannot occur in UTF-8.
  const auto opened = open_openslide_in(OpenSlideLocation{dir.path(), {}}, dir.path() / "bad\xff.svs");
  ASSERT_FALSE(opened);
  EXPECT_EQ(opened.error().short_form(), "OpenSlide 需要可表示为 UTF-8 的 Windows 路径");
}

// Both texts must be numbers from the first character to the last, so a blank or a unit at either
// end voids them. "inf" and "nan" are refused although number parsers commonly take them. One bad
// axis drops the pair, and there is no fallback to the other axis.
TEST(OpenSlideMpp, WholePositiveFiniteNumbers) {
  struct Case {
    const char* x;
    const char* y;
    std::optional<std::pair<double, double>> expected;
  } cases[] = {
      {"0.2527", "0.2527", std::pair{0.2527, 0.2527}},
      {"0.5", "2.5e-1", std::pair{0.5, 0.25}},
      {" 0.2527", "0.2527", std::nullopt},
      {"0.2527", "0.2527 ", std::nullopt},
      {"0", "0.2527", std::nullopt},
      {"0.2527", "-0.25", std::nullopt},
      {"inf", "0.25", std::nullopt},
      {"0.25", "nan", std::nullopt},
      {"", "0.25", std::nullopt},
      {"0.25um", "0.25", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parse_openslide_mpp(c.x, c.y), c.expected) << c.x << " / " << c.y;
  }
}

// Opens a slide script through the full stand-in; the slide and its log file.
struct OpenedFake {
  TempFolder dir;
  std::filesystem::path log;
  // Declared last so that it is destroyed first: the slide is closed while the folder with its
  // library link and log still exists.
  Slide slide;
};

std::unique_ptr<OpenedFake> open_fake(const std::string& script,
                                      const std::filesystem::path& library = kFakeOpenSlideFull) {
  auto fake = std::make_unique<OpenedFake>();
  fake->dir.link("libopenslide.so.1", library);
  fake->log = fake->dir.path() / "calls.log";
  const auto path = fake->dir.write("slide.fake", "log " + fake->log.string() + "\n" + script);
  auto opened = open_openslide_in(OpenSlideLocation{fake->dir.path(), {}}, path);
  // This function returns a value, so it cannot use a fatal assertion. After a failure the slide
  // stays empty, and callers must check its backend before using it.
  EXPECT_TRUE(opened && *opened) << (opened ? "none" : opened.error().long_form());
  if (opened && *opened) {
    fake->slide = std::move(**opened);
  }
  return fake;
}

// A read takes its position in pixels of the level, but the library expects level 0 coordinates,
// so x and y are multiplied by the downsample while the size stays as it is. With 3.9999, x = 1000
// gives 3999.9 and is rounded to 4000, not cut. With 1e300 the product is held at the largest
// signed 64-bit number.
TEST(OpenSlideRegion, LevelZeroOriginBudgetAndPixels) {
  auto fake = open_fake(
      "vendor fake\nargb 80404040\nlevel 100000 50000 1\nlevel 25000 12500 4\nlevel 25000 12500 3.9999\n"
      "level 4 4 1e300\n");
  ASSERT_TRUE(fake->slide.backend);
  struct Case {
    std::uint64_t level;
    RegionRect rect;
    const char* call;
    const char* error;
  } cases[] = {
      {1, {1000, 500, 3, 2}, "read_region 4000 2000 1 3 2", nullptr},
      {2, {1000, 500, 3, 2}, "read_region 4000 2000 2 3 2", nullptr},
      {0, {7, 9, 1, 1}, "read_region 7 9 0 1 1", nullptr},
      {3, {1, 1, 1, 1}, "read_region 9223372036854775807 9223372036854775807 3 1 1", nullptr},
      {0, {0, 0, 8193, 4096}, nullptr, "Image region exceeds the decoder’s size limit (8193 × 4096)"},
      {0, {0, 0, 0, 1}, nullptr, "Image region exceeds the decoder’s size limit (0 × 1)"},
  };
  LanguageScope english(1);
  for (const Case& c : cases) {
    // This removes the calls of the opening and of earlier cases, so the log holds only what this
    // read caused. A region over the budget must leave it empty, as the library is not called.
    std::filesystem::remove(fake->log);
    auto region = fake->slide.backend->read_region(c.level, c.rect);
    EXPECT_EQ(log_of(fake->log), c.call ? c.call : "") << c.rect.x;
    if (c.error) {
      ASSERT_FALSE(region);
      EXPECT_EQ(region.error().long_form(), c.error);
      continue;
    }
    ASSERT_TRUE(region) << region.error().long_form();
    EXPECT_EQ(region->width, c.rect.width);
    EXPECT_EQ(region->height, c.rect.height);
    // The last pixel is checked, so the conversion has to reach the end of the buffer. The stored
    // 0x80404040 is premultiplied: 64 at alpha 128 becomes 128.
    EXPECT_EQ((std::vector<std::uint8_t>(region->data.end() - 4, region->data.end())),
              (std::vector<std::uint8_t>{128, 128, 128, 128}));
  }
  // The call succeeds but holds no picture, so this backend gives no scaled read of a whole level
  // here.
  EXPECT_EQ(fake->slide.backend->read_level_scaled(0, 10, 5, never_cancel)->has_value(), false);

  auto failing = open_fake("vendor fake\nlevel 100 100 1\nerror_in region JPEG decode failed\n");
  auto region = failing->slide.backend->read_region(0, {0, 0, 10, 10});
  ASSERT_FALSE(region);
  EXPECT_EQ(region.error().long_form(), "OpenSlide：JPEG decode failed");
}

// Sizes are converted to 32 bits before the region budget is checked, so -1 and 2^32 give
// conversion errors while 0 x 7 gives the budget error. An unknown name ends there as well, with a
// size of 0 x 0. An error on the picture's colour profile fails the picture even though its pixels
// could be read.
TEST(OpenSlideAssociated, SizesAndErrors) {
  const std::string base =
      "vendor fake\nlevel 10 10 1\nargb ff102030\nassociated label 3 2\nassociated negative 4 -1\n"
      "associated wide 4294967296 1\nassociated empty 0 7\n";
  struct Case {
    const char* name;
    std::string extra;
    // This is a string and not a C literal because one name contains a NUL byte. Such a name is
    // refused with the position of the NUL, since the library's C interface would see only "lab".
    std::string picture;
    const char* expected;
  } cases[] = {
      {"read", "", "label", "3 × 2 · 16 32 48 255"},
      {"negative height", "", "negative", "number too small to fit in target type"},
      {"width of 2^32", "", "wide", "number too large to fit in target type"},
      {"empty", "", "empty", "Image region exceeds the decoder’s size limit (0 × 7)"},
      {"unknown name", "", "missing", "Image region exceeds the decoder’s size limit (0 × 0)"},
      {"name with a NUL byte", "", std::string("lab\0el", 6),
       "nul byte found in provided data at position: 3"},
      {"error on the size", "error_in associated_dimensions no such image\n", "label",
       "OpenSlide：no such image"},
      {"error on the read", "error_in associated_read truncated\n", "label", "OpenSlide：truncated"},
      {"error on its ICC size", "error_in associated_icc_size icc failed\n", "label",
       "OpenSlide：icc failed"},
  };
  LanguageScope english(1);
  for (const Case& c : cases) {
    auto fake = open_fake(base + c.extra);
    ASSERT_TRUE(fake->slide.backend) << c.name;
    auto picture = fake->slide.backend->associated_image(c.picture);
    const std::string text =
        picture ? fmt::format("{} × {} · {} {} {} {}", picture->width, picture->height, picture->data[0],
                              picture->data[1], picture->data[2], picture->data[3])
                : picture.error().long_form();
    EXPECT_EQ(text, c.expected) << c.name;
  }
}

// A failed read gives an empty vector, which then differs from the four expected bytes, so the
// test goes on to its other checks.
std::vector<std::uint8_t> first_pixel(const Result<RgbaBuffer>& buffer) {
  EXPECT_TRUE(buffer);
  return buffer ? std::vector<std::uint8_t>(buffer->data.begin(), buffer->data.begin() + 4)
                : std::vector<std::uint8_t>{};
}

// The slide's profile applies to regions and each associated picture has its own. With only the
// picture's profile present, has_icc stays false and regions keep their raw colours, but the label
// is still converted. A library without the ICC calls leaves both unchanged.
TEST(OpenSlideColour, SlideAndAssociatedProfilesToSrgb) {
  // The same colour as ff408060 in the script below: 0x40 = 64, 0x80 = 128, 0x60 = 96. It is
  // opaque, so undoing the premultiplication does not alter it.
  const std::vector<std::uint8_t> raw{64, 128, 96, 255};
  const std::string profile = testing::read_file_text(corvane::testing::testdata("icc/AdobeRGB1998.icc"));
  auto transform =
      make_icc_transform(std::span(reinterpret_cast<const std::uint8_t*>(profile.data()), profile.size()));
  ASSERT_TRUE(transform);
  RgbaBuffer expected{1, 1, raw};
  apply_icc_transform(&*transform, expected);
  // Without this check the cases could pass for the wrong reason: if the profile left this colour
  // as it is, converted and raw pixels would look the same.
  ASSERT_NE(expected.data, raw);

  const std::string slide = "vendor fake\nargb ff408060\nlevel 10 10 1\nassociated label 2 1\n";
  struct Case {
    const char* name;
    std::string script;
    std::filesystem::path library;
    bool has_icc;
    std::vector<std::uint8_t> region;
    std::vector<std::uint8_t> label;
  } cases[] = {
      {"both profiles", slide + adobe_rgb_line("icc_file") + adobe_rgb_line("associated_icc_file"),
       kFakeOpenSlideFull, true, expected.data, expected.data},
      {"associated profile only", slide + adobe_rgb_line("associated_icc_file"), kFakeOpenSlideFull, false,
       raw, expected.data},
      {"library without the ICC calls",
       slide + adobe_rgb_line("icc_file") + adobe_rgb_line("associated_icc_file"), kFakeOpenSlideBase, false,
       raw, raw},
  };
  for (const Case& c : cases) {
    auto fake = open_fake(c.script, c.library);
    ASSERT_TRUE(fake->slide.backend) << c.name;
    EXPECT_EQ(fake->slide.has_icc, c.has_icc) << c.name;
    EXPECT_EQ(first_pixel(fake->slide.backend->read_region(0, {0, 0, 2, 2})), c.region) << c.name;
    EXPECT_EQ(first_pixel(fake->slide.backend->associated_image("label")), c.label) << c.name;
  }
}

}  // namespace
}  // namespace corvane::wsi
