// Element readers: VR dispatch of numbers and texts, sequences and functional groups, and the UTF-8
// conversion of texts in every character set of the test files.
#include "dicom/elements.h"

#include <gtest/gtest.h>

#include <dcmtk/dcmdata/dcdatset.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>

#include "dicom/open.h"
#include "dicom/toolkit.h"
#include "paths.h"
#include "support/testdata.h"

namespace corvane::dicom {
namespace {

// Writes elements into a data set through the toolkit and reads them back through the element
// readers, with test files for the character sets. Each test gets its own empty data set, while
// the toolkit is initialised once before the first of them. Most value tests use private tags in
// group 0009, so that they can choose the VR and thereby the path a reader takes. Absent or
// unusable values are expected as nullopt, null or an empty list, whereas undecodable text comes
// back with replacement characters.
class DicomElementsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { initialize_dicom_toolkit(); }
  DcmDataset set;
};

DcmItem& add_item(DcmItem& parent, const DcmTagKey& sequence) {
  DcmItem* item = nullptr;
  // Item number -2 tells the toolkit to append a new item, creating the sequence if needed, so two
  // calls give two items. The parent owns the item, and the returned reference lives no longer
  // than it.
  EXPECT_TRUE(parent.findOrCreateSequenceItem(sequence, item, -2).good());
  return *item;
}

// Private tags whose VR the test chooses.
DcmTag tag_with_vr(std::uint16_t element, DcmEVR vr) {
  return DcmTag(0x0009, element, DcmVR(vr));
}

TEST_F(DicomElementsTest, ReadsTrimmedText) {
  set.putAndInsertString(tag_with_vr(0x1001, EVR_LO), " A B ");
  set.putAndInsertString(tag_with_vr(0x1002, EVR_LO), "a\\b ");
  set.putAndInsertString(tag_with_vr(0x1003, EVR_LO), "   ");
  set.putAndInsertString(tag_with_vr(0x1004, EVR_LT), "\tx\t");
  set.putAndInsertString(tag_with_vr(0x1005, EVR_FD), "30\\2.3");
  set.putAndInsertString(tag_with_vr(0x1006, EVR_US), "512");
  set.putAndInsertString(tag_with_vr(0x1007, EVR_UI), std::string("1.2\0", 4).c_str());
  add_item(set, DCM_ReferencedImageSequence);
  // Outer spaces go but tabs stay. A value of spaces alone reads as absent, like 0x1099, which was
  // not inserted. Binary numbers come back as short text: 2.3 must not turn into
  // 2.2999999999999998.
  const std::pair<std::uint16_t, std::optional<std::string>> cases[] = {
      {0x1001, "A B"},     {0x1002, "a\\b"}, {0x1003, std::nullopt}, {0x1004, "\tx\t"},
      {0x1005, "30\\2.3"}, {0x1006, "512"},  {0x1007, "1.2"},        {0x1099, std::nullopt},
  };
  for (const auto& [element, expected] : cases) {
    EXPECT_EQ(read_trimmed_string(set, DcmTagKey(0x0009, element)), expected) << std::hex << element;
  }
  // A sequence has items but no text, so it reads as absent.
  EXPECT_EQ(read_trimmed_string(set, DCM_ReferencedImageSequence), std::nullopt);
}

TEST_F(DicomElementsTest, ReadsIntegersByVr) {
  struct Case {
    DcmEVR vr;
    const char* value;
    // Spaces and a plus sign are accepted, a fraction is not. 4294967295 exceeds the int32 maximum
    // of 2147483647 and must give nothing, not wrap to -1. FD is refused even for a whole number,
    // and a list gives its first value.
    std::optional<std::int32_t> expected;
  };
  const Case cases[] = {
      {EVR_IS, " 12 ", 12},
      {EVR_IS, "+5", 5},
      {EVR_IS, "1.5", std::nullopt},
      {EVR_IS, "abc", std::nullopt},
      {EVR_DS, "7", 7},
      {EVR_US, "65535", 65535},
      {EVR_UL, "4294967295", std::nullopt},
      {EVR_UL, "1\\2", 1},
      {EVR_SL, "-3", -3},
      {EVR_SS, "-2", -2},
      {EVR_FD, "4", std::nullopt},
      {EVR_IS, "", std::nullopt},
  };
  std::uint16_t element = 0x1000;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(DcmVR(c.vr).getVRName()) + " " + c.value);
    // The increment comes first, so the rows take elements 0x1001, 0x1002 and so on in table
    // order.
    const DcmTag tag = tag_with_vr(++element, c.vr);
    ASSERT_TRUE(set.putAndInsertString(tag, c.value).good());
    EXPECT_EQ(read_int_element(set, tag), c.expected);
  }
  // Element 0x1008 belongs to the eighth row, UL with two values. Inserting a row above it shifts
  // this number.
  EXPECT_EQ(read_int_values(set, DcmTagKey(0x0009, 0x1008)), (std::vector<std::int32_t>{1, 2}));
}

TEST_F(DicomElementsTest, ReadsPixelValuesAsSignedWhenPixelsAre) {
  // Stored unsigned as 63536. Read as signed, the same 16 bits are 63536 - 65536 = -2000.
  set.putAndInsertUint16(DCM_PixelPaddingValue, 0xF830);
  // Here the element's own VR is signed, so it stays -1000 even when the pixels are unsigned.
  set.putAndInsertString(DcmTag(DCM_PixelPaddingRangeLimit, DcmVR(EVR_SS)), "-1000");
  EXPECT_EQ(read_pixel_value_element(set, DCM_PixelPaddingValue, true), -2000);
  EXPECT_EQ(read_pixel_value_element(set, DCM_PixelPaddingValue, false), 63536);
  EXPECT_EQ(read_pixel_value_element(set, DCM_PixelPaddingRangeLimit, true), -1000);
  EXPECT_EQ(read_pixel_value_element(set, DCM_PixelPaddingRangeLimit, false), -1000);
}

TEST_F(DicomElementsTest, ReadsFiniteRealsOfExactCount) {
  set.putAndInsertString(tag_with_vr(0x1001, EVR_DS), "1\\2");
  set.putAndInsertString(tag_with_vr(0x1002, EVR_DS), "1\\2\\-3.5");
  set.putAndInsertString(tag_with_vr(0x1003, EVR_FL), "0.5");
  // 0.5 is exact in binary, so widening the float to double leaves it equal to the expected value.
  set.putAndInsertString(tag_with_vr(0x1004, EVR_DS), "1\\x");
  set.putAndInsertFloat64(tag_with_vr(0x1005, EVR_FD), std::numeric_limits<double>::infinity());
  set.putAndInsertString(tag_with_vr(0x1006, EVR_IS), "4");
  const auto key = [](std::uint16_t e) { return DcmTagKey(0x0009, e); };
  EXPECT_EQ(read_f64_pair(set, key(0x1001)), (std::array<double, 2>{1, 2}));
  // Two values are one too many for a single, and the reader does not fall back to the first as
  // read_int_element does.
  EXPECT_EQ(read_f64_single(set, key(0x1001)), std::nullopt);
  EXPECT_EQ(read_f64_triple(set, key(0x1002)), (std::array<double, 3>{1, 2, -3.5}));
  EXPECT_EQ(read_f64_single(set, key(0x1003)), 0.5);
  // One unreadable value spoils the whole pair.
  EXPECT_EQ(read_f64_pair(set, key(0x1004)), std::nullopt);
  EXPECT_EQ(read_f64_single(set, key(0x1005)), std::nullopt);
  EXPECT_EQ(read_f64_single(set, key(0x1006)), 4.0);
  EXPECT_EQ(read_f64_values(set, key(0x1099)), std::nullopt);
}

TEST_F(DicomElementsTest, FindsSequenceItemsAndFunctionalGroups) {
  EXPECT_EQ(first_sequence_item(set, DCM_ReferencedImageSequence), nullptr);
  set.putAndInsertString(DCM_Modality, "CT");
  // Modality is present but is not a sequence, so it yields no items.
  EXPECT_TRUE(sequence_items(set, DCM_Modality).empty());
  DcmItem& one = add_item(set, DCM_ReferencedImageSequence);
  DcmItem& two = add_item(set, DCM_ReferencedImageSequence);
  // Compares addresses: the readers hand out the data set's own items, not copies.
  EXPECT_EQ(first_sequence_item(set, DCM_ReferencedImageSequence), &one);
  EXPECT_EQ(sequence_items(set, DCM_ReferencedImageSequence), (std::vector<DcmItem*>{&one, &two}));

  // Pixel Spacing goes into the shared group and the data set, Slice Thickness into the frame's
  // group and the data set, with different values. The lookups below return the item that holds
  // the element, which shows which level was used.
  DcmItem& shared = add_item(set, DCM_SharedFunctionalGroupsSequence);
  DcmItem& frame = add_item(set, DCM_PerFrameFunctionalGroupsSequence);
  DcmItem& shared_measures = add_item(shared, DCM_PixelMeasuresSequence);
  shared_measures.putAndInsertString(DCM_PixelSpacing, "1\\1");
  DcmItem& frame_measures = add_item(frame, DCM_PixelMeasuresSequence);
  frame_measures.putAndInsertString(DCM_SliceThickness, "2");
  set.putAndInsertString(DCM_SliceThickness, "3");
  set.putAndInsertString(DCM_PixelSpacing, "9\\9");

  // The frame has a Pixel Measures item but no spacing in it, so the search must go on to the
  // shared group and not stop at the first matching sequence.
  EXPECT_EQ(find_functional_group_element(set, &shared, &frame, DCM_PixelMeasuresSequence, DCM_PixelSpacing),
            &shared_measures);
  EXPECT_EQ(
      find_functional_group_element(set, &shared, &frame, DCM_PixelMeasuresSequence, DCM_SliceThickness),
      &frame_measures);
  EXPECT_EQ(find_functional_group_element(set, nullptr, nullptr, DCM_PixelMeasuresSequence, DCM_PixelSpacing),
            &set);
  // Neither group has a Plane Position Sequence, so the data set answers, although Pixel Spacing
  // exists under another sequence of the shared group.
  EXPECT_EQ(find_functional_group_element(set, &shared, &frame, DCM_PlanePositionSequence, DCM_PixelSpacing),
            &set);
  EXPECT_EQ(find_functional_group_element(set, &shared, &frame, DCM_PixelMeasuresSequence, DCM_Rows),
            nullptr);

  DcmItem* pointers[] = {&add_item(set, DCM_DimensionIndexSequence),
                         &add_item(set, DCM_DimensionIndexSequence)};
  // Only the first item gets a pointer. The second must still fill its place with nullopt, so that
  // positions in the result match the items.
  pointers[0]->putAndInsertTagKey(DCM_DimensionIndexPointer, DCM_StackID);
  EXPECT_EQ(read_dimension_pointers(pointers),
            (std::vector<std::optional<DcmTagKey>>{DCM_StackID, std::nullopt}));
}

// The Patient's Name of each character set file, as UTF-8.
TEST_F(DicomElementsTest, ConvertsEveryCharacterSetToUtf8) {
  // The separators ^ and = must come through unchanged, including the = before an empty last group
  // in chrX1.dcm and chrX2.dcm.
  const std::pair<const char*, const char*> cases[] = {
      {"chrArab.dcm", "قباني^لنزار"},
      {"chrFren.dcm", "Buc^Jérôme"},
      {"chrFrenMulti.dcm", "Buc^Jérôme"},
      {"chrGerm.dcm", "Äneas^Rüdiger"},
      {"chrGreek.dcm", "Διονυσιος"},
      {"chrH31.dcm", "Yamada^Tarou=山田^太郎=やまだ^たろう"},
      {"chrH32.dcm", "ﾔﾏﾀﾞ^ﾀﾛｳ=山田^太郎=やまだ^たろう"},
      {"chrHbrw.dcm", "שרון^דבורה"},
      {"chrI2.dcm", "Hong^Gildong=洪^吉洞=홍^길동"},
      {"chrJapMulti.dcm", "やまだ^たろう"},
      {"chrJapMultiExplicitIR6.dcm", "やまだ^たろう"},
      {"chrKoreanMulti.dcm", "김희중"},
      {"chrRuss.dcm", "Люкceмбypг"},
      {"chrX1.dcm", "Wang^XiaoDong=王^小東="},
      {"chrX2.dcm", "Wang^XiaoDong=王^小东="},
  };
  for (const auto& [file, name] : cases) {
    SCOPED_TRACE(file);
    auto opened = open_dicom_with_recovery(
        corvane::testing::testdata(std::string("dicom/pydicom/charset_files/") + file), true);
    ASSERT_TRUE(opened) << opened.error().long_form();
    EXPECT_EQ(read_trimmed_string(*(*opened)->getDataset(), DCM_PatientName), name);
  }
  // An item with its own character set, and one that inherits the data set's.
  for (const char* file : {"chrSQEncoding.dcm", "chrSQEncoding1.dcm"}) {
    SCOPED_TRACE(file);
    auto opened = open_dicom_with_recovery(
        corvane::testing::testdata(std::string("dicom/pydicom/charset_files/") + file), true);
    ASSERT_TRUE(opened);
    // The text is read through the item alone, so for the file that inherits its character set the
    // reader must look it up in the enclosing data set.
    DcmItem* item = first_sequence_item(*(*opened)->getDataset(), DCM_RequestedProcedureCodeSequence);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(read_trimmed_string(*item, DCM_PatientName), "ﾔﾏﾀﾞ^ﾀﾛｳ=山田^太郎=やまだ^たろう");
  }
}

TEST_F(DicomElementsTest, ReplacesWhatDoesNotConvert) {
  struct Case {
    const char* name;
    const char* charset;  // null: absent
    std::string bytes;
    std::string expected;
  };
  // Only the faulty part is replaced. C3 expects a continuation byte, so it is lost while the
  // bracket after it stays. In the GB18030 row the values around FF survive. In the last row the
  // escape sequence and the two bytes after it become one replacement character, and normal
  // reading resumes at the ^.
  const Case cases[] = {
      {"Latin-1 without a character set", nullptr, "Buc^J\xE9r\xF4me", "Buc^J\uFFFDr\uFFFDme"},
      {"invalid UTF-8", "ISO_IR 192", "ok\xC3(", "ok\uFFFD("},
      {"one bad value of several", "GB18030", "\xCD\xF5\\\xFF\\ab", "王\\\uFFFD\\ab"},
      {"unknown designation", "\\ISO 2022 IR 58", "a\x1B$A\x30\x21^b", "a\uFFFD^b"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new data set for each row, so that no character set from an earlier row reaches one that
    // has none.
    DcmDataset data;
    if (c.charset != nullptr) {
      data.putAndInsertString(DCM_SpecificCharacterSet, c.charset);
    }
    data.putAndInsertOFStringArray(DCM_PatientName, OFString(c.bytes.data(), c.bytes.size()));
    const auto text = read_trimmed_string(data, DCM_PatientName);
    ASSERT_TRUE(text);
    EXPECT_TRUE(is_valid_utf8(*text));
    EXPECT_EQ(*text, c.expected);
  }
}

}  // namespace
}  // namespace corvane::dicom
