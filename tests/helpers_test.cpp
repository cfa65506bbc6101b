// Saturating conversions, checked arithmetic, number text and path rules.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "number_text.h"
#include "numeric.h"
#include "paths.h"

namespace corvane {
namespace {

// NaN becomes 0, values out of range stop at the nearer end, and the rest are cut towards zero, so
// -2.9 gives -2. A plain cast of NaN or an out-of-range value is undefined behaviour in C++.
TEST(Numeric, SaturatingCastCoversNanAndBothEnds) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_EQ(saturating_cast<std::uint32_t>(nan), 0u);
  EXPECT_EQ(saturating_cast<std::uint32_t>(-5.0), 0u);
  EXPECT_EQ(saturating_cast<std::uint32_t>(inf), 4294967295u);
  EXPECT_EQ(saturating_cast<std::uint32_t>(4294967296.0), 4294967295u);
  EXPECT_EQ(saturating_cast<std::int32_t>(-inf), std::numeric_limits<std::int32_t>::min());
  EXPECT_EQ(saturating_cast<std::int64_t>(9.3e18), std::numeric_limits<std::int64_t>::max());
  // This literal is 2^64. The largest 64-bit value has no exact double and rounds up to the same
  // number, so a test for "greater than the maximum" would let it through.
  EXPECT_EQ(saturating_cast<std::uint64_t>(1.8446744073709552e19), std::numeric_limits<std::uint64_t>::max());
  EXPECT_EQ(saturating_cast<std::int32_t>(-2.9), -2);
  EXPECT_EQ(saturating_cast<std::uint8_t>(300.0f), 255);
  // Halves round away from zero on both sides; rounding to even would give 2 and -2.
  EXPECT_EQ(saturating_round<std::int32_t>(2.5), 3);
  EXPECT_EQ(saturating_round<std::int32_t>(-2.5), -3);
}

// A result that does not fit comes back empty instead of wrapping. 65536 × 65535 is the last
// product that fits; one more factor gives 2^32, which would wrap to 0.
TEST(Numeric, CheckedArithmetic) {
  EXPECT_EQ(checked_mul<std::uint32_t>(65536, 65535), 4294901760u);
  EXPECT_FALSE(checked_mul<std::uint32_t>(65536, 65536));
  EXPECT_FALSE(checked_add<std::uint64_t>(~0ull, 1));
  EXPECT_FALSE(checked_sub<std::uint32_t>(1, 2));
  EXPECT_EQ(checked_cast<std::uint16_t>(65535), 65535);
  // An ordinary conversion would turn -1 into 65535, the valid value of the line above.
  EXPECT_FALSE(checked_cast<std::uint16_t>(-1));
}

// The plain form writes out all digits and drops a zero fraction; the decimal form keeps ".0" on
// whole numbers and turns to an exponent for the very small and very large rows.
TEST(NumberText, ShortestRoundTripForms) {
  struct Case {
    double value;
    const char* plain;
    const char* decimal;
  } cases[] = {
      {125.0, "125", "125.0"},
      {2.8, "2.8", "2.8"},
      {-1024.0, "-1024", "-1024.0"},
      {0.1, "0.1", "0.1"},
      {0.0, "0", "0.0"},
      {1e-5, "0.00001", "1e-5"},
      {1.5e16, "15000000000000000", "1.5e16"},
      {3071.0, "3071", "3071.0"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(format_real(c.value), c.plain) << c.value;
    EXPECT_EQ(format_real_decimal(c.value), c.decimal) << c.value;
  }
  // The digits must be the shortest for a float: widened to double first, 0.1f would print as
  // 0.10000000149011612.
  EXPECT_EQ(format_real_decimal(0.1f), "0.1");
  EXPECT_EQ(format_real_decimal(-1024.0f), "-1024.0");
  EXPECT_EQ(format_real_decimal(3.4028235e38f), "3.4028235e38");
  EXPECT_EQ(format_real_decimal(std::numeric_limits<double>::quiet_NaN()), "NaN");
  EXPECT_EQ(format_real_decimal(-std::numeric_limits<double>::infinity()), "-inf");
}

// The extension follows the last dot of the final component, in its own case. A leading dot,
// nothing after the dot or invalid UTF-8 gives none, and a trailing slash is ignored.
TEST(Paths, ExtensionRules) {
  struct Case {
    const char* path;
    std::optional<std::string> extension;
  } cases[] = {
      {"a/slide.svs", "svs"},       {"x.tiff.bak", "bak"},   {"x.TIF", "TIF"},
      {".hidden", std::nullopt},    {"noext", std::nullopt}, {"trailing.", std::nullopt},
      {"dir.d/file", std::nullopt}, {"a/..", std::nullopt},  {"x.\xff\xfe", std::nullopt},
      {"dir/name.mrxs/", "mrxs"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(path_extension(c.path), c.extension) << c.path;
  }
  EXPECT_EQ(ascii_lower("MRXS.Ä"), "mrxs.Ä");
}

TEST(Paths, LossyDisplayReplacesInvalidSequences) {
  EXPECT_EQ(path_display("/tmp/ok/文件.dcm"), "/tmp/ok/文件.dcm");
  // The literal is split because a hex escape takes all hex digits that follow, and "b" is one.
  EXPECT_EQ(path_display("a\xff"
                         "b"),
            "a\xEF\xBF\xBD"
            "b");
  // A cut-off but valid start of a sequence becomes one replacement mark. An encoded surrogate is
  // invalid from its second byte on, so each of its three bytes gets a mark.
  EXPECT_EQ(lossy_utf8("\xE6\x96"), "\xEF\xBF\xBD");
  EXPECT_EQ(lossy_utf8("\xED\xA0\x80"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
  EXPECT_EQ(path_file_name("/x/y/z.dcm"), "z.dcm");
  EXPECT_EQ(path_file_name("/"), "");
}

}  // namespace
}  // namespace corvane
