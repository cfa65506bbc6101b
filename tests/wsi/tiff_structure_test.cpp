// The TIFF pyramid's structure: the patched header stream, level acceptance and discovery through chains
// and SubIFD trees with their budget, the pixel size, ICC profiles and level selection.
#include <gtest/gtest.h>

#include "support/files.h"

#include <fstream>
#include <iterator>

#include "support/testdata.h"
#include "wsi/tiff_file.h"
#include "wsi/tiff_fixture.h"

// Fixtures are written as designated initializers that leave most fields at their defaults, which GCC 12
// reports as missing.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace corvane::wsi {
namespace {

using testing::RawIfd;
using testing::TempFolder;
using testing::TiffPage;

// The reference form of dynamic_cast throws when the backend is of another type, so a wrong reader
// ends the test instead of giving a null pointer. The result is valid as long as the slide keeps
// its backend.
TiffSlideReader& reader_of(Slide& slide) {
  return dynamic_cast<TiffSlideReader&>(*slide.backend);
}

std::vector<std::pair<std::uint32_t, std::uint32_t>> level_sizes(const Slide& slide) {
  std::vector<std::pair<std::uint32_t, std::uint32_t>> sizes;
  for (const SlideLevel& level : slide.levels) {
    sizes.emplace_back(level.width, level.height);
  }
  return sizes;
}

// Reads in steps of `piece` bytes until count is reached, the stream ends or a read fails. The
// last step may overshoot: count 4 in pieces of 3 reads up to 6 bytes and drops the surplus, so
// the stream can stand beyond count afterwards.
std::vector<std::uint8_t> read_prefix(PatchedFileStream& stream, std::size_t count, std::size_t piece) {
  std::vector<std::uint8_t> out;
  std::vector<std::uint8_t> buffer(piece);
  while (out.size() < count) {
    auto got = patched_stream_read(stream, buffer);
    EXPECT_TRUE(got);
    if (!got || *got == 0) {
      break;
    }
    out.insert(out.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(*got));
  }
  out.resize(std::min(out.size(), count));
  return out;
}

TEST(TiffStream, PatchedHeaderNamesTheDirectory) {
  TempFolder dir;
  struct Case {
    const char* name;
    testing::TiffWriteOptions options;
    // Both patches hold the offset 300, which is 0x012C: four bytes with the low one first, or
    // eight with the high one first.
    std::vector<std::uint8_t> patch;  // the bytes after the file's own first 4 (classic) or 8 (BigTIFF)
  } cases[] = {
      {"classic-le", {false, false}, {0x2C, 0x01, 0x00, 0x00}},
      {"big-be", {true, true}, {0, 0, 0, 0, 0, 0, 0x01, 0x2C}},
  };
  for (const Case& c : cases) {
    const auto path = dir.file(std::string(c.name) + ".tif");
    testing::write_tiff(path, {TiffPage{.width = 4, .height = 4}}, c.options);
    const std::vector<std::uint8_t> file = testing::read_file_bytes(path);
    // What precedes the offset field in the header: byte order and version, and in BigTIFF also
    // the offset size and a zero field. These bytes must come through unchanged.
    const std::size_t kept = c.options.big_tiff ? 8 : 4;
    // Pieces of 3 bytes do not line up with the end of the 8- or 16-byte header, while 8192 asks
    // for far more than the header in one read. The result must be the same.
    for (const std::size_t piece : {std::size_t{3}, std::size_t{8192}}) {
      auto stream = PatchedFileStream::open(path);
      ASSERT_TRUE(stream);
      ASSERT_TRUE(stream->patch_first_directory(300));
      std::vector<std::uint8_t> expected(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(kept));
      expected.insert(expected.end(), c.patch.begin(), c.patch.end());
      EXPECT_EQ(std::vector<std::uint8_t>(stream->patch().begin(), stream->patch().end()), expected)
          << c.name;
      // At this point expected is exactly as long as the header, so its size is also where the
      // untouched rest of the file begins.
      expected.insert(expected.end(), file.begin() + static_cast<std::ptrdiff_t>(expected.size()),
                      file.end());
      EXPECT_EQ(read_prefix(*stream, file.size(), piece), expected) << c.name << " in pieces of " << piece;
      // a seek drops the buffer and reads patched bytes again
      ASSERT_TRUE(stream->seek(6));
      // Bytes 6 to 9 cross a border in both formats: from the patch into the file in classic TIFF,
      // from the kept bytes into the new offset in BigTIFF.
      EXPECT_EQ(read_prefix(*stream, 4, 4),
                std::vector<std::uint8_t>(expected.begin() + 6, expected.begin() + 10));
    }
  }
  const auto classic = dir.file("classic-le.tif");
  auto stream = PatchedFileStream::open(classic);
  ASSERT_TRUE(stream);
  // 2^32 is the first value that no longer fits the 4-byte offset of a classic header, so the call
  // must fail rather than cut it.
  auto wide = stream->patch_first_directory(std::uint64_t{1} << 32);
  ASSERT_FALSE(wide);
  EXPECT_EQ(wide.error().short_form(), "out of range integral type conversion attempted");
}

// Candidates are measured against a level 0 of 1000 x 800. 500 x 400 shrinks both axes by 2, while
// 500 x 440 shrinks them by 2 and about 1.82. That mismatch is tolerated just for directories
// marked as reduced.
TEST(TiffLevels, AcceptanceByNewSubfileType) {
  struct Case {
    const char* name;
    std::uint32_t w, h;
    // NewSubfileType is a set of bits: 1 is a reduced image, 2 a page, 4 a mask. The value 5 is
    // therefore a reduced mask, and the mask bit decides.
    std::optional<std::uint32_t> subfile_type;
    // Matters for the page type: such a directory is refused in the main chain but may be a level
    // when it comes from a SubIFD, provided its proportions fit.
    bool from_sub_ifd;
    bool accepted;
  } cases[] = {
      {"same size", 1000, 800, 1, false, false},
      {"wider than level 0", 1001, 400, 1, false, false},
      {"zero height", 500, 0, 1, false, false},
      {"no type, square", 500, 400, std::nullopt, false, true},
      {"no type, 10% apart", 500, 440, std::nullopt, false, false},
      {"reduced, 10% apart", 500, 440, 1, false, true},
      {"reduced mask", 500, 400, 5, false, false},
      {"mask", 500, 400, 4, true, false},
      {"type 0, square", 500, 400, 0, false, true},
      {"type 0, 10% apart", 500, 440, 0, false, false},
      {"page in the chain", 500, 400, 2, false, false},
      {"page in a SubIFD", 500, 400, 2, true, true},
      {"page in a SubIFD, 10% apart", 500, 440, 2, true, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(tiff_level_accepted(c.w, c.h, 1000, 800, c.subfile_type, c.from_sub_ifd), c.accepted) << c.name;
  }
}

// Checks the path from directories on disk to the finished level list. The first directory becomes
// level 0 even when it is typed as a mask; the others have to pass the acceptance rules, and come
// out ordered from large to small whatever their order in the file.
TEST(TiffLevels, DiscoveryThroughChainAndSubIfds) {
  TempFolder dir;
  const auto page = [](std::uint32_t w, std::uint32_t h, std::optional<std::uint32_t> type = std::nullopt) {
    return TiffPage{.width = w, .height = h, .subfile_type = type};
  };
  TiffPage with_subs = page(64, 48);
  // Out of order on purpose, with one of each kind: the page-typed 16 x 12 and the reduced 32 x 24
  // become levels, the 8 x 6 mask does not.
  with_subs.sub_ifds = {page(16, 12, 2), page(32, 24, 1), page(8, 6, 4)};
  struct Case {
    const char* name;
    std::vector<TiffPage> pages;
    testing::TiffWriteOptions options;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> levels;
  } cases[] = {
      {"one directory, masked", {page(64, 48, 4)}, {}, {{64, 48}}},
      {"second full-size page", {page(64, 48), page(64, 48)}, {}, {{64, 48}}},
      {"chain out of order",
       {page(64, 48), page(16, 12, 1), page(32, 24, 1)},
       {},
       {{64, 48}, {32, 24}, {16, 12}}},
      {"page type in the chain", {page(64, 48), page(32, 24, 2)}, {}, {{64, 48}}},
      {"SubIFDs", {with_subs}, {}, {{64, 48}, {32, 24}, {16, 12}}},
      {"SubIFDs in big-endian BigTIFF", {with_subs}, {true, true}, {{64, 48}, {32, 24}, {16, 12}}},
      {"equal sizes", {page(64, 48), page(32, 24, 1), page(32, 24, 1)}, {}, {{64, 48}, {32, 24}}},
  };
  for (const Case& c : cases) {
    const auto path = dir.file(std::string(c.name) + ".tif");
    testing::write_tiff(path, c.pages, c.options);
    auto slide = open_tiff_slide(path);
    ASSERT_TRUE(slide) << c.name << ": " << slide.error().long_form();
    EXPECT_EQ(level_sizes(*slide), c.levels) << c.name;
    EXPECT_EQ(slide->format_name, "TIFF");
    EXPECT_TRUE(slide->associated_images.empty());
    EXPECT_EQ(slide->levels[0], (SlideLevel{1.0, 1.0, 64, 48}));
    for (const SlideLevel& level : slide->levels) {
      // Exact comparison works because both sides are the same division, such as 64 / 32 = 2. Each
      // axis has a factor of its own.
      EXPECT_EQ(level.downsample_x, 64.0 / level.width) << c.name;
      EXPECT_EQ(level.downsample_y, 48.0 / level.height) << c.name;
    }
    // The reader finds a level's directory by the level's index, so a dropped candidate must not
    // leave an offset behind.
    EXPECT_EQ(reader_of(*slide).ifd_offsets.size(), slide->levels.size());
  }
}

// 40 has the same size as 30 and comes later, so it is dropped. 50 shares the width of 30 but not
// its height, so it stays as a level of its own.
TEST(TiffLevels, SortKeepsTheFirstOfEqualSizes) {
  const std::vector<LevelCandidate> ordered = order_tiff_levels({
      {10, 1.0, 1.0, 100, 80},
      {20, 4.0, 4.0, 25, 20},
      {30, 2.0, 2.0, 50, 40},
      {40, 2.0, 2.0, 50, 40},
      {50, 2.0, 2.5, 50, 32},
  });
  std::vector<std::uint64_t> offsets;
  for (const LevelCandidate& level : ordered) {
    offsets.push_back(level.ifd_offset);
  }
  EXPECT_EQ(offsets, (std::vector<std::uint64_t>{10, 30, 50, 20}));
}

TEST(TiffLevels, SubIfdTreesAreWalkedDepthFirstFromTheLast) {
  TempFolder dir;
  // 0 names SubIFDs A (16x12) and B (32x24); B names C (16x12). Walk: B, C, A; C is kept over A.
  const auto tree = testing::raw_tiff({
      {.width = 64, .height = 48, .sub_ifds = {1, 2}},
      {.width = 16, .height = 12},
      {.width = 32, .height = 24, .sub_ifds = {3}},
      {.width = 16, .height = 12},
  });
  const auto path = dir.file("tree.tif");
  testing::write_bytes(path, tree.bytes);
  auto slide = open_tiff_slide(path);
  ASSERT_TRUE(slide) << slide.error().long_form();
  // Compares offsets rather than sizes: A and C are both 16 x 12, so sizes could not tell which of
  // them was kept.
  EXPECT_EQ(reader_of(*slide).ifd_offsets,
            (std::vector<std::uint64_t>{tree.offsets[0], tree.offsets[2], tree.offsets[3]}));

  // the same SubIFD named twice is read once; a SubIFD's own chain link is not followed
  const auto twice = testing::raw_tiff({
      {.width = 64, .height = 48, .sub_ifds = {1, 1}},
      {.width = 32, .height = 24, .next = 2},
      {.width = 16, .height = 12},
  });
  testing::write_bytes(path, twice.bytes);
  slide = open_tiff_slide(path);
  ASSERT_TRUE(slide) << slide.error().long_form();
  // The 16 x 12 directory hangs on the SubIFD's next link alone. Its absence shows that the link
  // was ignored.
  EXPECT_EQ(level_sizes(*slide), (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{64, 48}, {32, 24}}));
}

// The scan allows 256 directories per file, counting the main chain and the SubIFDs together. The
// cases sit on both sides of that limit.
TEST(TiffLevels, DirectoryBudgetAndCycles) {
  TempFolder dir;
  // Builds a chain where directory 0 is 2 x 2 and the rest are 1 x 1, so the rest can pass as
  // smaller levels. last_link is where the last directory points: nowhere, or back into the chain.
  // count must be at least 1.
  const auto chain = [](std::size_t count, std::optional<std::size_t> last_link) {
    std::vector<RawIfd> ifds(count, RawIfd{.width = 1, .height = 1});
    ifds[0] = RawIfd{.width = 2, .height = 2};
    for (std::size_t i = 0; i + 1 < count; ++i) {
      ifds[i].next = i + 1;
    }
    ifds.back().next = last_link;
    return ifds;
  };
  // Directory 0 names all the others as its direct SubIFDs, so fan(255) makes 256 directories in
  // total.
  const auto fan = [](std::size_t subs) {
    std::vector<RawIfd> ifds(subs + 1, RawIfd{.width = 1, .height = 1});
    ifds[0] = RawIfd{.width = 2, .height = 2};
    for (std::size_t i = 1; i <= subs; ++i) {
      ifds[0].sub_ifds.push_back(i);
    }
    return ifds;
  };
  // Neither part is over the limit alone, but 200 + 57 = 257 is. This shows that the SubIFD walk
  // continues the count of the chain.
  std::vector<RawIfd> mixed = chain(200, std::nullopt);
  for (std::size_t i = 0; i < 57; ++i) {
    // Taken before the push, mixed.size() is the index that the next directory is about to get,
    // here 200 to 256.
    mixed[199].sub_ifds.push_back(mixed.size());
    mixed.push_back(RawIfd{.width = 1, .height = 1});
  }
  struct Case {
    const char* name;
    std::vector<RawIfd> ifds;
    const char* error;  // null: opens
  } cases[] = {
      {"chain of 256", chain(256, std::nullopt), nullptr},
      {"chain of 257", chain(257, std::nullopt), "TIFF directory chain is cyclic or exceeds the scan limit"},
      {"255 SubIFDs", fan(255), nullptr},
      {"256 SubIFDs", fan(256), "Too many TIFF subdirectories"},
      {"200 in the chain, 57 SubIFDs", mixed, "Too many TIFF subdirectories"},
  };
  // The expected errors are English texts, so the language has to be set before the files are
  // opened.
  LanguageScope english(1);
  for (const Case& c : cases) {
    const auto path = dir.file("budget.tif");
    testing::write_bytes(path, testing::raw_tiff(c.ifds).bytes);
    auto slide = open_tiff_slide(path);
    if (c.error == nullptr) {
      ASSERT_TRUE(slide) << c.name << ": " << slide.error().long_form();
      // The many 1 x 1 directories are of equal size and collapse into one level beside the 2 x 2
      // one.
      EXPECT_EQ(slide->levels.size(), 2u) << c.name;
    } else {
      ASSERT_FALSE(slide) << c.name;
      EXPECT_EQ(slide.error().long_form(), c.error) << c.name;
    }
  }

  // a chain whose last directory links back fails, by libtiff's own loop check or by ours
  for (const std::size_t back : {std::size_t{0}, std::size_t{2}}) {
    const auto path = dir.file("cycle.tif");
    // Directory 3 links back to 0 or to 2. In the second case the loop does not contain the first
    // directory, so comparing with the start of the chain would not find it.
    testing::write_bytes(path, testing::raw_tiff(chain(4, back)).bytes);
    auto slide = open_tiff_slide(path);
    ASSERT_FALSE(slide) << "link back to " << back;
    const std::string text = slide.error().long_form();
    EXPECT_TRUE(text.find("IFD looping") != std::string::npos ||
                text == "TIFF directory chain is cyclic or exceeds the scan limit")
        << text;
  }
}

TEST(TiffLevels, OpenFailures) {
  TempFolder dir;
  LanguageScope english(1);
  const auto missing = open_tiff_slide(dir.file("none.tif"));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().long_form(), "No such file or directory");

  const auto path = dir.file("bad.tif");
  // A valid little-endian classic header whose first directory would be at 65535, far beyond the 8
  // bytes of the file.
  testing::write_bytes(path, {0x49, 0x49, 0x2A, 0x00, 0xFF, 0xFF, 0x00, 0x00});
  EXPECT_FALSE(open_tiff_slide(path));
  // Just the byte order mark, too short to be a header.
  testing::write_bytes(path, {0x49, 0x49});
  EXPECT_FALSE(open_tiff_slide(path));
}

// The pixel size is the unit's length in micrometres divided by the resolution. An inch is 25400,
// so 40000 pixels per inch give 0.635; a centimetre is 10000, so 20000 and 40000 give 0.5 and
// 0.25. A file without a unit gets no size, although TIFF's default unit is the inch.
TEST(TiffLevels, PixelSizeFromTheResolution) {
  TempFolder dir;
  struct Case {
    const char* name;
    std::optional<std::uint16_t> unit;
    std::optional<std::pair<float, float>> resolution;
    std::optional<std::pair<double, double>> microns;
  } cases[] = {
      {"no unit", std::nullopt, std::pair(40000.0f, 40000.0f), std::nullopt},
      {"unit none", 1, std::pair(40000.0f, 40000.0f), std::nullopt},
      {"inch", 2, std::pair(40000.0f, 40000.0f), std::pair(0.635, 0.635)},
      {"centimetre", 3, std::pair(20000.0f, 40000.0f), std::pair(0.5, 0.25)},
      {"no resolution", 3, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    const auto path = dir.file("resolution.tif");
    testing::write_tiff(
        path, {TiffPage{.width = 4, .height = 4, .resolution_unit = c.unit, .resolution = c.resolution}});
    auto slide = open_tiff_slide(path);
    ASSERT_TRUE(slide) << c.name;
    EXPECT_EQ(slide->microns_per_pixel, c.microns) << c.name;
  }

  // the rules libtiff settles before us: a unit wider than 16 bits, zero and negative resolutions
  EXPECT_FALSE(tiff_microns_per_unit(70000));
  // The outer dereference takes the value out of the result, the inner optional says whether the
  // unit has a length. A missing unit is thus a success without a value, unlike 70000, which is an
  // error.
  EXPECT_EQ(*tiff_microns_per_unit(3), std::optional(10000.0));
  EXPECT_EQ(*tiff_microns_per_unit(std::nullopt), std::nullopt);
  EXPECT_EQ(tiff_pixel_size(0.0, 100.0, 10000.0), std::nullopt);
  EXPECT_EQ(tiff_pixel_size(-5.0, 100.0, 10000.0), std::nullopt);
  EXPECT_EQ(tiff_pixel_size(100.0, std::nullopt, 10000.0), std::nullopt);
  // A higher resolution means smaller pixels: 10000 / 100 = 100 across and 10000 / 50 = 200 down.
  // One unusable or missing axis leaves the pair without a value, as above.
  EXPECT_EQ(tiff_pixel_size(100.0, 50.0, 10000.0), std::pair(100.0, 200.0));
}

std::vector<std::uint8_t> icc_profile(const char* name) {
  return testing::read_file_bytes(testing::testdata(std::filesystem::path("icc") / name));
}

TEST(TiffLevels, IccProfilesOfLevelZeroAndOtherLevels) {
  TempFolder dir;
  LanguageScope english(1);
  const std::vector<std::uint8_t> profile = icc_profile("AdobeRGB1998.icc");
  ASSERT_FALSE(profile.empty());
  const std::vector<std::uint8_t> garbage(200, 7);
  const auto rgb = [](std::uint32_t w, std::uint32_t h) {
    // Type 1 lets the smaller page be accepted as a level. On the first page it has no effect,
    // since level 0 is taken as it is.
    return TiffPage{.width = w, .height = h, .samples = 3, .photometric = 2, .subfile_type = 1};
  };

  TiffPage base = rgb(64, 64);
  base.icc = profile;
  const auto path = dir.file("icc.tif");
  testing::write_tiff(path, {base, rgb(32, 32)});
  auto slide = open_tiff_slide(path);
  ASSERT_TRUE(slide) << slide.error().long_form();
  EXPECT_TRUE(slide->has_icc);
  // level 1 has no profile of its own and takes level 0's
  auto region = slide->backend->read_region(1, RegionRect{0, 0, 2, 2});
  ASSERT_TRUE(region);
  // Checked after the read of level 1, so it shows the profile in use once that level is selected.
  EXPECT_TRUE(reader_of(*slide).icc.has_value());

  // an unusable profile of level 0 fails the open; of another level, every read of that level. An ICCProfile
  // entry without bytes counts as a profile: libtiff drops it, the reader does not.
  struct Unusable {
    const char* name;
    std::vector<std::uint8_t> written;
    // libtiff is given four real bytes to write, then the count on disk is set to 0, which leaves
    // an entry that is present but empty.
    std::optional<std::uint32_t> stored_count;  // the entry's count rewritten after writing
  } unusable[] = {
      {"garbage", garbage, std::nullopt},
      {"no bytes", {1, 2, 3, 4}, 0},
  };
  for (const Unusable& u : unusable) {
    base.icc = u.written;
    testing::write_tiff(path, {base, rgb(32, 32)});
    if (u.stored_count) {
      // 34675 is the ICCProfile tag. The rewrite works because write_tiff makes classic
      // little-endian files by default.
      testing::set_tiff_entry_count(path, 0, 34675, *u.stored_count);
    }
    auto refused = open_tiff_slide(path);
    ASSERT_FALSE(refused) << u.name;
    EXPECT_EQ(refused.error().short_form(), "Invalid ICC profile") << u.name;

    TiffPage level1 = rgb(32, 32);
    level1.icc = u.written;
    testing::write_tiff(path, {rgb(64, 64), level1});
    if (u.stored_count) {
      testing::set_tiff_entry_count(path, 1, 34675, *u.stored_count);
    }
    slide = open_tiff_slide(path);
    ASSERT_TRUE(slide) << u.name << ": " << slide.error().long_form();
    // The flag speaks for level 0 alone; the broken profile of level 1 does not show until that
    // level is read.
    EXPECT_FALSE(slide->has_icc) << u.name;
    // This read has to come before the failing one: it selects level 0 and fills the cached chunk
    // that the checks below expect to find.
    ASSERT_TRUE(slide->backend->read_region(0, RegionRect{0, 0, 4, 4})) << u.name;
    auto failed = slide->backend->read_region(1, RegionRect{0, 0, 4, 4});
    ASSERT_FALSE(failed) << u.name;
    EXPECT_EQ(failed.error().short_form(), "Invalid ICC profile") << u.name;
    // A failed change of level must leave the reader as it was, still on level 0 and with its
    // chunk, or later reads of level 0 would mix the state of two levels.
    EXPECT_EQ(reader_of(*slide).current_level, 0u) << u.name;
    EXPECT_TRUE(reader_of(*slide).cached_chunk.has_value()) << u.name;
  }

  // An empty profile is refused even though a usable one of level 0 is at hand. The fallback is
  // for a missing entry; with neither present the call succeeds without a profile.
  auto empty = tiff_level_icc(std::vector<std::uint8_t>(), profile);
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error().short_form(), "Invalid ICC profile");
  EXPECT_TRUE(tiff_level_icc(std::nullopt, profile)->has_value());
  EXPECT_FALSE(tiff_level_icc(std::nullopt, std::nullopt)->has_value());
}

TEST(TiffLevels, SelectingALevelKeepsOrEmptiesTheCachedChunk) {
  TempFolder dir;
  const auto path = dir.file("levels.tif");
  // Level 0 is a 2 x 2 grid of 32-pixel tiles, so reads can stay within one tile and the cached
  // chunk has a telling number.
  testing::write_tiff(path, {TiffPage{.width = 64, .height = 64, .tile = std::pair(32u, 32u)},
                             TiffPage{.width = 32, .height = 32, .subfile_type = 1}});
  auto slide = open_tiff_slide(path);
  ASSERT_TRUE(slide);
  TiffSlideReader& reader = reader_of(*slide);
  // Columns 33 to 36 and rows 1 to 4 lie within the second tile of the first row, which is chunk
  // 1.
  ASSERT_TRUE(reader.read_region(0, RegionRect{33, 1, 4, 4}));
  ASSERT_TRUE(reader.cached_chunk);
  EXPECT_EQ(reader.cached_chunk->first, 1u);
  // Marks the decoded chunk. Its pixel (1, 0) is pixel (33, 0) of the level, as the tile starts at
  // column 32. The file holds zeros, so a 99 read back proves that the chunk was reused.
  reader.cached_chunk->second.pixel(1, 0)[0] = 99;
  // a second read inside the same chunk decodes nothing
  auto again = reader.read_region(0, RegionRect{33, 0, 2, 2});
  ASSERT_TRUE(again);
  EXPECT_EQ(again->pixel(0, 0)[0], 99);
  // Selecting the level that is already current must not empty the cache.
  ASSERT_TRUE(select_tiff_level(reader, 0));
  EXPECT_EQ(reader.cached_chunk->second.pixel(1, 0)[0], 99);
  ASSERT_TRUE(select_tiff_level(reader, 1));
  EXPECT_EQ(reader.current_level, 1u);
  // Chunk numbers start again in each level, so a chunk kept across the change could be taken for
  // one of the new level.
  EXPECT_FALSE(reader.cached_chunk);
  // back to level 0, which opens its directory anew
  again = reader.read_region(0, RegionRect{33, 0, 2, 2});
  ASSERT_TRUE(again);
  // The mark is gone, so the tile was decoded from the file again.
  EXPECT_EQ(again->pixel(0, 0)[0], 0);
}

}  // namespace
}  // namespace corvane::wsi
