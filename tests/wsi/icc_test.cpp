// ICC transforms on profiles made by Little CMS at test time and on the real profiles of the test data.
#include <gtest/gtest.h>

#include <lcms2.h>

#include <fstream>
#include <iterator>
#include <set>

#include "support/files.h"
#include "support/icc_profiles.h"
#include "support/testdata.h"
#include "wsi/icc.h"

namespace corvane::wsi {
namespace {

using testing::profile_bytes;

// Input for the colour path, as opposed to gray_profile below, which makes gray_input() true.
std::vector<std::uint8_t> srgb_profile() {
  return profile_bytes(cmsCreate_sRGBProfile());
}

// The curve can be freed before the profile is serialised because Little CMS keeps its own copy of
// it in the profile.
std::vector<std::uint8_t> gray_profile(double gamma) {
  cmsToneCurve* curve = cmsBuildGamma(nullptr, gamma);
  cmsHPROFILE profile = cmsCreateGrayProfile(cmsD50_xyY(), curve);
  cmsFreeToneCurve(curve);
  return profile_bytes(profile);
}

// A CMYK device link is a well-formed profile that Little CMS can parse, so it fails only later,
// when the RGBA transform is made.
std::vector<std::uint8_t> cmyk_profile() {
  return profile_bytes(cmsCreateInkLimitingDeviceLink(cmsSigCmykData, 300));
}

// Garbage and CMYK input end in this same cause, so only the context in front tells a failed parse
// from a failed transform.
constexpr const char* kObjectCause =
    "Could not create the object.\nThe reason is not known, but it's usually caused by wrong input "
    "parameters.";

// The three rows fail at successive stages: no data at all, data that is no profile, and a profile
// that gives no RGBA transform.
TEST(Icc, RefusedProfilesCarryTheirMessages) {
  // 200 bytes are more than the 128-byte ICC header, so the data is refused for its content and
  // not for being short.
  const std::vector<std::uint8_t> garbage(200, 0x5A);
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    const char* context;
    const char* cause;
  } cases[] = {
      {"empty", {}, "Invalid ICC profile", "Requested data is empty or does not exist."},
      {"garbage", garbage, "Invalid ICC profile", kObjectCause},
      {"cmyk", cmyk_profile(), "ICC color conversion failed", kObjectCause},
  };
  LanguageScope english(1);
  for (const Case& c : cases) {
    auto transform = make_icc_transform(c.bytes);
    ASSERT_FALSE(transform) << c.name;
    EXPECT_EQ(transform.error().long_form(), std::string(c.context) + ": " + c.cause) << c.name;
  }
  // The three forms differ in depth: the debug form lists causes on lines of their own, the long
  // form joins them with colons, and the short form below gives the outermost message alone.
  EXPECT_EQ(make_icc_transform({}).error().debug_form(),
            "Invalid ICC profile\n\nCaused by:\n    Requested data is empty or does not exist.");
  LanguageScope chinese(0);
  EXPECT_EQ(make_icc_transform(cmyk_profile()).error().short_form(), "无法转换 ICC 色彩空间");
}

TEST(Icc, ColourTransformKeepsAlpha) {
  auto transform = make_icc_transform(srgb_profile());
  ASSERT_TRUE(transform);
  EXPECT_FALSE(transform->gray_input());
  // The first pixel has alpha 0 but real colours, which must still come out near their input. The
  // tolerance of 2 allows for rounding, yet swapped channels would show, since 20 has 10 and 30 as
  // neighbours.
  RgbaBuffer buffer{2, 1, {200, 100, 50, 0, 10, 20, 30, 77}};
  apply_icc_transform(&*transform, buffer);
  EXPECT_EQ(buffer.data[3], 0);
  EXPECT_EQ(buffer.data[7], 77);
  EXPECT_NEAR(buffer.data[0], 200, 2);
  EXPECT_NEAR(buffer.data[5], 20, 2);
}

TEST(Icc, GrayTransformRunsOverWholeBufferAndKeepsAlpha) {
  auto transform = make_icc_transform(gray_profile(2.2));
  ASSERT_TRUE(transform);
  EXPECT_TRUE(transform->gray_input());
  // 2500 pixels: runs of 1024, 1024 and 452. Every pixel has R = i % 256 and distinct G, B, A.
  RgbaBuffer buffer = RgbaBuffer::zeroed(2500, 1);
  // The transform must read R alone. G and B are 1 and 2 here but 0 in the reference, so letting
  // them into the result could make the two buffers differ.
  for (std::size_t i = 0; i < 2500; ++i) {
    buffer.data[i * 4] = static_cast<std::uint8_t>(i % 256);
    buffer.data[i * 4 + 1] = 1;
    buffer.data[i * 4 + 2] = 2;
    // The product wraps at 256, so pixel 37 gets 259 - 256 = 3.
    buffer.data[i * 4 + 3] = static_cast<std::uint8_t>(i * 7);
  }
  // One pixel for each R value, few enough to fit in a single run. Pixel 1024 opens the second run
  // with R = 0 and must match reference pixel 0, which exposes a slip at a run's edge.
  RgbaBuffer reference = RgbaBuffer::zeroed(256, 1);
  for (std::size_t i = 0; i < 256; ++i) {
    reference.data[i * 4] = static_cast<std::uint8_t>(i);
  }
  apply_icc_transform(&*transform, reference);
  apply_icc_transform(&*transform, buffer);
  for (std::size_t i = 0; i < 2500; ++i) {
    const std::uint8_t* p = buffer.data.data() + i * 4;
    const std::uint8_t* r = reference.data.data() + (i % 256) * 4;
    ASSERT_EQ(p[3], static_cast<std::uint8_t>(i * 7)) << i;
    ASSERT_EQ(p[0], r[0]) << i;
    ASSERT_EQ(p[1], r[1]) << i;
    ASSERT_EQ(p[2], r[2]) << i;
    ASSERT_EQ(p[0], p[1]) << i;
  }
}

// An empty optional stands for a slide without a usable profile and must leave the pixels as they
// are.
TEST(Icc, NoTransformLeavesBytes) {
  RgbaBuffer buffer{1, 1, {1, 2, 3, 4}};
  apply_icc_transform(std::optional<IccTransform>(), buffer);
  EXPECT_EQ(buffer.data, (std::vector<std::uint8_t>{1, 2, 3, 4}));
}

TEST(Icc, EveryRealProfileBuildsATransformOrFails) {
  // Every profile of the test data whose colour space is not RGB or grey: Lab and XYZ, abstract and
  // named-colour profiles among them. Little CMS parses them all and refuses the RGBA transform.
  const std::set<std::string> refused = {"CineLogCurve.icc", "Crayons.icc",  "ITULab.icc",
                                         "LCMSLABI.ICM",     "LCMSXYZI.ICM", "x11-colors.icc"};
  const std::set<std::string> gray = {"Gray.icc", "Gray-CIE_L.icc"};
  // The loop would pass on an empty folder, so the files are counted. Adding a profile to the
  // folder means raising the total below, and naming it in a set if it is grey or refused.
  std::size_t seen = 0;
  LanguageScope english(1);
  for (const auto& entry : std::filesystem::directory_iterator(testing::testdata("icc"))) {
    const std::vector<std::uint8_t> bytes = testing::read_file_bytes(entry.path());
    const std::string name = entry.path().filename().string();
    auto transform = make_icc_transform(bytes);
    ++seen;
    if (refused.count(name)) {
      ASSERT_FALSE(transform) << name;
      EXPECT_EQ(transform.error().long_form(), std::string("ICC color conversion failed: ") + kObjectCause)
          << name;
    } else {
      ASSERT_TRUE(transform) << name << ": " << transform.error().long_form();
      EXPECT_EQ(transform->gray_input(), gray.count(name) == 1) << name;
    }
  }
  EXPECT_EQ(seen, 38u);
}

}  // namespace
}  // namespace corvane::wsi
