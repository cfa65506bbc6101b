// Opening KFB files: the header and index checks with their messages, levels, associated images, the format
// name and pixel size, the ICC probe, and the embedded-profile lookup of blobs.
#include "wsi/kfb.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "wsi/kfb_builder.h"

namespace corvane::wsi {
namespace {

using testing::KfbBuilder;
using testing::put_le32;
using testing::put_le64;

std::string english(const Error& error) {
  // Language 1 selects the English texts. The returned string is built before the scope is
  // destroyed, so the whole message is formed under it.
  LanguageScope scope(1);
  return error.long_form();
}

// The raw IEEE 754 pattern lets the cases do integer arithmetic on a stored scale. 1.0f gives
// 0x3F800000, and taking 8388608 (2^23) from that lowers the exponent by one, which is 0.5f.
std::uint32_t float_bits(float value) {
  return std::bit_cast<std::uint32_t>(value);
}

// Two tiles at level 0, one at level 1, and a macro image.
std::vector<std::uint8_t> base_file() {
  KfbBuilder builder;
  // The three tile records and the macro record share this one blob, so a case that damages one
  // record leaves the data of the others intact.
  const std::size_t blob = builder.add_blob(testing::solid_j2k(16, 16, {200, 10, 10}));
  builder.add_tile(0, 0, 0, blob);
  builder.add_tile(0, 1, 0, blob);
  builder.add_tile(1, 0, 0, blob);
  builder.add_associated("macro", blob);
  return builder.build();
}

// The same file with its index moved to the end, so every blob lies before it.
void move_index_to_end(std::vector<std::uint8_t>& bytes) {
  const std::uint64_t moved = bytes.size();
  // This reads just the low byte of the 32-bit tile count, which is enough for the three records
  // of base_file but would be wrong from 256 records on.
  const std::size_t count = bytes[16];
  bytes.insert(bytes.end(), bytes.begin() + KfbBuilder::kIndexOffset,
               bytes.begin() + KfbBuilder::record_offset(count));
  // Header field 68 holds the file position of the index. The old records stay where they were,
  // but nothing points to them any more.
  put_le64(bytes, 68, moved);
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t at = moved + 64 * i + 36;
    std::int64_t offset;
    std::memcpy(&offset, &bytes[at], 8);
    // Stored blob offsets count from the start of the index, not of the file, so they must shrink
    // by the distance the index moved. A blob at 300 is stored as 208 while the index is at 92;
    // with the index at 1000 it becomes 208 - 908 = -700, and 1000 - 700 is 300 again. Negative
    // offsets are therefore legal as long as the sum stays inside the file.
    put_le64(bytes, at, static_cast<std::uint64_t>(offset - static_cast<std::int64_t>(moved - 92)));
  }
}

// Each case changes an otherwise good file and expects either a successful open or one exact
// message. A fault in a tile or associated record fails the whole open, so a damaged macro image
// is enough to refuse the slide. Messages about blob data carry a prefix naming the record or
// image, while those about position, size or level name the record at their end.
TEST(KfbOpen, HeaderAndIndexChecks) {
  // Records count from zero, so this is the second tile, at column 1 and row 0. The cases write to
  // its fields for x (4), y (8), width (12), height (16), scale (20), data length (32) and blob
  // offset (36).
  const std::size_t r1 = KfbBuilder::record_offset(1);
  // A level is the scale pattern of record 0 minus that of the record, divided by 8388608 and cut
  // toward zero. A pattern 8388607 higher gives level 0, one 8388608 higher gives -1 and fails the
  // conversion to an unsigned number, and one 32 * 8388608 lower gives level 32, which is refused.
  const std::uint32_t scale0 = float_bits(1.0f);
  // A blob offset of -93 is the first one out of range on the low side: with the index at 92 it
  // points to byte -1. An index offset of 91 is refused because the header occupies the first 92
  // bytes, which is also why a file of 91 bytes ends too early.
  struct Case {
    const char* name;
    std::function<void(std::vector<std::uint8_t>&)> mutate;
    const char* error;  // English long form; null when the file opens
  } cases[] = {
      {"intact", [](auto&) {}, nullptr},
      {"91 bytes", [](auto& b) { b.resize(91); }, "unexpected end of file"},
      {"signature", [](auto& b) { b[6] = 'b'; }, "Invalid KFB file signature"},
      {"bytes 0..3 and 7 are free",
       [](auto& b) {
         // These bytes lie outside the signature check, so a file may hold anything in them. The
         // case before changes byte 6, which is checked.
         std::memset(b.data(), 0xFF, 4);
         b[7] = 0xAB;
       },
       nullptr},
      {"width 0", [](auto& b) { put_le32(b, 24, 0); }, "Invalid KFB image or tile dimensions"},
      {"height 0", [](auto& b) { put_le32(b, 20, 0); }, "Invalid KFB image or tile dimensions"},
      {"tile size 0", [](auto& b) { put_le32(b, 88, 0); }, "Invalid KFB image or tile dimensions"},
      {"tile size 4097", [](auto& b) { put_le32(b, 88, 4097); }, "Invalid KFB image or tile dimensions"},
      {"tile size 4096",
       [&](auto& b) {
         put_le32(b, 88, 4096);
         // The second tile has to move along with the tile size, since a position must be a
         // multiple of it: x = 16 is off a grid of 4096. The other two tiles sit at 0, which fits
         // any grid.
         put_le32(b, r1 + 4, 4096);
       },
       nullptr},
      {"tile count 0", [](auto& b) { put_le32(b, 16, 0); },
       "KFB tile index is incomplete or exceeds the size limit"},
      {"index offset 91", [](auto& b) { put_le64(b, 68, 91); },
       "KFB tile index is incomplete or exceeds the size limit"},
      {"index offset past the end", [](auto& b) { put_le64(b, 68, b.size() + 1); },
       "KFB tile index is incomplete or exceeds the size limit"},
      {"index ends at the end of the file", move_index_to_end, nullptr},
      {"index one byte short",
       [](auto& b) {
         move_index_to_end(b);
         // The moved index takes 3 * 64 = 192 bytes and ends exactly at the end of the file, so
         // dropping one byte leaves 191 and the last record is cut.
         b.pop_back();
       },
       "KFB tile index is incomplete or exceeds the size limit"},
      {"x not on the grid", [&](auto& b) { put_le32(b, r1 + 4, 100); },
       "Invalid tile position or dimensions in KFB record 1"},
      {"y not on the grid", [&](auto& b) { put_le32(b, r1 + 8, 8); },
       "Invalid tile position or dimensions in KFB record 1"},
      {"width 0", [&](auto& b) { put_le32(b, r1 + 12, 0); },
       "Invalid tile position or dimensions in KFB record 1"},
      {"width above the tile size", [&](auto& b) { put_le32(b, r1 + 12, 17); },
       "Invalid tile position or dimensions in KFB record 1"},
      {"height above the tile size", [&](auto& b) { put_le32(b, r1 + 16, 17); },
       "Invalid tile position or dimensions in KFB record 1"},
      {"scale 8388607 above record 0 is level 0", [&](auto& b) { put_le32(b, r1 + 20, scale0 + 8388607); },
       nullptr},
      {"scale 8388608 above record 0", [&](auto& b) { put_le32(b, r1 + 20, scale0 + 8388608); },
       "number too small to fit in target type"},
      {"level 32", [&](auto& b) { put_le32(b, r1 + 20, scale0 - 32 * 8388608); },
       "Invalid tile position or dimensions in KFB record 1"},
      {"blob before the start of the file",
       [&](auto& b) { put_le64(b, r1 + 36, static_cast<std::uint64_t>(std::int64_t{-93})); },
       "KFB tile offset overflow"},
      {"blob far past the end",
       [&](auto& b) { put_le64(b, r1 + 36, std::numeric_limits<std::int64_t>::max()); },
       "KFB tile record 1: Invalid KFB image data length or offset"},
      {"data length 0", [&](auto& b) { put_le32(b, r1 + 32, 0); },
       "KFB tile record 1: Invalid KFB image data length or offset"},
      {"data length 134217729", [&](auto& b) { put_le32(b, r1 + 32, 134217729); },
       "KFB tile record 1: Invalid KFB image data length or offset"},
      {"data length past the end",
       [&](auto& b) { put_le32(b, r1 + 32, static_cast<std::uint32_t>(b.size())); },
       "KFB tile record 1: Invalid KFB image data length or offset"},
      {"negative data length", [&](auto& b) { put_le32(b, r1 + 32, 0xFFFFFFFF); },
       "KFB tile record 1: number too small to fit in target type"},
      {"associated record 51 bytes before the end",
       [](auto& b) { put_le32(b, 52, static_cast<std::uint32_t>(b.size() - 51)); },
       "KFB associated image macro: Incomplete KFB associated image record"},
      {"associated blob past the end",
       [](auto& b) {
         std::uint32_t at;
         // Header field 52 is the absolute file position of the macro record, unlike the blob
         // offsets of tiles, which are relative to the index. The data length is at byte 20 of
         // that record.
         std::memcpy(&at, &b[52], 4);
         // A length equal to the file size must run past the end, because the data cannot start at
         // byte 0, where the header is.
         put_le32(b, at + 20, static_cast<std::uint32_t>(b.size()));
       },
       "KFB associated image macro: Invalid KFB image data length or offset"},
      {"negative associated length",
       [](auto& b) {
         std::uint32_t at;
         std::memcpy(&at, &b[52], 4);
         // The length is a signed 32-bit field, so this pattern reads as -2147483648 and fails the
         // conversion before the range check is reached.
         put_le32(b, at + 20, 0x80000000);
       },
       "KFB associated image macro: number too small to fit in target type"},
      {"label record past the end", [](auto& b) { put_le32(b, 56, 0xFFFFFFF0); },
       "KFB associated image label: Incomplete KFB associated image record"},
  };
  testing::TempFolder folder;
  for (const Case& c : cases) {
    // Every case starts from a fresh file, so one mutation cannot leak into the next.
    std::vector<std::uint8_t> bytes = base_file();
    c.mutate(bytes);
    auto slide = open_kfb(folder.write("case.kfb", bytes));
    if (c.error == nullptr) {
      // The streamed text is evaluated only when the expectation fails, so error() is not called
      // on an opened slide.
      EXPECT_TRUE(slide) << c.name << ": " << english(slide.error());
    } else {
      // A fatal assertion is needed here: the next line calls error(), which must not happen on a
      // slide that opened.
      ASSERT_FALSE(slide) << c.name;
      EXPECT_EQ(english(slide.error()), c.error) << c.name;
    }
  }
  // No language is chosen here, as the expected text is the system's own message for a missing
  // file.
  EXPECT_EQ(open_kfb(folder.path() / "missing.kfb").error().long_form(), "No such file or directory");
}

// The limit is 4000000 records. Both cases use a file long enough for 4000001, so a short index
// cannot be the cause of the second error and the count alone decides.
TEST(KfbOpen, TileCountLimitOnASparseFile) {
  testing::TempFolder folder;
  std::vector<std::uint8_t> header = KfbBuilder().build();
  // Only the header is kept. The index position in it still points at byte 92, where the zero
  // bytes added below begin.
  header.resize(92);
  const std::filesystem::path path = folder.path() / "sparse.kfb";
  struct Case {
    std::uint32_t count;
    const char* error;
  } cases[] = {
      // the count passes and the first all-zero record is refused
      {4000000, "Invalid tile position or dimensions in KFB record 0"},
      {4000001, "KFB tile index is incomplete or exceeds the size limit"},
  };
  for (const Case& c : cases) {
    put_le32(header, 16, c.count);
    folder.write("sparse.kfb", header);
    // The file grows to 256000156 bytes, and the added part reads as zeros without being written
    // out. This has to follow the write, which puts back a file of 92 bytes in each round.
    std::filesystem::resize_file(path, 92 + std::uint64_t{4000001} * 64);
    auto slide = open_kfb(path);
    ASSERT_FALSE(slide);
    EXPECT_EQ(english(slide.error()), c.error);
  }
}

// Calling the check directly separates limits that a small file cannot tell apart. A length of
// 134217729 (2^27 + 1) is refused here although the file has 200000000 bytes, so the size limit is
// what stops it. Offset 11 in a file of 10 bytes matters because an unsigned 10 - 11 would wrap to
// a huge remainder.
TEST(KfbOpen, CheckBlobBounds) {
  struct Case {
    std::uint64_t offset;
    std::int32_t length;
    std::uint64_t file_size;
    std::optional<KfbBlob> blob;
    const char* error;
  } cases[] = {
      {0, 134217728, 134217728, KfbBlob{0, 134217728}, nullptr},
      {1, 134217728, 134217728, std::nullopt, "Invalid KFB image data length or offset"},
      {0, 134217729, 200000000, std::nullopt, "Invalid KFB image data length or offset"},
      {5, 0, 10, std::nullopt, "Invalid KFB image data length or offset"},
      {11, 1, 10, std::nullopt, "Invalid KFB image data length or offset"},
      {9, 1, 10, KfbBlob{9, 1}, nullptr},
      {0, -1, 10, std::nullopt, "number too small to fit in target type"},
  };
  for (const Case& c : cases) {
    auto blob = kfb_check_blob(c.offset, c.length, c.file_size);
    if (c.blob) {
      ASSERT_TRUE(blob) << c.offset << " " << c.length;
      EXPECT_EQ(*blob, *c.blob);
    } else {
      ASSERT_FALSE(blob) << c.offset << " " << c.length;
      EXPECT_EQ(english(blob.error()), c.error);
    }
  }
}

// Levels 0, 2 and 10 are stored, and the gaps are not filled: the slide lists three levels with
// downsamples 2^0 = 1, 2^2 = 4 and 2^10 = 1024.
TEST(KfbOpen, LevelsFromScaleFactors) {
  KfbBuilder builder;
  builder.image_width = 1000;
  builder.image_height = 600;
  builder.add_tile(0, 0, 0, builder.add_blob(testing::solid_j2k(16, 16, {255, 0, 0})));
  builder.add_tile(2, 0, 0, builder.add_blob(testing::solid_j2k(16, 16, {0, 255, 0})));
  // At level 10 the image of 1000 x 600 would shrink to less than one pixel each way, and the
  // level is kept at 1 x 1, so its blob has that size too.
  builder.add_tile(10, 0, 0, builder.add_blob(testing::solid_j2k(1, 1, {0, 0, 255})));
  // the same position twice: the later record wins
  builder.add_tile(0, 2, 1, builder.add_blob(testing::solid_j2k(16, 16, {1, 1, 1})));
  builder.add_tile(0, 2, 1, builder.add_blob(testing::solid_j2k(16, 16, {9, 9, 9})));
  testing::TempFolder folder;
  auto slide = open_kfb(folder.write("levels.kfb", builder.build()));
  ASSERT_TRUE(slide) << english(slide.error());
  EXPECT_EQ(slide->levels,
            (std::vector<SlideLevel>{{1, 1, 1000, 600}, {4, 4, 250, 150}, {1024, 1024, 1, 1}}));

  // The level here is a position in the slide's list, not the stored one, so 1 reads stored level
  // 2. Coordinates are pixels of that level: (40, 20) falls in the tile at column 2, row 1, which
  // covers x 32 to 47 and y 16 to 31.
  struct Read {
    std::uint64_t level;
    RegionRect rect;
    std::array<std::uint8_t, 4> pixel;
  } reads[] = {
      {0, {0, 0, 1, 1}, {255, 0, 0, 255}},
      {1, {3, 3, 1, 1}, {0, 255, 0, 255}},
      {2, {0, 0, 1, 1}, {0, 0, 255, 255}},
      {0, {40, 20, 1, 1}, {9, 9, 9, 255}},
  };
  for (const Read& r : reads) {
    auto region = slide->backend->read_region(r.level, r.rect);
    ASSERT_TRUE(region) << english(region.error());
    EXPECT_EQ(
        (std::array<std::uint8_t, 4>{region->data[0], region->data[1], region->data[2], region->data[3]}),
        r.pixel)
        << "level " << r.level;
  }
}

TEST(KfbOpen, FormatNameAndPixelSize) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    // The encoding label has four bytes. Blanks and NUL bytes at its ends are dropped, a blank
    // inside is kept, and an invalid UTF-8 byte becomes U+FFFD. Labels with a NUL are built with
    // an explicit length, since a plain literal would stop at the NUL.
    std::string label;
    float microns;
    const char* format_name;
    std::optional<double> mpp;
  } cases[] = {
      {"JPEG", 0.25f, "KFB / SXS · JPEG", 0.25},
      {" J2K", 0.5f, "KFB / SXS · J2K", 0.5},
      {std::string("PNG\0", 4), 0.0f, "KFB / SXS · PNG", std::nullopt},
      {std::string("A B\0", 4), -1.0f, "KFB / SXS · A B", std::nullopt},
      {std::string(4, '\0'), nan, "KFB / SXS · ", std::nullopt},
      {std::string("\xFFJP\0", 4), inf, "KFB / SXS · \uFFFDJP", std::nullopt},
  };
  testing::TempFolder folder;
  for (const Case& c : cases) {
    KfbBuilder builder;
    builder.encoding = c.label;
    builder.microns_per_pixel = c.microns;
    // Opening does not decode tiles, so three arbitrary bytes will do. The tile also lies away
    // from (0, 0), where the ICC probe looks.
    builder.add_tile(0, 1, 1, builder.add_blob({1, 2, 3}));
    auto slide = open_kfb(folder.write("name.kfb", builder.build()));
    ASSERT_TRUE(slide) << english(slide.error());
    EXPECT_EQ(slide->format_name, c.format_name);
    if (c.mpp) {
      // The file holds one number, which is used for both axes. 0.25 and 0.5 are exact in float
      // and double, so they can be compared for equality.
      EXPECT_EQ(slide->microns_per_pixel, std::pair(*c.mpp, *c.mpp));
    } else {
      EXPECT_FALSE(slide->microns_per_pixel) << c.format_name;
    }
  }
}

TEST(KfbOpen, AssociatedImages) {
  struct Case {
    std::vector<std::string> stored;
    std::vector<std::string> listed;
  } cases[] = {
      {{}, {}},
      {{"preview"}, {"preview"}},
      {{"preview", "macro", "label"}, {"label", "macro", "preview"}},
  };
  testing::TempFolder folder;
  for (const Case& c : cases) {
    KfbBuilder builder;
    builder.add_tile(0, 0, 0, builder.add_blob(testing::solid_j2k(16, 16, {1, 2, 3})));
    // Each picture gets its own shade (10, 20, 30), because all have the same size and a mix-up of
    // names would otherwise go unnoticed.
    std::uint8_t shade = 10;
    for (const std::string& name : c.stored) {
      builder.add_associated(name, builder.add_blob(testing::solid_j2k(5, 3, {shade, shade, shade})));
      shade += 10;
    }
    auto slide = open_kfb(folder.write("associated.kfb", builder.build()));
    ASSERT_TRUE(slide) << english(slide.error());
    // The listed order does not follow the order of adding: preview, macro, label comes back as
    // label, macro, preview.
    EXPECT_EQ(slide->associated_images, c.listed);
    for (std::size_t i = 0; i < c.stored.size(); ++i) {
      auto picture = slide->backend->associated_image(c.stored[i]);
      ASSERT_TRUE(picture) << english(picture.error());
      EXPECT_EQ(picture->width, 5u);
      EXPECT_EQ(picture->height, 3u);
      EXPECT_EQ(picture->data[0], 10 + 10 * i) << c.stored[i];
    }
    // The cases with fewer than three pictures have no macro, and asking for it is an error of the
    // read, not of the open.
    if (c.stored.size() < 3) {
      auto missing = slide->backend->associated_image("macro");
      ASSERT_FALSE(missing);
      EXPECT_EQ(english(missing.error()), "KFB associated image not found");
    }
  }
}

// The probe only reports whether a profile is present in the level 0 tile at (0, 0). It does not
// parse the profile, so five meaningless bytes still count as one, and a profile in the tile at
// column 1 goes unseen.
TEST(KfbOpen, IccProbeOfTheFirstTile) {
  const auto jp2 = testing::solid_j2k(16, 16, {9, 8, 7}, codecs::J2kFormat::Jp2);
  const auto profile = testing::linear_rgb_profile();
  const std::vector<std::uint8_t> broken{1, 2, 3, 4, 5};
  struct Case {
    const char* name;
    std::vector<std::uint8_t> blob;
    std::uint32_t column;
    bool has_icc;
  } cases[] = {
      {"codestream", testing::solid_j2k(16, 16, {9, 8, 7}), 0, false},
      {"JP2 with an enumerated colour space", jp2, 0, false},
      {"JP2 with a profile, method 2", testing::jp2_with_colr(jp2, testing::colr_profile(2, profile)), 0,
       true},
      {"JP2 with a profile, method 3", testing::jp2_with_colr(jp2, testing::colr_profile(3, profile)), 0,
       true},
      {"broken profile: found, fails only on decode",
       testing::jp2_with_colr(jp2, testing::colr_profile(2, broken)), 0, true},
      {"no tile at (0, 0)", testing::jp2_with_colr(jp2, testing::colr_profile(2, profile)), 1, false},
      {"unrecognised bytes", {0x00, 0x01, 0x02}, 0, false},
  };
  testing::TempFolder folder;
  for (const Case& c : cases) {
    KfbBuilder builder;
    builder.add_tile(0, c.column, 0, builder.add_blob(c.blob));
    auto slide = open_kfb(folder.write("icc.kfb", builder.build()));
    ASSERT_TRUE(slide) << c.name << ": " << english(slide.error());
    EXPECT_EQ(slide->has_icc, c.has_icc) << c.name;
  }
}

// Taking an initializer list lets the cases mix ready-made boxes with bare byte lists for headers
// that no helper would produce.
std::vector<std::uint8_t> concat(std::initializer_list<std::vector<std::uint8_t>> parts) {
  std::vector<std::uint8_t> out;
  for (const auto& part : parts) {
    out.insert(out.end(), part.begin(), part.end());
  }
  return out;
}

// Damage in the boxes is not an error: the walk ends and the result is a value without a profile.
// The first jp2h and the first colr inside it decide, so a usable profile behind either is not
// looked for.
TEST(KfbBlobProfile, JpegTwoThousandBoxWalk) {
  const std::vector<std::uint8_t> signature{0, 0, 0, 12, 'j', 'P', ' ', ' ', 0x0D, 0x0A, 0x87, 0x0A};
  const std::vector<std::uint8_t> icc{'i', 'c', 'c', '!'};
  const auto colr2 = testing::jp2_box("colr", testing::colr_profile(2, icc));
  const auto colr3 = testing::jp2_box("colr", testing::colr_profile(3, icc));
  const auto colr1 = testing::jp2_box("colr", testing::colr_enumerated(16));
  const auto ihdr = testing::jp2_box("ihdr", std::vector<std::uint8_t>(14, 0));
  const auto ftyp = testing::jp2_box("ftyp", std::vector<std::uint8_t>{'j', 'p', '2', ' '});
  const auto jp2h = [](const std::vector<std::uint8_t>& children) {
    return testing::jp2_box("jp2h", children);
  };
  // a top-level box with a 64-bit size (header of 16 bytes)
  std::vector<std::uint8_t> large{0, 0, 0, 1, 'u', 'u', 'i', 'd', 0, 0, 0, 0, 0, 0, 0, 20, 1, 2, 3, 4};
  // a last box whose size 0 runs to the end
  auto open_ended = jp2h(concat({ihdr, colr2}));
  // Sizes are big-endian and this box has 8 + 22 + 15 = 45 bytes, so its upper three size bytes
  // are already zero and clearing the last one makes the size 0.
  open_ended[3] = 0;
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    std::optional<std::vector<std::uint8_t>> profile;
  } cases[] = {
      {"method 2", concat({signature, ftyp, jp2h(concat({ihdr, colr2}))}), icc},
      {"method 3", concat({signature, jp2h(concat({ihdr, colr3}))}), icc},
      {"method 1 ends the search", concat({signature, jp2h(concat({colr1, colr2}))}), std::nullopt},
      {"64-bit box size, then size 0", concat({signature, large, open_ended}), icc},
      {"only the first jp2h counts", concat({signature, jp2h(ihdr), jp2h(colr2)}), std::nullopt},
      {"colr of 3 bytes", concat({signature, jp2h(testing::jp2_box("colr", std::vector<std::uint8_t>{2, 0, 0}))}),
       std::nullopt},
      {"method 2 with one profile byte",
       concat({signature, jp2h(testing::jp2_box("colr", std::vector<std::uint8_t>{2, 0, 0, 7}))}),
       std::vector<std::uint8_t>{7}},
      {"box larger than the bytes left",
       [&] {
         auto bytes = concat({signature, jp2h(concat({ihdr, colr2}))});
         // The jp2h box still claims 45 bytes while 44 are left.
         bytes.pop_back();
         return bytes;
       }(),
       std::nullopt},
      {"box smaller than its header", concat({signature, {0, 0, 0, 4, 'j', 'p', '2', 'h'}, jp2h(colr2)}),
       std::nullopt},
      {"64-bit size cut short", concat({signature, {0, 0, 0, 1, 'j', 'p', '2', 'h', 0, 0}}), std::nullopt},
      {"signature only", signature, std::nullopt},
      {"raw codestream", {0xFF, 0x4F, 0xFF, 0x51, 0, 0}, std::nullopt},
      {"unrecognised", {0x01, 0x02}, std::nullopt},
  };
  for (const Case& c : cases) {
    auto profile = blob_icc_profile(c.bytes);
    // This checks that there was no error; whether a profile was found is the comparison below.
    ASSERT_TRUE(profile) << c.name;
    EXPECT_EQ(*profile, c.profile) << c.name;
  }
}

}  // namespace
}  // namespace corvane::wsi
