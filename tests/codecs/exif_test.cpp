// The EXIF reader on built blocks: both byte orders, the two directories, bounds and the orientation rule.
#include <gtest/gtest.h>

#include "codecs/exif.h"
#include "codecs/fixture_writers.h"

namespace corvane::codecs {
namespace {

using testing::build_exif;
using testing::exif_ascii;
using testing::exif_rational;
using testing::exif_short;
using testing::ExifEntry;

// EXIF blocks are assembled by the fixture builder, some are then damaged byte by byte, and the
// results of parsing and of the orientation shortcut are compared. Parsed fields are looked up by
// directory and tag and come back as a variant, so each check also fixes the type a field is read
// as. The orientation shortcut takes the raw block and answers 1 when it finds nothing usable,
// while parsing can fail as a whole.
TEST(Exif, ReadsBothDirectoriesInBothByteOrders) {
  for (const bool le : {true, false}) {
    const auto block = build_exif(le,
                                  {{0x010F, 2, 6, exif_ascii("Canon")},
                                   {0x0112, 3, 1, exif_short(le, 6)},
                                   {0x0131, 2, 5, exif_ascii("GIMP")}},
                                  {{0x829A, 5, 1, exif_rational(le, 1, 250)}});
    auto data = parse_exif(block);
    ASSERT_TRUE(data) << le;
    // A field that is missing and one held as another type both give null here, so the assertion
    // below covers the two cases.
    const auto* make = std::get_if<ExifAscii>(data->find(ExifDirectory::Primary, 0x010F));
    ASSERT_NE(make, nullptr);
    EXPECT_EQ(make->strings, std::vector<std::string>{"Canon"});
    const auto* orientation = std::get_if<ExifUnsigned>(data->find(ExifDirectory::Primary, 0x0112));
    ASSERT_NE(orientation, nullptr);
    EXPECT_EQ(orientation->values, std::vector<std::uint32_t>{6});
    const auto* exposure = std::get_if<ExifRationals>(data->find(ExifDirectory::Exif, 0x829A));
    ASSERT_NE(exposure, nullptr);
    EXPECT_EQ(exposure->values[0].denominator, 250u);
    // Lookup is per directory: the exposure time from the Exif directory must not turn up in the
    // primary one.
    EXPECT_EQ(data->find(ExifDirectory::Primary, 0x829A), nullptr);
    EXPECT_EQ(exif_orientation(block), 6);
  }
}

TEST(Exif, AsciiSplitsAtNulAfterTrailingNuls) {
  // The three closing NULs are dropped before splitting. Splitting first would leave empty strings
  // after "bc".
  std::vector<std::uint8_t> value = {'a', 0, 'b', 'c', 0, 0, 0};
  const auto block = build_exif(true, {{0x0110, 2, 7, value}}, {});
  const auto data = parse_exif(block);
  ASSERT_TRUE(data);
  EXPECT_EQ(std::get<ExifAscii>(*data->find(ExifDirectory::Primary, 0x0110)).strings,
            (std::vector<std::string>{"a", "bc"}));
}

TEST(Exif, BrokenPartsLeaveOnlyThemselvesOut) {
  const bool le = true;
  // IFD0 is fine; the Exif pointer is patched to point past the block.
  auto block = build_exif(le, {{0x010F, 2, 4, exif_ascii("Fuj")}, {0x0112, 3, 1, exif_short(le, 3)}},
                          {{0x829D, 5, 1, exif_rational(le, 28, 10)}});
  // The link entry is the third of IFD0: its value lies at 8 + 2 + 2 * 12 + 8.
  block[8 + 2 + 2 * 12 + 8] = 0xF0;
  // With the byte set just before, the little-endian link changes from 50 to 0xFFF0 = 65520, far
  // past the block; its two upper bytes stay zero.
  block[8 + 2 + 2 * 12 + 9] = 0xFF;
  auto data = parse_exif(block);
  ASSERT_TRUE(data);
  EXPECT_NE(data->find(ExifDirectory::Primary, 0x010F), nullptr);
  EXPECT_EQ(data->find(ExifDirectory::Exif, 0x829D), nullptr);
  // Orientation sits in IFD0, so the broken link must not affect it.
  EXPECT_EQ(exif_orientation(block), 3);

  // A field whose count × type size runs past the block is dropped, its neighbours kept.
  auto oversized = build_exif(
      le, {{0x010F, 5, 0x40000000, exif_rational(le, 1, 1)}, {0x0112, 3, 1, exif_short(le, 8)}}, {});
  // Type 5 takes 8 bytes, and 0x40000000 x 8 = 0x200000000. In 32 bits that product wraps to 0 and
  // would look as if it fitted, so the size has to be worked out in a wider type.
  data = parse_exif(oversized);
  ASSERT_TRUE(data);
  EXPECT_EQ(data->find(ExifDirectory::Primary, 0x010F), nullptr);
  EXPECT_EQ(exif_orientation(oversized), 8);
}

TEST(Exif, OrientationFallsBackToOne) {
  const bool le = false;
  struct Case {
    const char* name;
    std::vector<std::uint8_t> block;
  } cases[] = {
      {"empty", {}},
      {"not tiff", {'J', 'U', 'N', 'K', 0, 0, 0, 8}},
      {"ifd0 past the end", {'M', 'M', 0, 42, 0, 0, 1, 0}},
      {"no orientation", build_exif(le, {{0x010F, 2, 2, exif_ascii("x")}}, {})},
      {"reserved value 9", build_exif(le, {{0x0112, 3, 1, exif_short(le, 9)}}, {})},
      {"value 0", build_exif(le, {{0x0112, 3, 1, exif_short(le, 0)}}, {})},
      {"stored as text", build_exif(le, {{0x0112, 2, 2, exif_ascii("6")}}, {})},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(exif_orientation(c.block), 1) << c.name;
  }
  // Index 2 is the header whose big-endian offset 0x100 = 256 points beyond its 8 bytes. With no
  // first directory to read, parsing itself fails; moving rows in the table changes which block is
  // tested.
  EXPECT_FALSE(parse_exif(cases[2].block));
}

}  // namespace
}  // namespace corvane::codecs
