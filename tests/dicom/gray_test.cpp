// The grayscale pipeline on objects built in memory: bit depths, every refusal, stored values to modality
// values, padding, the 1-bit path, windows, VOI LUT, CT presets, inversion and functional groups.
#include "dicom/gray.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <utility>

#include <dcmtk/dcmdata/dcdatset.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcuid.h>
#include <dcmtk/dcmdata/dcvrss.h>
#include <dcmtk/dcmdata/dcvrul.h>
#include <dcmtk/dcmdata/dcvrus.h>

#include "dicom/pixels.h"
#include "dicom/pixels_fixtures.h"
#include "dicom/toolkit.h"

namespace corvane::dicom {
namespace {

using corvane::testing::english;
using Edit = std::function<void(DcmDataset&)>;

// A 16-bit signed MONOCHROME2 frame of the given stored words, `columns` wide, changed by `edit`.
PixelObject gray_object(std::vector<Uint16> words, std::uint16_t columns, const Edit& edit = {}) {
  // Builds the object in memory, so nothing touches the disk. The defaults form a frame that
  // decodes as it stands; a test then changes just the attributes it is about.
  auto file = std::make_unique<DcmFileFormat>();
  DcmDataset& set = *file->getDataset();
  set.putAndInsertString(DCM_SOPClassUID, UID_SecondaryCaptureImageStorage);
  set.putAndInsertUint16(DCM_Columns, columns);
  // Rows follow from the word count: four words at two columns make two rows. The division drops a
  // remainder, so the count should be a multiple of `columns`.
  set.putAndInsertUint16(DCM_Rows, static_cast<Uint16>(words.size() / columns));
  set.putAndInsertUint16(DCM_SamplesPerPixel, 1);
  set.putAndInsertString(DCM_PhotometricInterpretation, "MONOCHROME2");
  set.putAndInsertUint16(DCM_BitsAllocated, 16);
  set.putAndInsertUint16(DCM_BitsStored, 16);
  set.putAndInsertUint16(DCM_HighBit, 15);
  set.putAndInsertUint16(DCM_PixelRepresentation, 1);
  set.putAndInsertUint16Array(DCM_PixelData, words.data(), static_cast<unsigned long>(words.size()));
  // The edit runs last, so it can replace or delete the defaults set above, Pixel Data included.
  // An empty std::function tests false here; calling it would throw.
  if (edit) {
    edit(set);
  }
  // `set` refers into the data set that `file` owns, so it must not be used once ownership has
  // moved into the object.
  return PixelObject(std::move(file));
}

// Joins the two inputs of the decoder: the object made by gray_object and a record made from the
// arguments. The record does not follow the edit. A case that deletes Columns still passes 2 here,
// and its expected refusal shows that the data set is what gets checked.
Result<GrayFrame> decode(std::vector<Uint16> words, std::uint16_t columns, const Edit& edit = {},
                         std::uint32_t frame = 0, std::string modality = "OT") {
  PixelObject object = gray_object(std::move(words), columns, edit);
  return decode_gray_frame(
      object, corvane::testing::made_record("", "1.2.840.10008.1.2.1", columns, 1, frame, modality));
}

// Builds the element with an explicit SS representation instead of the dictionary's choice, since
// Columns is normally US and Pixel Padding Value may be US or SS. This is how a negative number
// gets into such a tag. The item takes ownership of the element, and OFTrue replaces one that is
// already there.
void put_ss(DcmItem& item, const DcmTagKey& tag, Sint16 value) {
  auto* element = new DcmSignedShort(DcmTag(tag, EVR_SS));
  element->putSint16(value);
  item.insert(element, OFTrue);
}

// The same route as put_ss for a 32-bit value, needed for numbers that US cannot hold, such as
// 70000 for Bits Allocated.
void put_ul(DcmItem& item, const DcmTagKey& tag, Uint32 value) {
  auto* element = new DcmUnsignedLong(DcmTag(tag, EVR_UL));
  element->putUint32(value);
  item.insert(element, OFTrue);
}

// Item number -2 tells DCMTK to append a new item, so a second call on the same sequence adds an
// item instead of returning the first. The item belongs to the parent's tree, and the reference is
// valid as long as that tree is.
DcmItem& add_item(DcmItem& parent, const DcmTagKey& sequence) {
  DcmItem* item = nullptr;
  EXPECT_TRUE(parent.findOrCreateSequenceItem(sequence, item, -2).good());
  return *item;
}

// The descriptor holds the number of entries, the first mapped value and the bits per entry.
// Neither length is checked here, which lets the refusal cases build a table with a short
// descriptor or too few entries. Both elements are written as US, so a negative first mapped value
// is given as its 16-bit pattern, 0xFFFF for -1.
void add_lut(DcmItem& parent, const DcmTagKey& sequence, std::vector<Uint16> descriptor,
             std::vector<Uint16> data) {
  DcmItem& item = add_item(parent, sequence);
  auto* d = new DcmUnsignedShort(DcmTag(DCM_LUTDescriptor, EVR_US));
  d->putUint16Array(descriptor.data(), static_cast<unsigned long>(descriptor.size()));
  item.insert(d, OFTrue);
  auto* v = new DcmUnsignedShort(DcmTag(DCM_LUTData, EVR_US));
  v->putUint16Array(data.data(), static_cast<unsigned long>(data.size()));
  item.insert(v, OFTrue);
}

// Keeps the order of the window list, because the tests compare positions as well as names.
// Language 1 is English.
std::vector<std::string> english_labels(const GrayFrame& frame) {
  std::vector<std::string> out;
  for (const auto& w : frame.windows) {
    out.emplace_back(w.label.display_in(1));
  }
  return out;
}

class GrayFrameTest : public ::testing::Test {
 protected:
  // GoogleTest runs this once, before the first test of the suite, so the toolkit is set up before
  // an object is decoded.
  static void SetUpTestSuite() { initialize_dicom_toolkit(); }
};

TEST_F(GrayFrameTest, ChecksBitDepths) {
  struct Case {
    std::uint16_t allocated, stored, high;
    // An empty value means the combination must be refused. Otherwise it holds the right shift
    // that brings the lowest stored bit to bit 0, then the mask of the stored bits. For 16/12/15
    // the shift is 15 + 1 - 12 = 4 and the mask is 0xFFF.
    std::optional<BitDepth> depth;
  };
  // The refusals each break a different rule. 12 and 32 allocated bits are refused although their
  // other numbers agree. 16/0/15 stores nothing, 16/16/16 puts the high bit outside the word,
  // 8/9/8 stores more than it allocates, and 16/12/10 would need a lowest bit at -1.
  const Case cases[] = {
      {16, 16, 15, BitDepth{0, 0xFFFF}}, {16, 12, 11, BitDepth{0, 0xFFF}}, {16, 12, 15, BitDepth{4, 0xFFF}},
      {8, 8, 7, BitDepth{0, 0xFF}},      {1, 1, 0, BitDepth{0, 1}},        {12, 12, 11, std::nullopt},
      {16, 0, 15, std::nullopt},         {16, 16, 16, std::nullopt},       {16, 12, 10, std::nullopt},
      {8, 9, 8, std::nullopt},           {32, 32, 31, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.allocated << "/" << c.stored << "/" << c.high);
    const auto depth = check_bit_depth(c.allocated, c.stored, c.high);
    if (c.depth) {
      // The value is dereferenced on the next line, so the test has to stop here if there is none.
      ASSERT_TRUE(depth);
      EXPECT_EQ(*depth, *c.depth);
    } else {
      ASSERT_FALSE(depth);
      EXPECT_EQ(
          english(depth.error()),
          fmt::format("Unsupported bit depth or inconsistent High Bit (allocated/stored/high: {}/{}/{})",
                      c.allocated, c.stored, c.high));
    }
  }
}

// Each case starts from the two-by-two frame that decodes and spoils what its name says, so the
// exact message tells which check refused it. This also fixes the order of some checks where two
// could apply.
TEST_F(GrayFrameTest, RefusesFramesWithTheirMessages) {
  struct Case {
    const char* name;
    Edit edit;
    std::string message;
  };
  const Case cases[] = {
      {"no Columns", [](DcmDataset& s) { s.findAndDeleteElement(DCM_Columns); }, "Missing Columns"},
      {"negative Columns", [](DcmDataset& s) { put_ss(s, DCM_Columns, -2); },
       "number too small to fit in target type"},
      {"no Rows", [](DcmDataset& s) { s.findAndDeleteElement(DCM_Rows); }, "Missing Rows"},
      {"zero Rows", [](DcmDataset& s) { s.putAndInsertUint16(DCM_Rows, 0); },
       "DICOM frame exceeds the decoder’s size limit"},
      {"4097 x 4096",
       [](DcmDataset& s) {
         // One column more than 4096 x 4096. Pixel Data still has four words, far too few for this
         // size, yet the size message is expected: the limit is applied before the data is
         // measured.
         s.putAndInsertUint16(DCM_Columns, 4097);
         s.putAndInsertUint16(DCM_Rows, 4096);
       },
       "DICOM frame exceeds the decoder’s size limit"},
      {"no Samples per Pixel", [](DcmDataset& s) { s.findAndDeleteElement(DCM_SamplesPerPixel); },
       "Only single-channel grayscale DICOM images are supported"},
      {"three samples", [](DcmDataset& s) { s.putAndInsertUint16(DCM_SamplesPerPixel, 3); },
       "Only single-channel grayscale DICOM images are supported"},
      {"no Bits Allocated", [](DcmDataset& s) { s.findAndDeleteElement(DCM_BitsAllocated); },
       "Missing Bits Allocated"},
      {"Bits Allocated above 65535", [](DcmDataset& s) { put_ul(s, DCM_BitsAllocated, 70000); },
       "number too large to fit in target type"},
      {"no Bits Stored", [](DcmDataset& s) { s.findAndDeleteElement(DCM_BitsStored); },
       "Missing Bits Stored"},
      {"no High Bit", [](DcmDataset& s) { s.findAndDeleteElement(DCM_HighBit); }, "Missing High Bit"},
      {"Bits Allocated 12", [](DcmDataset& s) { s.putAndInsertUint16(DCM_BitsAllocated, 12); },
       "Unsupported bit depth or inconsistent High Bit (allocated/stored/high: 12/16/15)"},
      {"no Photometric Interpretation",
       [](DcmDataset& s) { s.findAndDeleteElement(DCM_PhotometricInterpretation); },
       "Missing Photometric Interpretation"},
      {"RGB", [](DcmDataset& s) { s.putAndInsertString(DCM_PhotometricInterpretation, "RGB"); },
       "Unsupported grayscale photometric interpretation: RGB"},
      {"no Pixel Representation", [](DcmDataset& s) { s.findAndDeleteElement(DCM_PixelRepresentation); },
       "Invalid Pixel Representation"},
      {"Pixel Representation 2", [](DcmDataset& s) { s.putAndInsertUint16(DCM_PixelRepresentation, 2); },
       "Invalid Pixel Representation"},
      {"slope 0", [](DcmDataset& s) { s.putAndInsertString(DCM_RescaleSlope, "0"); },
       "Rescale Slope must be nonzero"},
      {"slope 0 beside a Modality LUT",
       [](DcmDataset& s) {
         // The table is well formed, two entries for a descriptor of two, so the slope is the one
         // thing to refuse. A Modality LUT does not excuse a zero slope.
         s.putAndInsertString(DCM_RescaleSlope, "0");
         add_lut(s, DCM_ModalityLUTSequence, {2, 0, 16}, {1, 2});
       },
       "Rescale Slope must be nonzero"},
      {"bad Modality LUT",
       [](DcmDataset& s) {
         // The descriptor has two values where three are needed; the number of bits per entry is
         // absent.
         add_lut(s, DCM_ModalityLUTSequence, {2, 0}, {1, 2});
       },
       "Invalid DICOM LUT Descriptor length"},
      {"bad VOI LUT",
       [](DcmDataset& s) {
         // The descriptor announces two entries and the data has one.
         add_lut(s, DCM_VOILUTSequence, {2, 0, 16}, {1});
       },
       "DICOM LUT Data length differs from the descriptor"},
      {"1-bit without Pixel Data",
       [](DcmDataset& s) {
         // 1/1/0 is an accepted depth, so decoding gets past the depth check and fails on the
         // deleted Pixel Data.
         s.putAndInsertUint16(DCM_BitsAllocated, 1);
         s.putAndInsertUint16(DCM_BitsStored, 1);
         s.putAndInsertUint16(DCM_HighBit, 0);
         s.findAndDeleteElement(DCM_PixelData);
       },
       "Tag not found: PixelData (7fe0,0010)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto frame = decode({1, 2, 3, 4}, 2, c.edit);
    // A frame that decodes holds no error to read, so the test ends here instead of going on to
    // the message.
    ASSERT_FALSE(frame);
    EXPECT_EQ(english(frame.error()), c.message);
  }
}

TEST_F(GrayFrameTest, MapsStoredSamplesToModalityValues) {
  // Marks samples expected to be invalid. With slope 3e38 the stored value 1 still fits a float,
  // while 2 gives 6e38, past the largest float of about 3.4e38, and must become not a number
  // instead of infinity.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* name;
    std::vector<Uint16> words;
    Edit edit;
    std::vector<float> pixels;
  };
  const Case cases[] = {
      {"signed 12 bits in 16, intercept -1024",
       {0x0FFF, 0x0800, 0x07FF, 0xF001},
       [](DcmDataset& s) {
         // Bits above the high bit are dropped before the sign is taken from bit 11. 0x0FFF is -1
         // and gives -1025, 0x0800 is -2048 and gives -3072, and 0xF001 loses its top four bits,
         // leaving 1 and thus -1023.
         s.putAndInsertUint16(DCM_BitsStored, 12);
         s.putAndInsertUint16(DCM_HighBit, 11);
         s.putAndInsertString(DCM_RescaleIntercept, "-1024");
         s.putAndInsertString(DCM_RescaleSlope, "1");
       },
       {-1025, -3072, 1023, -1023}},
      {"unsigned 12 bits in the top bits",
       {0xFFF0, 0x0010, 0x000F, 0x8000},
       [](DcmDataset& s) {
         // High Bit stays at 15 from gray_object, so the samples sit four bits up. 0xFFF0 becomes
         // 4095, 0x0010 becomes 1, and 0x000F becomes 0 because its bits lie below the sample.
         s.putAndInsertUint16(DCM_BitsStored, 12);
         s.putAndInsertUint16(DCM_PixelRepresentation, 0);
       },
       {4095, 1, 0, 2048}},
      {"slope and intercept",
       {0, 1, 2, 0xFFFF},
       [](DcmDataset& s) {
         // The frame is signed, so 0xFFFF is -1 and maps to -2.5 + 10 = 7.5.
         s.putAndInsertString(DCM_RescaleSlope, "2.5");
         s.putAndInsertString(DCM_RescaleIntercept, "10");
       },
       {10, 12.5f, 15, 7.5f}},
      {"values past the float range are invalid",
       {0, 1, 2, 3},
       [](DcmDataset& s) { s.putAndInsertString(DCM_RescaleSlope, "3e38"); },
       {0, 3e38f, nan, nan}},
      {"Modality LUT, clamped at both ends",
       {0xFFFE, 0xFFFF, 0, 5},
       [](DcmDataset& s) {
         // In a signed frame the first mapped value 0xFFFF means -1, so the three entries serve
         // -1, 0 and 1. The stored -2 is below the table and takes the first entry, 100; the
         // stored 5 is above it and takes the last, 300.
         add_lut(s, DCM_ModalityLUTSequence, {3, 0xFFFF, 16}, {100, 200, 300});
       },
       {100, 100, 200, 300}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto frame = decode(c.words, 2, c.edit);
    ASSERT_TRUE(frame) << english(frame.error());
    ASSERT_EQ(frame->pixels.size(), c.pixels.size());
    for (std::size_t i = 0; i < c.pixels.size(); ++i) {
      // Not a number compares unequal even to itself, so it needs its own test.
      if (std::isnan(c.pixels[i])) {
        EXPECT_TRUE(std::isnan(frame->pixels[i])) << i;
      } else {
        EXPECT_FLOAT_EQ(frame->pixels[i], c.pixels[i]) << i;
      }
    }
  }
}

// Frames of many blocks, converted in place, against the definition evaluated sample by sample.
TEST_F(GrayFrameTest, LargeFramesMatchTheDefinitionSampleBySample) {
  struct Case {
    const char* name;
    std::uint16_t stored, high;
    bool is_signed;
    const char* slope;
    const char* intercept;
    // Padding value and range limit, in stored units before the rescale, both ends included. Equal
    // numbers describe a single padding value.
    std::optional<std::pair<Sint16, Sint16>> padding;
  };
  const Case cases[] = {
      {"integer rescale", 16, 15, true, "1", "-1024", std::pair<Sint16, Sint16>{-1500, -1500}},
      {"negative integer slope", 12, 11, true, "-3", "7", std::nullopt},
      {"fractional slope", 12, 15, false, "0.37", "-20.5", std::pair<Sint16, Sint16>{0, 40}},
      {"largest float-exact slope", 16, 15, false, "256", "-16777216", std::nullopt},
      {"slope past the float range at the ends", 16, 15, true, "1e34", "0", std::nullopt},
  };
  constexpr std::uint16_t columns = 200;
  std::vector<Uint16> words(columns * 100);
  // A fixed seed gives the same 20000 words on each run, so a failure can be repeated. Unsigned
  // arithmetic wraps by definition, and the upper half of the state becomes the sample.
  std::uint32_t state = 12345;
  for (Uint16& w : words) {
    state = state * 1664525u + 1013904223u;
    w = static_cast<Uint16>(state >> 16);
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto frame = decode(words, columns, [&](DcmDataset& s) {
      s.putAndInsertUint16(DCM_BitsStored, c.stored);
      s.putAndInsertUint16(DCM_HighBit, c.high);
      s.putAndInsertUint16(DCM_PixelRepresentation, c.is_signed ? 1 : 0);
      s.putAndInsertString(DCM_RescaleSlope, c.slope);
      s.putAndInsertString(DCM_RescaleIntercept, c.intercept);
      if (c.padding) {
        // Written as SS for unsigned frames too. The range 0 to 40 used there has the same bits in
        // either representation.
        put_ss(s, DCM_PixelPaddingValue, c.padding->first);
        put_ss(s, DCM_PixelPaddingRangeLimit, c.padding->second);
      }
    });
    ASSERT_TRUE(frame) << english(frame.error());
    ASSERT_EQ(frame->pixels.size(), words.size());
    // The expected values come from the same strings that went into the data set, computed in
    // double. For slope 256 and intercept -16777216 the results run from -16777216 to 65535 * 256
    // - 16777216 = -256, integers that a float holds exactly.
    const double slope = std::stod(c.slope);
    const double intercept = std::stod(c.intercept);
    // Starting from the infinities lets the first sample that counts set both ends.
    float low = std::numeric_limits<float>::infinity();
    float high = -low;
    // Counting gives one failure per case instead of up to 20000 lines.
    std::size_t mismatches = 0;
    for (std::size_t i = 0; i < words.size(); ++i) {
      // Shifts the lowest stored bit down to bit 0 and masks the rest: 12 bits with high bit 15
      // shift by 4 and keep 0xFFF.
      const std::int64_t bits = (words[i] >> (c.high + 1 - c.stored)) & ((1 << c.stored) - 1);
      // Two's complement by hand: if the top stored bit is set, subtract 2 to the power of the
      // stored bits. For 12 bits, 0xFFF becomes 4095 - 4096 = -1.
      const std::int64_t v =
          c.is_signed && (bits >> (c.stored - 1)) != 0 ? bits - (std::int64_t{1} << c.stored) : bits;
      const double d = static_cast<double>(v) * slope + intercept;
      // Padding is tested on the stored value, before slope and intercept, with both bounds
      // included.
      const bool padded = c.padding && v >= c.padding->first && v <= c.padding->second;
      // Such samples must be not a number, and they skip the update of `low` and `high` below, as
      // the frame's range must not count them.
      if (padded || std::abs(d) > std::numeric_limits<float>::max()) {
        mismatches += std::isnan(frame->pixels[i]) ? 0 : 1;
        continue;
      }
      // Rounded to float once, after the whole rescale, and compared for exact equality. Code that
      // rounded in between could differ in the last bit.
      const auto expected = static_cast<float>(d);
      mismatches += frame->pixels[i] == expected ? 0 : 1;
      low = std::min(low, expected);
      high = std::max(high, expected);
    }
    EXPECT_EQ(mismatches, 0u);
    EXPECT_EQ(frame->min, low);
    EXPECT_EQ(frame->max, high);
  }
}

TEST_F(GrayFrameTest, PaddingBecomesNotANumberAndStaysOutOfTheRange) {
  // The cast wraps to the 16-bit pattern 63536, which a signed frame reads back as -2000.
  const Uint16 minus_2000 = static_cast<Uint16>(-2000);
  struct Case {
    const char* name;
    std::vector<Uint16> words;
    Edit edit;
    std::size_t padded;
    // With no window in the data set the default is the automatic one: the middle of the range and
    // its extent. For -1999 to 20 that is -989.5 and 2019. A frame of one value gets width 1
    // instead of 0, and a frame of nothing but padding falls back to the range 0 to 1.
    float min, max, auto_center, auto_width;
  };
  const Case cases[] = {
      {"one padding value",
       {minus_2000, static_cast<Uint16>(-1999), 10, 20},
       [](DcmDataset& s) { put_ss(s, DCM_PixelPaddingValue, -2000); },
       1,
       -1999,
       20,
       -989.5f,
       2019},
      {"a padding range",
       {minus_2000, static_cast<Uint16>(-1000), static_cast<Uint16>(-999), 20},
       [](DcmDataset& s) {
         // Both ends belong to the padding: -2000 and -1000 drop out, and -999 is the smallest
         // value left.
         put_ss(s, DCM_PixelPaddingValue, -2000);
         put_ss(s, DCM_PixelPaddingRangeLimit, -1000);
       },
       2,
       -999,
       20,
       -489.5f,
       1019},
      {"a limit alone is ignored",
       {minus_2000, 20, 20, 20},
       [](DcmDataset& s) { put_ss(s, DCM_PixelPaddingRangeLimit, -1000); },
       0,
       -2000,
       20,
       -990,
       2020},
      {"all padding",
       {7, 7, 7, 7},
       [](DcmDataset& s) { put_ss(s, DCM_PixelPaddingValue, 7); },
       4,
       0,
       1,
       0.5f,
       1},
      {"a single value", {7, 7, 7, 7}, {}, 0, 7, 7, 7, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto frame = decode(c.words, 2, c.edit);
    ASSERT_TRUE(frame) << english(frame.error());
    // The count is exact, so it also catches padding that takes out too many samples, such as
    // -1999 beside the padding value -2000.
    EXPECT_EQ(
        std::count_if(frame->pixels.begin(), frame->pixels.end(), [](float v) { return std::isnan(v); }),
        static_cast<std::ptrdiff_t>(c.padded));
    EXPECT_EQ(frame->min, c.min);
    EXPECT_EQ(frame->max, c.max);
    EXPECT_EQ(frame->default_function, VoiFunction::LinearExact);
    EXPECT_EQ(frame->default_center, c.auto_center);
    EXPECT_EQ(frame->default_width, c.auto_width);
  }
}

TEST_F(GrayFrameTest, AutomaticWidthStaysFiniteOverTheWholeFloatRange) {
  const auto frame = decode({0, 0xFFFF}, 2, [](DcmDataset& s) {
    // Unsigned, so that 0xFFFF is 65535 and not -1. It maps to 65535 * 9.1e33 - 3e38, about
    // 2.96e38. The product alone, about 5.96e38, would overflow a float, so the intercept has to
    // be added before narrowing.
    s.putAndInsertUint16(DCM_PixelRepresentation, 0);
    s.putAndInsertString(DCM_RescaleSlope, "9.1e33");
    s.putAndInsertString(DCM_RescaleIntercept, "-3e38");
  });
  ASSERT_TRUE(frame) << english(frame.error());
  EXPECT_LT(frame->min, -2.9e38f);
  EXPECT_GT(frame->max, 2.9e38f);
  // The extent of about 5.96e38 does not fit a float, so the width stops at the largest one
  // instead of becoming infinite. The center, near -1.8e36, must be finite as well.
  EXPECT_EQ(frame->default_width, std::numeric_limits<float>::max());
  EXPECT_TRUE(std::isfinite(frame->default_center));
}

TEST_F(GrayFrameTest, BuildsTheWindowList) {
  struct Case {
    const char* name;
    Edit edit;
    // Labels in list order. Windows from the data set come first, then the automatic one, then the
    // VOI LUT.
    std::vector<std::string> labels;
    // The window shown by default, which need not be first in the list: with a VOI LUT and no
    // windows it is the LUT, listed last.
    VoiFunction function;
    float center, width;
  };
  const Case cases[] = {
      {"explained windows",
       [](DcmDataset& s) {
         // The explanations take the place of the numbered labels, and the first pair, 40 and 400,
         // is the default.
         s.putAndInsertString(DCM_WindowCenter, "40\\400");
         s.putAndInsertString(DCM_WindowWidth, "400\\1500");
         s.putAndInsertString(DCM_WindowCenterWidthExplanation, "SOFT\\LUNG");
       },
       {"SOFT", "LUNG", "Auto window"},
       VoiFunction::Linear,
       40,
       400},
      {"unexplained windows, the shorter list decides",
       [](DcmDataset& s) {
         // Three centers and two widths make two windows; the center 9 has no partner and is left
         // out.
         s.putAndInsertString(DCM_WindowCenter, "40\\400\\9");
         s.putAndInsertString(DCM_WindowWidth, "400\\1500");
       },
       {"Window preset 1", "Window preset 2", "Auto window"},
       VoiFunction::Linear,
       40,
       400},
      {"a dropped window keeps the next one's number",
       [](DcmDataset& s) {
         // A LINEAR window needs a width of at least 1, so 0.5 is dropped. Numbers come from the
         // position in the data set, so the remaining window is still preset 2, and it becomes the
         // default.
         s.putAndInsertString(DCM_WindowCenter, "40\\400");
         s.putAndInsertString(DCM_WindowWidth, "0.5\\1500");
       },
       {"Window preset 2", "Auto window"},
       VoiFunction::Linear,
       400,
       1500},
      {"SIGMOID keeps a narrow window",
       [](DcmDataset& s) {
         // The same width of 0.5 that LINEAR drops is valid for SIGMOID, so the window stays.
         s.putAndInsertString(DCM_WindowCenter, "40");
         s.putAndInsertString(DCM_WindowWidth, "0.5");
         s.putAndInsertString(DCM_VOILUTFunction, "SIGMOID");
       },
       {"Window preset 1", "Auto window"},
       VoiFunction::Sigmoid,
       40,
       0.5f},
      {"LINEAR_EXACT",
       [](DcmDataset& s) {
         s.putAndInsertString(DCM_WindowCenter, "1");
         s.putAndInsertString(DCM_WindowWidth, "3");
         s.putAndInsertString(DCM_VOILUTFunction, "LINEAR_EXACT");
       },
       {"Window preset 1", "Auto window"},
       VoiFunction::LinearExact,
       1,
       3},
      {"a VOI LUT without windows",
       [](DcmDataset& s) {
         // A LUT has no center or width of its own here. The expected 2.5 and 3 are the middle and
         // extent of the pixel values 1 to 4.
         add_lut(s, DCM_VOILUTSequence, {2, 0, 16}, {0, 9});
       },
       {"Auto window", "DICOM VOI LUT"},
       VoiFunction::Lut,
       2.5f,
       3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto frame = decode({1, 2, 3, 4}, 2, c.edit);
    ASSERT_TRUE(frame) << english(frame.error());
    EXPECT_EQ(english_labels(*frame), c.labels);
    EXPECT_EQ(frame->default_function, c.function);
    EXPECT_EQ(frame->default_center, c.center);
    EXPECT_EQ(frame->default_width, c.width);
  }
}

TEST_F(GrayFrameTest, ReadsTheVoiLutWithTheFramesSign) {
  const auto frame = decode({1, 2, 3, 4}, 2, [](DcmDataset& s) {
    s.putAndInsertUint16(DCM_PixelRepresentation, 0);
    // The stored samples are unsigned, but the intercept takes the modality values below zero, to
    // -9 up to -6. The table is indexed by modality values, so its first mapped value has to be
    // read as signed.
    s.putAndInsertString(DCM_RescaleIntercept, "-10");
    // 0xFFF6 is 65526 unsigned and -10 signed. Twelve bits per entry give the maximum 2^12 - 1 =
    // 4095.
    add_lut(s, DCM_VOILUTSequence, {2, 0xFFF6, 12}, {0, 4095});
  });
  ASSERT_TRUE(frame) << english(frame.error());
  ASSERT_TRUE(frame->voi_lut);
  EXPECT_EQ(frame->voi_lut->first_mapped, -10);
  EXPECT_EQ(frame->voi_lut->max_value, 4095);
}

TEST_F(GrayFrameTest, InfersHounsfieldUnitsForOriginalCtImages) {
  // The data set from which HU is inferred although no Rescale Type is present. The variations
  // below each change one attribute of it, or the modality.
  const Edit ct = [](DcmDataset& s) {
    s.putAndInsertString(DCM_SOPClassUID, UID_CTImageStorage);
    s.putAndInsertString(DCM_ImageType, "ORIGINAL\\PRIMARY\\AXIAL");
    s.putAndInsertString(DCM_RescaleSlope, "1");
    s.putAndInsertString(DCM_RescaleIntercept, "-1024");
  };
  // Applies `ct` first, so `more` can override or delete what it set. The returned function
  // outlives this call's parameter, which is why both are captured by copy.
  const auto with = [&](Edit more) {
    return [ct, more](DcmDataset& s) {
      ct(s);
      more(s);
    };
  };
  struct Case {
    const char* name;
    Edit edit;
    std::string modality;
    // Empty when no unit may be assumed. A stated type of US also ends up empty.
    std::optional<std::string> rescale_type;
  };
  const Case cases[] = {
      {"CT image", ct, "CT", "HU"},
      {"not CT modality", ct, "MR", std::nullopt},
      {"Rescale Type US", with([](DcmDataset& s) { s.putAndInsertString(DCM_RescaleType, "US"); }), "CT",
       std::nullopt},
      {"localizer",
       with([](DcmDataset& s) { s.putAndInsertString(DCM_ImageType, "ORIGINAL\\PRIMARY\\LOCALIZER"); }), "CT",
       std::nullopt},
      {"derived", with([](DcmDataset& s) { s.putAndInsertString(DCM_ImageType, "DERIVED\\PRIMARY\\AXIAL"); }),
       "CT", std::nullopt},
      {"multi-energy", with([](DcmDataset& s) { s.putAndInsertString(DCM_MultienergyCTAcquisition, "YES"); }),
       "CT", std::nullopt},
      {"multi-energy NO",
       with([](DcmDataset& s) { s.putAndInsertString(DCM_MultienergyCTAcquisition, "NO"); }), "CT", "HU"},
      {"no intercept", with([](DcmDataset& s) { s.findAndDeleteElement(DCM_RescaleIntercept); }), "CT",
       std::nullopt},
      {"enhanced CT",
       with([](DcmDataset& s) { s.putAndInsertString(DCM_SOPClassUID, UID_EnhancedCTImageStorage); }), "CT",
       std::nullopt},
      {"enhanced CT stating HU", with([](DcmDataset& s) {
         // For an enhanced CT object HU is not inferred, as the case before shows, but a stated HU
         // is accepted.
         s.putAndInsertString(DCM_SOPClassUID, UID_EnhancedCTImageStorage);
         s.putAndInsertString(DCM_RescaleType, "HU");
       }),
       "CT", "HU"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto frame = decode({1, 2, 3, 4}, 2, c.edit, 0, c.modality);
    ASSERT_TRUE(frame) << english(frame.error());
    EXPECT_EQ(frame->rescale_type, c.rescale_type);
    // The tissue presets need both the CT modality and HU. An empty optional compares unequal to
    // the string.
    const bool presets = c.modality == "CT" && c.rescale_type == "HU";
    const auto labels = english_labels(*frame);
    // The automatic window is there in both cases; four presets follow it when the values are in
    // HU.
    EXPECT_EQ(labels.size(), presets ? 5u : 1u);
    if (presets) {
      EXPECT_EQ(labels, (std::vector<std::string>{"Auto window", "Soft tissue", "Lung", "Bone", "Brain"}));
      // Index 2 is Lung in the list just compared. The failed comparison above would not stop the
      // test.
      EXPECT_EQ(frame->windows[2].center, -600);
      EXPECT_EQ(frame->windows[2].width, 1500);
    }
  }
}

TEST_F(GrayFrameTest, InvertsByPhotometricInterpretationAndPresentationShape) {
  struct Case {
    const char* photometric;
    const char* shape;
    bool invert;
  };
  // A known shape decides over the photometric interpretation: INVERSE inverts, IDENTITY and LIN
  // OD do not. With no shape, or an unknown one such as ODD, MONOCHROME1 inverts and MONOCHROME2
  // does not.
  const Case cases[] = {{"MONOCHROME1", nullptr, true},   {"MONOCHROME1", "IDENTITY", false},
                        {"MONOCHROME2", "INVERSE", true}, {"MONOCHROME2", nullptr, false},
                        {"MONOCHROME1", "LIN OD", false}, {"MONOCHROME1", "ODD", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.photometric << " " << (c.shape ? c.shape : "-"));
    const auto frame = decode({1, 2, 3, 4}, 2, [&](DcmDataset& s) {
      s.putAndInsertString(DCM_PhotometricInterpretation, c.photometric);
      // A null shape leaves the attribute absent, which is a different case from an empty or
      // unknown value.
      if (c.shape != nullptr) {
        s.putAndInsertString(DCM_PresentationLUTShape, c.shape);
      }
    });
    ASSERT_TRUE(frame) << english(frame.error());
    EXPECT_EQ(frame->invert, c.invert);
  }
}

TEST_F(GrayFrameTest, OneBitFramesStartAtTheirBitOffset) {
  // 3 x 1 frames: frame k is bits 3k to 3k + 2 of the bytes 0b10110101, 0b00000001.
  const auto one_bit = [](std::vector<Uint8> bytes, const char* frames) {
    // The bytes are captured by copy because the returned function outlives the parameter. The
    // frame count is kept as a pointer, so it has to be a string literal or something else that
    // lives as long.
    return [bytes, frames](DcmDataset& s) {
      s.putAndInsertUint16(DCM_BitsAllocated, 1);
      s.putAndInsertUint16(DCM_BitsStored, 1);
      s.putAndInsertUint16(DCM_HighBit, 0);
      s.putAndInsertUint16(DCM_PixelRepresentation, 0);
      s.putAndInsertString(DCM_NumberOfFrames, frames);
      s.putAndInsertUint16(DCM_Rows, 1);
      // Replaces the 16-bit words from gray_object. Their number matters only for Rows, which is
      // set to 1 above.
      s.putAndInsertUint8Array(DCM_PixelData, bytes.data(), static_cast<unsigned long>(bytes.size()));
    };
  };
  // Bits count from the least significant one. The first byte reads 1, 0, 1, 0, 1, 1, 0, 1, so
  // frame 1 starts inside it at bit 3, and frame 2 takes bits 6 and 7 and then bit 0 of the second
  // byte.
  const std::vector<FrameValues> expected = {{1, 0, 1}, {0, 1, 1}, {0, 1, 1}};
  for (std::uint32_t frame = 0; frame < 3; ++frame) {
    SCOPED_TRACE(frame);
    const auto decoded = decode({0, 0, 0}, 3, one_bit({0b10110101, 0b00000001}, "3"), frame);
    ASSERT_TRUE(decoded) << english(decoded.error());
    EXPECT_EQ(decoded->pixels, expected[frame]);
  }
  // Frame 5 ends at bit 18, past the two bytes.
  const auto short_data = decode({0, 0, 0}, 3, one_bit({0b10110101, 0b00000001}, "6"), 5);
  // The frame starts at bit 15, still inside the data, so checking the start alone would let it
  // through.
  ASSERT_FALSE(short_data);
  EXPECT_EQ(english(short_data.error()), "Incomplete DICOM pixel data");
}

TEST_F(GrayFrameTest, ReadsEachFramesFunctionalGroups) {
  const Edit groups = [](DcmDataset& s) {
    s.putAndInsertString(DCM_NumberOfFrames, "2");
    // One row turns the four words into two frames of two samples instead of a single two-by-two
    // frame.
    s.putAndInsertUint16(DCM_Rows, 1);
    DcmItem& shared = add_item(s, DCM_SharedFunctionalGroupsSequence);
    // The window is in the shared item, so both frames must report center 5 and width 10.
    DcmItem& voi = add_item(shared, DCM_FrameVOILUTSequence);
    voi.putAndInsertString(DCM_WindowCenter, "5");
    voi.putAndInsertString(DCM_WindowWidth, "10");
    DcmItem* first = nullptr;
    DcmItem* second = nullptr;
    // Item k of this sequence belongs to frame k. The first item stays empty, so frame 0 finds no
    // rescale and keeps its stored values.
    s.findOrCreateSequenceItem(DCM_PerFrameFunctionalGroupsSequence, first, 0);
    s.findOrCreateSequenceItem(DCM_PerFrameFunctionalGroupsSequence, second, 1);
    DcmItem& transform = add_item(*second, DCM_PixelValueTransformationSequence);
    transform.putAndInsertString(DCM_RescaleSlope, "2");
    transform.putAndInsertString(DCM_RescaleIntercept, "100");
  };
  // Frame 0 holds the words 1 and 2 unchanged. Frame 1 holds 3 and 4, which become 3 * 2 + 100 =
  // 106 and 108.
  const std::vector<FrameValues> expected = {{1, 2}, {106, 108}};
  for (std::uint32_t frame = 0; frame < 2; ++frame) {
    SCOPED_TRACE(frame);
    const auto decoded = decode({1, 2, 3, 4}, 2, groups, frame);
    ASSERT_TRUE(decoded) << english(decoded.error());
    EXPECT_EQ(decoded->pixels, expected[frame]);
    EXPECT_EQ(decoded->default_center, 5);
    EXPECT_EQ(decoded->default_width, 10);
  }
}

}  // namespace
}  // namespace corvane::dicom
