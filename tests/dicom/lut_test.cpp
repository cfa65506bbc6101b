// Lookup-table items: descriptor values and their failures, the three forms of LUT Data, and 8-bit tables
// packed two entries a word in an implicit VR file.
#include "dicom/lut.h"

#include <gtest/gtest.h>

#include <functional>
#include <numeric>

#include <dcmtk/dcmdata/dcdatset.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcitem.h>
#include <dcmtk/dcmdata/dcsequen.h>
#include <dcmtk/dcmdata/dcvrobow.h>
#include <dcmtk/dcmdata/dcvrss.h>
#include <dcmtk/dcmdata/dcvrus.h>

#include "dicom/dicom_bytes.h"
#include "dicom/elements.h"
#include "dicom/open.h"
#include "dicom/pixels_fixtures.h"
#include "dicom/toolkit.h"

namespace corvane::dicom {
namespace {

// The builders below each allocate one element, fill it from the vector and hand it to the item,
// which then owns and later deletes it. The toolkit copies the array, so the vector may go out of
// scope on return. This one writes the descriptor as US: entry count, first mapped value and bits
// per entry, in that order. The vector may be of the wrong length on purpose, as a refusal case
// needs.
void descriptor_us(DcmItem& item, std::vector<Uint16> values) {
  auto* element = new DcmUnsignedShort(DcmTag(DCM_LUTDescriptor, EVR_US));
  element->putUint16Array(values.data(), static_cast<unsigned long>(values.size()));
  item.insert(element, OFTrue);
}

// The SS form lets a case give a negative first mapped value: -1024 is stored as 0xFC00, the same
// 16 bits that an unsigned reading takes as 64512.
void descriptor_ss(DcmItem& item, std::vector<Sint16> values) {
  auto* element = new DcmSignedShort(DcmTag(DCM_LUTDescriptor, EVR_SS));
  element->putSint16Array(values.data(), static_cast<unsigned long>(values.size()));
  item.insert(element, OFTrue);
}

// The byte count is free of the descriptor's entry count, so one builder serves tables of one byte
// an entry and of two.
void data_ob(DcmItem& item, const std::vector<Uint8>& bytes) {
  auto* element = new DcmOtherByteOtherWord(DcmTag(DCM_LUTData, EVR_OB));
  element->putUint8Array(bytes.data(), static_cast<unsigned long>(bytes.size()));
  item.insert(element, OFTrue);
}

// Each word may hold one entry or, for a packed 8-bit table, two with the first in the low byte.
// The descriptor in the same item has to tell the reader which.
void data_ow(DcmItem& item, const std::vector<Uint16>& words) {
  auto* element = new DcmOtherByteOtherWord(DcmTag(DCM_LUTData, EVR_OW));
  element->putUint16Array(words.data(), static_cast<unsigned long>(words.size()));
  item.insert(element, OFTrue);
}

void data_us(DcmItem& item, const std::vector<Uint16>& values) {
  auto* element = new DcmUnsignedShort(DcmTag(DCM_LUTData, EVR_US));
  element->putUint16Array(values.data(), static_cast<unsigned long>(values.size()));
  item.insert(element, OFTrue);
}

// The product wraps at 256: entry 37 is 259, stored as 3. As 7 is odd, 256 successive entries are
// all different, so a shifted, swapped or dropped entry shows up in a comparison.
std::vector<Uint8> ramp_bytes(std::size_t n) {
  std::vector<Uint8> out(n);
  for (std::size_t i = 0; i < n; ++i) {
    out[i] = static_cast<Uint8>(i * 7);
  }
  return out;
}

// The values wrap at 65536: entry 5042 is 65547, stored as 11. The odd factor keeps all 65536
// entries of the full table distinct.
std::vector<Uint16> ramp_words(std::size_t n) {
  std::vector<Uint16> out(n);
  for (std::size_t i = 0; i < n; ++i) {
    out[i] = static_cast<Uint16>(i * 13 + 1);
  }
  return out;
}

// Expected result for one byte per entry: each byte is zero-extended, never joined with its
// neighbour.
std::vector<std::uint16_t> widened(const std::vector<Uint8>& bytes) {
  return std::vector<std::uint16_t>(bytes.begin(), bytes.end());
}

// Expected result for two bytes per entry, low byte first: the bytes 0 and 7 give 0x0700. A last
// byte without a partner is dropped. The packed case also uses this in the other direction, to
// make words out of single-byte entries.
std::vector<std::uint16_t> le_pairs(const std::vector<Uint8>& bytes) {
  std::vector<std::uint16_t> out;
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    out.push_back(static_cast<std::uint16_t>(bytes[i] | (bytes[i + 1] << 8)));
  }
  return out;
}

TEST(DicomLutTest, ReadsTheEntriesInEveryForm) {
  struct Case {
    const char* name;
    std::function<void(DcmItem&)> build;
    // Handed to the reader as it stands; it decides how the 16 bits of the second descriptor value
    // are read, whatever VR the descriptor has.
    bool signed_first_mapped;
    std::vector<std::uint16_t> data;
    std::int32_t first_mapped;
    // Follows from the descriptor's bits, as 2^bits - 1, and not from the largest entry: 12 bits
    // give 4095.
    float max_value;
  };
  const auto bytes256 = ramp_bytes(256);
  const auto bytes255 = ramp_bytes(255);
  const auto bytes512 = ramp_bytes(512);
  const auto bytes8192 = ramp_bytes(8192);
  const auto words = ramp_words(4096);
  // One entry more than a 16-bit count can express, which is why the descriptor gives 0 for it.
  const auto full = ramp_words(65536);
  const Case cases[] = {
      {"count 0 means 65536, first mapped signed",
       [&](DcmItem& i) {
         descriptor_ss(i, {0, -1024, 12});
         data_ow(i, full);
       },
       true, std::vector<std::uint16_t>(full.begin(), full.end()), -1024, 4095},
      {"the same descriptor unsigned",
       [&](DcmItem& i) {
         // With the flag off, -1024 reads as 65536 - 1024 = 64512, although the element itself is
         // SS.
         descriptor_ss(i, {0, -1024, 12});
         data_ow(i, full);
       },
       false, std::vector<std::uint16_t>(full.begin(), full.end()), 64512, 4095},
      {"8-bit table, one byte per entry",
       [&](DcmItem& i) {
         descriptor_us(i, {256, 0, 8});
         data_ob(i, bytes256);
       },
       false, widened(bytes256), 0, 255},
      // The toolkit holds odd-length values with their pad byte: 255 entries arrive as 256 bytes.
      {"8-bit table with a pad byte",
       [&](DcmItem& i) {
         descriptor_us(i, {255, 0, 8});
         data_ob(i, bytes255);
       },
       false, widened(bytes255), 0, 255},
      {"8-bit table of little-endian words",
       [&](DcmItem& i) {
         // Twice as many bytes as entries, so the length alone shows that each entry takes two
         // bytes. The expected maximum stays 255 even though the second word of this ramp is far
         // above it.
         descriptor_us(i, {256, 0, 8});
         data_ob(i, bytes512);
       },
       false, le_pairs(bytes512), 0, 255},
      {"16-bit table held as bytes",
       [&](DcmItem& i) {
         descriptor_us(i, {4096, 0, 16});
         data_ob(i, bytes8192);
       },
       false, le_pairs(bytes8192), 0, 65535},
      {"16-bit table held as US values",
       [&](DcmItem& i) {
         descriptor_us(i, {4096, 0, 16});
         data_us(i, words);
       },
       false, std::vector<std::uint16_t>(words.begin(), words.end()), 0, 65535},
      {"8-bit table packed two entries a word in OW",
       [&](DcmItem& i) {
         // The 256 entries fit in 128 words. Reading one entry a word would come out at half the
         // count; the expected data are the single bytes in their original order.
         descriptor_us(i, {256, 0, 8});
         const auto packed = le_pairs(bytes256);
         data_ow(i, std::vector<Uint16>(packed.begin(), packed.end()));
       },
       false, widened(bytes256), 0, 255},
      {"65535 entries",
       [&](DcmItem& i) {
         // The largest count that is written directly rather than as 0; the table is the full ramp
         // without its last entry.
         descriptor_us(i, {65535, 5, 16});
         data_ow(i, std::vector<Uint16>(full.begin(), full.end() - 1));
       },
       false, std::vector<std::uint16_t>(full.begin(), full.end() - 1), 5, 65535},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new item for each case, so no element of an earlier case can satisfy a lookup.
    DcmItem item;
    c.build(item);
    auto lut = read_dicom_lut(item, c.signed_first_mapped);
    ASSERT_TRUE(lut) << corvane::testing::english(lut.error());
    EXPECT_EQ(lut->data, c.data);
    EXPECT_EQ(lut->first_mapped, c.first_mapped);
    EXPECT_EQ(lut->max_value, c.max_value);
  }
}

// Each item is built to differ from a readable one in a single respect, so the message can only
// come from the check the case is named for. All of them are read with an unsigned first mapped
// value.
TEST(DicomLutTest, RefusesBadItemsWithTheirMessages) {
  struct Case {
    const char* name;
    std::function<void(DcmItem&)> build;
    std::string message;
  };
  const Case cases[] = {
      {"no descriptor", [](DcmItem& i) { data_us(i, ramp_words(4)); },
       "Tag not found: LUTDescriptor (0028,3002)"},
      {"no data",
       [](DcmItem& i) {
         descriptor_us(i, {4, 0, 16});
       },
       "Tag not found: LUTData (0028,3006)"},
      {"descriptor of two values",
       [](DcmItem& i) {
         descriptor_us(i, {4, 0});
         data_us(i, ramp_words(4));
       },
       "Invalid DICOM LUT Descriptor length"},
      {"descriptor as a sequence",
       [](DcmItem& i) {
         // The tag is present but holds items instead of numbers, which has to be told apart from
         // a missing descriptor.
         i.insert(new DcmSequenceOfItems(DcmTag(DCM_LUTDescriptor, EVR_SQ)));
         data_us(i, ramp_words(4));
       },
       "Invalid Value: LUTDescriptor (0028,3002)"},
      {"7 bits",
       [](DcmItem& i) {
         // Four entries match the descriptor's count, leaving the depth as the only reason to
         // refuse. This case and the next use 7 and 17, while the test above reads depths of 8, 12
         // and 16.
         descriptor_us(i, {4, 0, 7});
         data_us(i, ramp_words(4));
       },
       "Invalid DICOM lookup table bit depth"},
      {"17 bits",
       [](DcmItem& i) {
         descriptor_us(i, {4, 0, 17});
         data_us(i, ramp_words(4));
       },
       "Invalid DICOM lookup table bit depth"},
      {"one entry short",
       [](DcmItem& i) {
         descriptor_us(i, {4096, 0, 16});
         data_us(i, ramp_words(4095));
       },
       "DICOM LUT Data length differs from the descriptor"},
      {"data as a sequence",
       [](DcmItem& i) {
         descriptor_us(i, {4, 0, 16});
         i.insert(new DcmSequenceOfItems(DcmTag(DCM_LUTData, EVR_SQ)));
       },
       "Invalid DICOM LUT Data"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DcmItem item;
    c.build(item);
    auto lut = read_dicom_lut(item, false);
    ASSERT_FALSE(lut);
    EXPECT_EQ(corvane::testing::english(lut.error()), c.message);
  }
}

// An implicit VR file stores no VR, so the reader can't learn from the stored element that it was
// written as OW. The table has to be recognized as packed after a round trip through disk.
TEST(DicomLutTest, ReadsPackedEightBitTablesOfImplicitFiles) {
  initialize_dicom_toolkit();
  corvane::testing::TempFolder dir;
  DcmFileFormat file;
  DcmItem* item = nullptr;
  // Item number -2 appends a new item and creates the sequence if it is absent. The data set owns
  // the item; the pointer is only borrowed.
  ASSERT_TRUE(file.getDataset()->findOrCreateSequenceItem(DCM_VOILUTSequence, item, -2).good());
  descriptor_us(*item, {4, 0, 8});
  // Two words for four 8-bit entries. On disk 0x0201 becomes the bytes 01 02, so the entries must
  // come back as 1, 2, 3, 4.
  data_ow(*item, {0x0201, 0x0403});
  const auto path = dir.path() / "implicit.dcm";
  ASSERT_TRUE(file.saveFile(path.c_str(), EXS_LittleEndianImplicit).good());

  auto read = open_dicom_with_recovery(path, false);
  ASSERT_TRUE(read);
  DcmItem* stored = first_sequence_item(*(*read)->getDataset(), DCM_VOILUTSequence);
  ASSERT_NE(stored, nullptr);
  auto lut = read_dicom_lut(*stored, false);
  ASSERT_TRUE(lut) << corvane::testing::english(lut.error());
  EXPECT_EQ(lut->data, (std::vector<std::uint16_t>{1, 2, 3, 4}));
}

}  // namespace
}  // namespace corvane::dicom
