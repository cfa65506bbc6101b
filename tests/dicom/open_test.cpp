// Opening DICOM files: recognition of the first bytes, bare data sets, deflated data sets, the legacy header
// repair and its refusals, element headers the toolkit reads past, the directory-record search where the
// walk cannot follow, the bounds check of declared lengths, and every real test file.
#include "dicom/open.h"

#include <gtest/gtest.h>

#include <dcmtk/dcmdata/dcdatset.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcmetinf.h>
#include <zlib.h>

#include "dicom/dicom_bytes.h"
#include "dicom/element_walk.h"
#include "dicom/elements.h"
#include "dicom/legacy_repair.h"
#include "dicom/stream_layout.h"
#include "dicom/toolkit.h"
#include "support/testdata.h"

#include <algorithm>
#include <atomic>
#include <stdexcept>

#include "support/allocation_watch.h"

namespace corvane::dicom {
namespace {

using corvane::testing::AllocationWatch;

using corvane::testing::dicom_file_start;
using corvane::testing::DicomBytes;
using corvane::testing::explicit_little_endian;
using corvane::testing::image_elements;
using corvane::testing::implicit_little_endian;
using corvane::testing::TempFolder;
using corvane::testing::undefined_length;

// These constants are compared with the whole English text of an error, so a change of wording in
// the module has to be made here too. The cases use them to tell which check refused a file, as
// several checks could refuse the same bytes.
constexpr std::string_view too_short = "File is too short to contain a DICOM header";
constexpr std::string_view unrecognized = "Unrecognized DICOM header";
constexpr std::string_view ends_early = "DICOM data ends before its declared length";
constexpr std::string_view undetermined =
    "Couldn\u2019t determine where the damaged field or pixel data ends";
// The outer message of a failed repair; the cause, such as the one above, follows it in the error
// chain.
constexpr std::string_view recover_context = "Couldn\u2019t recover the legacy DICOM header";
constexpr std::string_view too_large = "Inflated DICOM data set exceeds the size limit for a single object";
constexpr std::string_view not_inflated = "Couldn\u2019t inflate the DICOM data set";
constexpr std::string_view deflated_little_endian = "1.2.840.10008.1.2.1.99";
// Any error of the toolkit itself, none of this module's messages.
constexpr std::string_view toolkit_error = "<toolkit>";

// Index 1 selects English; the tests that also check the Chinese text ask for index 0. Only the
// outermost message is returned, not the causes beneath it.
std::string english(const Error& error) {
  return std::string(error.message().display_in(1));
}

// The toolkit and the allocation watch are set up once for the suite, while each test gets its own
// folder. Tests can therefore reuse a file name such as "case.dcm" without meeting another test's
// bytes.
class DicomOpenTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    initialize_dicom_toolkit();
    // Installed before the first test body, because tests reset the watch right before an open and
    // read its largest allocation right after.
    AllocationWatch::install();
  }
  TempFolder dir;
};

// An empty error marks a case that must open, and then the modality and syntax are compared. With
// an error set, those two are not looked at.
struct RecognitionCase {
  const char* name;
  DicomBytes bytes;
  std::string_view modality;  // expected Modality of a successful open
  E_TransferSyntax syntax = EXS_Unknown;
  std::string_view error = {};
};

// Covers the ways a file can begin: with and without preamble or meta group length, and bare data
// sets in three encodings. The refused cases then separate what the opener rejects itself from
// what it leaves to the toolkit.
TEST_F(DicomOpenTest, RecognisesTheFirstBytes) {
  const RecognitionCase cases[] = {
      {"DICOM file with preamble",
       dicom_file_start(true, explicit_little_endian).append(image_elements("CT")), "CT",
       EXS_LittleEndianExplicit},
      {"DICOM file without preamble",
       dicom_file_start(false, explicit_little_endian).append(image_elements("MR")), "MR",
       EXS_LittleEndianExplicit},
      {"DICOM file implicit", dicom_file_start(true, implicit_little_endian).implicit(0x0008, 0x0060, "XA"),
       "XA", EXS_LittleEndianImplicit},
      {"bare file meta group",
       dicom_file_start(false, explicit_little_endian, false).append(image_elements("US")), "US",
       EXS_LittleEndianExplicit},
      {"bare explicit little endian",
       DicomBytes().element(0x0008, 0x0005, "CS", "ISO_IR 100").append(image_elements("OT")), "OT",
       EXS_LittleEndianExplicit},
      {"bare implicit little endian",
       DicomBytes().implicit(0x0008, 0x0005, "ISO_IR 100").implicit(0x0008, 0x0060, "NM"), "NM",
       EXS_LittleEndianImplicit},
      {"bare explicit big endian",
       DicomBytes().element_be(0x0008, 0x0005, "CS", "ISO_IR 100").element_be(0x0008, 0x0060, "CS", "PT"),
       "PT", EXS_BigEndianExplicit},
      {"first group 0029", DicomBytes().element(0x0029, 0x0010, "LO", "ACME"), {}, EXS_Unknown, unrecognized},
      {"first group 7FE0",
       DicomBytes().header(0x7FE0, 0x0010, "OW", 4).u32(0),
       {},
       EXS_Unknown,
       unrecognized},
      {"six bytes", DicomBytes().raw("ABCDEF"), {}, EXS_Unknown, too_short},
      {"six bytes with magic", DicomBytes().raw("DICM").zeros(2), {}, EXS_Unknown, toolkit_error},
      // 132 bytes are needed for a preamble and its magic; this one is read as a bare data set.
      {"131 bytes, magic cut short", DicomBytes().zeros(128).raw("DIC"), {}, EXS_Unknown, toolkit_error},
      {"huge explicit value in a short file",
       dicom_file_start(true, explicit_little_endian)
           .element(0x0008, 0x0060, "CS", "CT")
           .header(0x0009, 0x1010, "OB", 0xFFFFFFF0)
           .zeros(16),
       {},
       EXS_Unknown,
       ends_early},
      {"huge implicit value in a short file",
       DicomBytes().implicit(0x0008, 0x0060, "CT").u16(0x0009).u16(0x1010).u32(0xF0000000).zeros(40),
       {},
       EXS_Unknown,
       ends_early},
      {"value cut short",
       dicom_file_start(true, explicit_little_endian).header(0x0008, 0x0060, "CS", 10).raw("CT"),
       {},
       EXS_Unknown,
       ends_early},
      // Read in the declared encoding, the first length runs past the end: the toolkit's error, no cut.
      {"little endian declared big endian",
       dicom_file_start(true, "1.2.840.10008.1.2.2").append(image_elements()),
       {},
       EXS_Unknown,
       toolkit_error},
      {"explicit declared implicit",
       dicom_file_start(true, implicit_little_endian).append(image_elements()),
       {},
       EXS_Unknown,
       toolkit_error},
  };
  for (const auto& c : cases) {
    const auto path = dir.write("case.dcm", c.bytes.bytes);
    // Both modes must agree on every case: a header-only read may not accept a file that a whole
    // read refuses here, nor report another error.
    for (const bool header_only : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (header_only ? " (header only)" : " (whole)"));
      // Has to come after the file is written and right before the open, so that only the open is
      // measured. The limit checked below is 1 MiB, while one case declares 0xFFFFFFF0 bytes,
      // nearly 4 GiB, with 16 present.
      AllocationWatch::reset();
      auto opened = open_dicom_with_recovery(path, header_only);
      // Declared lengths never commit memory beyond what the file holds.
      EXPECT_LT(AllocationWatch::largest(), std::size_t{1} << 20);
      if (c.error.empty()) {
        ASSERT_TRUE(opened) << opened.error().long_form();
        EXPECT_EQ(read_trimmed_string(*(*opened)->getDataset(), DCM_Modality), c.modality);
        // The modality shows that the values were decoded properly; the original transfer syntax
        // shows which encoding was settled on, which for a bare data set can't come from a meta
        // group.
        EXPECT_EQ((*opened)->getDataset()->getOriginalXfer(), c.syntax);
        continue;
      }
      ASSERT_FALSE(opened);
      const std::string message = english(opened.error());
      // The toolkit's own wording isn't pinned down. It is enough that none of the three messages
      // the opener gives for such input appears.
      if (c.error == toolkit_error) {
        EXPECT_NE(message, too_short);
        EXPECT_NE(message, unrecognized);
        EXPECT_NE(message, ends_early);
      } else {
        EXPECT_EQ(message, c.error);
      }
    }
  }
}

// `bytes` as a raw deflate stream, the encoding of a deflated data set.
std::vector<std::uint8_t> raw_deflate(const std::vector<std::uint8_t>& bytes) {
  // Zeroed, so that zlib falls back to its default allocation functions.
  z_stream z{};
  // The negative window size asks for a raw stream, without zlib's header and checksum. The
  // default form would put two more bytes in front, and the inflater would read them as the first
  // block.
  EXPECT_EQ(deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY), Z_OK);
  // Needs the initialized stream. The bound is large enough for a single call with Z_FINISH to
  // reach the end, so no output loop is needed.
  std::vector<std::uint8_t> out(deflateBound(&z, static_cast<uLong>(bytes.size())));
  // zlib takes a non-const pointer here but does not write to its input.
  z.next_in = const_cast<Bytef*>(bytes.data());
  z.avail_in = static_cast<uInt>(bytes.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  // Trims the buffer from the bound to what was produced; the total is read before the stream is
  // ended.
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// Gives `bytes` seven at a time.
ByteSource source_of(const std::vector<std::uint8_t>& bytes) {
  // The lambda keeps a reference, so the vector has to outlive the source, and it carries its own
  // position from call to call. Small pieces make the inflater resume in the middle of its input.
  // For 10 bytes and a roomy buffer the calls return 7, 3 and then 0, which marks the end.
  return [&bytes, at = std::size_t{0}](std::span<std::uint8_t> out) mutable -> Result<std::size_t> {
    const std::size_t n = std::min({out.size(), bytes.size() - at, std::size_t{7}});
    std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(at), n, out.begin());
    at += n;
    return n;
  };
}

// A file with preamble and meta group whose data set `elements` is deflated.
DicomBytes deflated_file(const DicomBytes& elements) {
  // Only the data set is compressed. Preamble and meta group stay readable, since the transfer
  // syntax that announces the compression is stored there.
  auto file = dicom_file_start(true, deflated_little_endian);
  const auto deflated = raw_deflate(elements.bytes);
  file.bytes.insert(file.bytes.end(), deflated.begin(), deflated.end());
  return file;
}

// The guard is checked without any file: an exception must come back as an error whose outer
// message is general and whose cause keeps the exception's own text. A value returned normally
// passes through unchanged.
TEST(GuardToolkit, ExceptionsBecomeErrors) {
  auto thrown = guard_toolkit([]() -> OFCondition { throw std::out_of_range("basic_string::erase"); });
  ASSERT_FALSE(thrown);
  const auto chain = thrown.error().chain();
  ASSERT_EQ(chain.size(), 2u);
  EXPECT_EQ(chain[0].display_in(0), "DICOM 工具包内部错误");
  EXPECT_EQ(chain[0].display_in(1), "Internal error in the DICOM toolkit");
  EXPECT_EQ(chain[1].display_in(1), "basic_string::erase");
  auto returned = guard_toolkit([]() -> Result<int> { return 7; });
  ASSERT_TRUE(returned);
  EXPECT_EQ(*returned, 7);
}

TEST_F(DicomOpenTest, DirectoryRecordTypesTheToolkitCannotShortenAreRefused) {
  struct Case {
    std::string record_type;
    bool opens;
  };
  const Case cases[] = {
      {std::string(16, 'A'), true},    {std::string(17, 'A') + "\\AB", true},
      {std::string(17, 'A'), false},   {"AB\\" + std::string(34, 'A'), false},
      {std::string(2000, 'A'), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.record_type);
    const auto path =
        dir.write("record.dcm", corvane::testing::directory_record_data_set(c.record_type).bytes);
    for (const bool header_only : {true, false}) {
      auto opened = open_dicom_with_recovery(path, header_only);
      if (c.opens) {
        EXPECT_TRUE(opened) << opened.error().long_form();
      } else {
        ASSERT_FALSE(opened);
        EXPECT_EQ(english(opened.error()), "Invalid DICOM directory record type");
      }
    }
  }
  // Records behind or around an element header the walk does not follow (a VR code of the toolkit's own
  // in-memory types) are refused unread; behind an unknown VR the toolkit reads past, they are walked.
  const auto record_after = [](std::string_view vr) {
    DicomBytes bytes;
    bytes.element(0x0008, 0x0005, "CS", "ISO_IR 100").header(0x0008, 0x0008, vr, 2).raw("AB");
    return bytes.append(corvane::testing::explicit_directory_record_sequence(std::string(34, 'A')));
  };
  const auto record_around = [](std::string_view vr) {
    DicomBytes bytes;
    bytes.element(0x0002, 0x0001, "OB", "AB").header(0x0004, 0x1220, "SQ", undefined_length).item();
    bytes.header(0x0004, 0x1400, vr, 2).raw("AB").element(0x0004, 0x1430, "CS", std::string(34, 'A'));
    return bytes.item_end().sequence_end();
  };
  const DicomBytes behind = record_after("xs");
  const DicomBytes inside = record_around("xs");
  const DicomBytes behind_unknown = record_after("??");
  const DicomBytes inside_unknown = record_around("??");
  // A meta group whose group length takes in an element of another group, as the toolkit reads it.
  DicomBytes meta_body;
  meta_body.element(0x0002, 0x0010, "UI", implicit_little_endian).element(0xFFFF, 0x00F6, "UI", "1.2");
  DicomBytes longer_meta;
  longer_meta.zeros(128)
      .raw("DICM")
      .header(0x0002, 0x0000, "UL", 4)
      .u32(static_cast<std::uint32_t>(meta_body.size()));
  longer_meta.append(meta_body).append(corvane::testing::directory_record_data_set(std::string(34, 'A')));
  // A record in a DICOM file's meta group, behind an element the walk skips: the meta group read for the
  // legacy repair does not hand it to the toolkit either.
  DicomBytes in_meta;
  in_meta.zeros(128).raw("DICM").header(0x0002, 0x0000, "UL", 4).u32(200);
  in_meta.header(0x0009, 0x000F, "xs", 2).raw("AB");
  in_meta.append(corvane::testing::explicit_directory_record_sequence(std::string(34, 'A')));
  in_meta.element(0x0002, 0x0010, "UI", explicit_little_endian).append(image_elements());
  const std::pair<const DicomBytes&, std::string_view> refused[] = {
      {behind, "Invalid DICOM directory record structure"},
      {in_meta, "Invalid DICOM directory record structure"},
      {inside, "Invalid DICOM directory record structure"},
      {behind_unknown, "Invalid DICOM directory record type"},
      {inside_unknown, "Invalid DICOM directory record type"},
      {longer_meta, "Invalid DICOM directory record type"},
  };
  for (const auto& [bytes, message] : refused) {
    const auto path = dir.write("lost.dcm", bytes.bytes);
    for (const bool header_only : {true, false}) {
      auto opened = open_dicom_with_recovery(path, header_only);
      ASSERT_FALSE(opened);
      EXPECT_EQ(english(opened.error()), message);
    }
  }
}

// Pins the limit on both sides, with 128 levels accepted and 129 refused. The 6000-level cases
// take the same nesting through three routes: a bare data set, a DICOM file, and a deflated data
// set whose depth shows only once it is inflated.
TEST_F(DicomOpenTest, DeeplyNestedSequencesAreRefusedBeforeTheToolkitRecurses) {
  using corvane::testing::nested_sequences;
  struct Case {
    const char* name;
    DicomBytes bytes;
    bool opens;
  };
  const Case cases[] = {
      {"128 levels", nested_sequences(128), true},
      {"129 levels", nested_sequences(129), false},
      {"6000 levels", nested_sequences(6000), false},
      {"6000 levels in a DICOM file",
       dicom_file_start(true, explicit_little_endian).append(nested_sequences(6000)), false},
      {"6000 levels in a deflated data set", deflated_file(nested_sequences(6000)), false},
  };
  for (const auto& c : cases) {
    const auto path = dir.write("nested.dcm", c.bytes.bytes);
    for (const bool header_only : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (header_only ? " (header only)" : " (whole)"));
      auto opened = open_dicom_with_recovery(path, header_only);
      if (c.opens) {
        EXPECT_TRUE(opened) << opened.error().long_form();
      } else {
        ASSERT_FALSE(opened);
        EXPECT_EQ(english(opened.error()), "DICOM sequences are nested too deeply");
        // This message is checked in both languages, index 0 being the Chinese text.
        EXPECT_EQ(opened.error().message().display_in(0), "DICOM 序列嵌套过深");
      }
    }
  }
}

// Float Pixel Data (7FE0,0008) comes before Pixel Data (7FE0,0010). A header-only read that waited
// for the second tag would already have taken in the first, so the file holds both and neither may
// be present.
TEST_F(DicomOpenTest, HeaderOnlyStopsBeforePixelData) {
  const auto file = dicom_file_start(true, explicit_little_endian)
                        .append(image_elements())
                        .header(0x7FE0, 0x0008, "OF", 4)
                        .zeros(4)
                        .header(0x7FE0, 0x0010, "OW", 8)
                        .zeros(8);
  const auto path = dir.write("pixels.dcm", file.bytes);
  auto header = open_dicom_with_recovery(path, true);
  auto whole = open_dicom_with_recovery(path, false);
  ASSERT_TRUE(header && whole);
  EXPECT_FALSE((*header)->getDataset()->tagExists(DCM_FloatPixelData));
  EXPECT_FALSE((*header)->getDataset()->tagExists(DCM_PixelData));
  EXPECT_TRUE((*whole)->getDataset()->tagExists(DCM_PixelData));
}

// ---------------------------------------------------------------------------------------------------------
// Deflated data sets

TEST(InflateDataSet, InflatesUpToTheLimit) {
  // The pattern varies along the buffer, so a lost or repeated piece shows in the comparison:
  // index 100 gives 10000 >> 5 = 312, stored as 56.
  std::vector<std::uint8_t> plain(100000);
  for (std::size_t i = 0; i < plain.size(); ++i) {
    plain[i] = static_cast<std::uint8_t>((i * i) >> 5);
  }
  const auto deflated = raw_deflate(plain);
  // Both variants start from the same good stream, one with three extra bytes behind its end and
  // one with its first byte overwritten.
  auto with_trailer = deflated;
  with_trailer.insert(with_trailer.end(), {0x00, 0xFF, 0x12});
  auto damaged = deflated;
  damaged[0] = 0xFF;  // a block type that does not exist
  struct Case {
    const char* name;
    std::vector<std::uint8_t> input;
    std::uint64_t limit;
    std::size_t inflated;  // length of a success; 0: a part of `plain`, not all of it
    std::string_view error = {};
  };
  // The limit is inclusive: 100000 bytes pass a limit of 100000, but a limit of 99999 is an error
  // and not a shortened result. Input that stops halfway is different again: it succeeds with what
  // could be inflated so far.
  const Case cases[] = {
      {"at the limit", deflated, plain.size(), plain.size()},
      {"bytes after the end", with_trailer, plain.size(), plain.size()},
      {"cut short", std::vector(deflated.begin(), deflated.begin() + std::ssize(deflated) / 2), plain.size(),
       0},
      {"one byte over the limit", deflated, plain.size() - 1, 0, too_large},
      {"damaged", damaged, plain.size(), 0, not_inflated},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The source refers to the case's input, which lives for the whole loop.
    auto inflated = inflate_data_set(source_of(c.input), c.limit);
    if (!c.error.empty()) {
      ASSERT_FALSE(inflated);
      EXPECT_EQ(english(inflated.error()), c.error);
      continue;
    }
    ASSERT_TRUE(inflated) << inflated.error().long_form();
    if (c.inflated != 0) {
      EXPECT_EQ(inflated->size(), c.inflated);
    } else {
      // The exact length depends on where the cut falls within a block, so only its range is
      // checked.
      EXPECT_GT(inflated->size(), 0u);
      EXPECT_LT(inflated->size(), plain.size());
    }
    // For a stream cut short this compares a prefix. No case has a limit above the plain size, so
    // a success can't run past the end of `plain`.
    EXPECT_TRUE(std::equal(inflated->begin(), inflated->end(), plain.begin()));
  }
}

TEST_F(DicomOpenTest, DeflatedDataSetsJustPastAPowerOfTwoKeepTheirTail) {
  // A blank 2048 x 2048 16-bit image: the inflater still holds output when its input is used up and the
  // output buffer is exactly full.
  DicomBytes image;
  // These elements add a few dozen bytes in front of the pixels, and they are what lifts the total
  // past the power of two.
  image.element(0x0008, 0x0060, "CS", "MR").element(0x0020, 0x000D, "UI", "1.2.3");
  image.element(0x0020, 0x000E, "UI", "1.2.3.1");
  image.element_u16(0x0028, 0x0010, "US", 2048).element_u16(0x0028, 0x0011, "US", 2048);
  // The value is 8388608 bytes, exactly 2^23. Being all zeros, it deflates to a tiny input that is
  // used up long before its output is complete.
  image.header(0x7FE0, 0x0010, "OW", 2048 * 2048 * 2).zeros(2048 * 2048 * 2);
  const auto path = dir.write("blank.dcm", deflated_file(image).bytes);
  auto opened = open_dicom_with_recovery(path, false);
  ASSERT_TRUE(opened) << opened.error().long_form();
  DcmElement* pixels = nullptr;
  ASSERT_TRUE((*opened)->getDataset()->findAndGetElement(DCM_PixelData, pixels).good());
  // A lost tail would leave the element shorter than declared, or make the open fail above.
  EXPECT_EQ(pixels->getLength(), 2048u * 2048u * 2u);
}

// The pixel value inflates to 32 MiB. A largest allocation below 1 MiB therefore shows that
// inflating stopped near the header, and not merely that the pixels were dropped afterwards.
TEST_F(DicomOpenTest, HeaderOnlyReadsInflateNoFurtherThanPixelData) {
  constexpr std::uint32_t pixel_bytes = 32u << 20;
  const auto path = dir.write(
      "large.dcm",
      deflated_file(
          DicomBytes(image_elements("MR")).header(0x7FE0, 0x0010, "OW", pixel_bytes).zeros(pixel_bytes))
          .bytes);
  // Building the file above needed buffers of that size itself, so the watch is cleared only now.
  AllocationWatch::reset();
  auto opened = open_dicom_with_recovery(path, true);
  ASSERT_TRUE(opened) << opened.error().long_form();
  EXPECT_LT(AllocationWatch::largest(), std::size_t{1} << 20);
  EXPECT_EQ(read_trimmed_string(*(*opened)->getDataset(), DCM_Modality), "MR");
  EXPECT_FALSE((*opened)->getDataset()->tagExists(DCM_PixelData));
}

TEST_F(DicomOpenTest, DeflatedDataSetsAreInflatedBeforeTheyAreParsed) {
  const auto image = DicomBytes(image_elements("MR")).header(0x7FE0, 0x0010, "OW", 8).zeros(8);
  auto damaged = deflated_file(image);
  // The size of the uncompressed file start is also the offset of the first deflated byte, so the
  // preamble and meta group stay intact and the failure has to come from the inflater.
  damaged.bytes[dicom_file_start(true, deflated_little_endian).size()] = 0xFF;
  struct Case {
    const char* name;
    DicomBytes bytes;
    std::string_view error = {};
  };
  // The error tells the two stages apart: a broken stream fails while inflating, whereas a value
  // that is too long is found in the inflated bytes by the same bounds check that plain files go
  // through.
  const Case cases[] = {
      {"image", deflated_file(image)},
      // The deflated data set declares a value far longer than what it inflates to.
      {"huge value",
       deflated_file(DicomBytes(image_elements()).header(0x4141, 0x4141, "OB", 3166485692u).zeros(64)),
       ends_early},
      {"value cut short",
       deflated_file(DicomBytes(image_elements()).header(0x0029, 0x1010, "OB", 4096).zeros(4000)),
       ends_early},
      {"damaged stream", damaged, not_inflated},
  };
  for (const auto& c : cases) {
    const auto path = dir.write("deflated.dcm", c.bytes.bytes);
    for (const bool header_only : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (header_only ? " (header only)" : " (whole)"));
      AllocationWatch::reset();
      auto opened = open_dicom_with_recovery(path, header_only);
      // One case declares 3166485692 bytes and has 64, so reserving the declared length would show
      // here at once.
      EXPECT_LT(AllocationWatch::largest(), std::size_t{1} << 20);
      if (!c.error.empty()) {
        ASSERT_FALSE(opened);
        EXPECT_EQ(english(opened.error()), c.error);
        continue;
      }
      ASSERT_TRUE(opened) << opened.error().long_form();
      EXPECT_EQ(read_trimmed_string(*(*opened)->getDataset(), DCM_Modality), "MR");
      // Inflating must not change how the file describes itself: the meta group and the original
      // syntax both still say deflated, although the parser was given plain bytes.
      EXPECT_EQ(read_trimmed_string(*(*opened)->getMetaInfo(), DCM_TransferSyntaxUID),
                deflated_little_endian);
      EXPECT_EQ((*opened)->getDataset()->getOriginalXfer(), EXS_DeflatedLittleEndianExplicit);
      EXPECT_EQ((*opened)->getDataset()->tagExists(DCM_PixelData), !header_only);
    }
  }
}

// ---------------------------------------------------------------------------------------------------------
// Legacy header repair

struct LegacyFile {
  // The offset is where the header of the top-level Pixel Data element begins. Repaired bytes stop
  // there, so the tests use it as the expected length of a repair.
  DicomBytes bytes;
  std::size_t pixel_offset = 0;
};

// Meta group, `elements`, then a top-level Pixel Data element of 8 bytes.
LegacyFile legacy_file(bool preamble, const DicomBytes& elements) {
  // The offset is taken after the elements and before the Pixel Data header is appended; taken
  // later, it would no longer mark the start of that element.
  LegacyFile file{dicom_file_start(preamble, explicit_little_endian).append(elements)};
  file.pixel_offset = file.bytes.size();
  file.bytes.header(0x7FE0, 0x0010, "OW", 8).zeros(8);
  return file;
}

// Runs the repair alone, without the opener around it. `magic` is the offset of "DICM": 128 in a
// file with a preamble, 0 in one without. A failure to open the file is passed on as the repair's
// own error.
Result<RepairOutcome> repair(const std::filesystem::path& path, std::uint64_t magic) {
  auto reader = DicomFileReader::open(path);
  if (!reader) {
    return std::unexpected(std::move(reader.error()));
  }
  return repair_legacy_dicom(*reader, magic);
}

// Copies by count, so zero bytes are kept. Nothing checks the range; callers first assert the size
// of the repaired bytes.
std::string bytes_at(const std::vector<std::uint8_t>& bytes, std::size_t offset, std::size_t count) {
  return std::string(reinterpret_cast<const char*>(bytes.data()) + offset, count);
}

// A zero VR field of a known element is filled in from the tag. The header keeps its size of 8
// bytes, so nothing behind it moves.
TEST_F(DicomOpenTest, RepairsZeroVrHeadersOfKnownElements) {
  const std::size_t meta = dicom_file_start(true, explicit_little_endian).size();
  DicomBytes elements;
  elements.element(0x0008, 0x0060, "CS", "MR");
  // Taken before the element is appended, so it is the offset of its tag; the VR field lies 4
  // bytes further on.
  const std::size_t name_at = meta + elements.size();
  elements.zero_vr(0x0010, 0x0010, "Doe^John");
  elements.append(DicomBytes().element(0x0020, 0x000D, "UI", "1.2.3"));
  const auto file = legacy_file(true, elements);
  const auto path = dir.write("legacy.dcm", file.bytes.bytes);

  auto outcome = repair(path, 128);
  ASSERT_TRUE(outcome) << outcome.error().long_form();
  const auto* repaired = std::get_if<RepairedBytes>(&*outcome);
  ASSERT_NE(repaired, nullptr);
  // The length is unchanged up to Pixel Data, which is itself left out of the repaired bytes.
  ASSERT_EQ(repaired->bytes.size(), file.pixel_offset);
  // Patient Name gets the VR PN, followed by its 16-bit length, 8 for "Doe^John". An expected
  // string with zero bytes needs an explicit count, or it would end at the first of them.
  EXPECT_EQ(bytes_at(repaired->bytes, name_at + 4, 4), std::string("PN\x08\x00", 4));
  EXPECT_EQ(bytes_at(repaired->bytes, 128, 4), "DICM");

  // Through the opener, a whole read still has the Pixel Data that the repaired bytes lack, so it
  // has to be taken from the file behind the repaired header.
  for (const bool header_only : {true, false}) {
    auto opened = open_dicom_with_recovery(path, header_only);
    ASSERT_TRUE(opened) << opened.error().long_form();
    EXPECT_EQ(read_trimmed_string(*(*opened)->getDataset(), DCM_PatientName), "Doe^John");
    EXPECT_EQ((*opened)->getDataset()->tagExists(DCM_PixelData), !header_only);
  }
}

// A private element has no known VR and becomes UN, whose header takes 12 bytes instead of 8. The
// repaired bytes grow by 4, and the group length in front must grow with them.
TEST_F(DicomOpenTest, RepairsPrivateElementsAsUnknownAndFixesTheGroupLength) {
  const std::size_t meta = dicom_file_start(false, explicit_little_endian).size();
  DicomBytes elements;
  elements.element(0x0008, 0x0060, "CS", "MR");
  const std::size_t group_length_at = meta + elements.size();
  // The group holds the creator, 8 + 4 bytes, and the private element, 8 + 32 bytes: 52 in all.
  // With the longer UN header this becomes 56, the 0x38 expected below.
  elements.header(0x0029, 0x0000, "UL", 4).u32(52);
  // Both offsets hold in the repaired bytes too, because the only growth happens inside the header
  // of the later element.
  const std::size_t creator_at = meta + elements.size();
  elements.zero_vr(0x0029, 0x0010, "ACME");
  const std::size_t private_at = meta + elements.size();
  elements.zero_vr(0x0029, 0x1010, std::string(0x20, 'x'));
  elements.append(DicomBytes().element(0x0032, 0x000A, "CS", "READ"));
  const auto file = legacy_file(false, elements);
  const auto path = dir.write("private.dcm", file.bytes.bytes);

  auto outcome = repair(path, 0);
  ASSERT_TRUE(outcome) << outcome.error().long_form();
  const auto* repaired = std::get_if<RepairedBytes>(&*outcome);
  ASSERT_NE(repaired, nullptr);
  ASSERT_EQ(repaired->bytes.size(), file.pixel_offset + 4);
  EXPECT_EQ(bytes_at(repaired->bytes, group_length_at + 8, 4), std::string("\x38\x00\x00\x00", 4));
  // The creator element is private as well, but its role gives it a VR: LO, with a short header
  // that keeps its size.
  EXPECT_EQ(bytes_at(repaired->bytes, creator_at + 4, 2), "LO");
  // UN is followed by two reserved bytes and a 32-bit length, here 0x20. These are the 4 bytes by
  // which the file grows.
  EXPECT_EQ(bytes_at(repaired->bytes, private_at + 4, 8), std::string("UN\x00\x00\x20\x00\x00\x00", 8));

  auto opened = open_dicom_with_recovery(path, false);
  ASSERT_TRUE(opened) << opened.error().long_form();
  DcmElement* element = nullptr;
  ASSERT_TRUE((*opened)->getDataset()->findAndGetElement(DcmTagKey(0x0029, 0x1010), element).good());
  EXPECT_EQ(element->getLength(), 0x20u);
  // This element lies behind the enlarged header, so it reads correctly only if everything after
  // the insertion moved along.
  EXPECT_EQ(read_trimmed_string(*(*opened)->getDataset(), DcmTagKey(0x0032, 0x000A)), "READ");
}

// The repair has to find the top-level Pixel Data. The zero VR in front makes a repair necessary;
// the rest puts obstacles in the way of the walk.
TEST_F(DicomOpenTest, RepairWalkPassesSequencesAndNestedPixelData) {
  DicomBytes elements;
  elements.zero_vr(0x0010, 0x0010, "Doe^John");
  elements.header(0x0088, 0x0200, "SQ", undefined_length).item();
  // Pixel Data of an icon inside an item. Stopping here would give a shorter result than the
  // offset checked at the end.
  elements.element_u16(0x0028, 0x0010, "US", 1).header(0x7FE0, 0x0010, "OW", 2).u16(0);
  elements.item_end().sequence_end();
  // The item states its length: an 8-byte header and "1.2" padded to 4 bytes make 12. The sequence
  // around it is open-ended, so the walk must handle both forms together.
  elements.header(0x0008, 0x1140, "SQ", undefined_length).item(12).element(0x0008, 0x1150, "UI", "1.2");
  elements.sequence_end();
  const auto file = legacy_file(true, elements);
  const auto path = dir.write("icon.dcm", file.bytes.bytes);
  auto outcome = repair(path, 128);
  ASSERT_TRUE(outcome) << outcome.error().long_form();
  ASSERT_TRUE(std::holds_alternative<RepairedBytes>(*outcome));
  EXPECT_EQ(std::get<RepairedBytes>(*outcome).bytes.size(), file.pixel_offset);
}

// Without a zero VR the outcome is a type of its own, neither an error nor an unchanged copy of
// the bytes. Both files must then open in the ordinary way.
TEST_F(DicomOpenTest, RepairIsNotNeededWithoutZeroVrs) {
  const auto clean = legacy_file(true, image_elements());
  // An implicit file: its 32-bit zero length looks like a zero VR to an explicit reading.
  const auto implicit = dicom_file_start(true, implicit_little_endian).implicit(0x0010, 0x0010, "");
  for (const auto& bytes : {clean.bytes, implicit}) {
    const auto path = dir.write("clean.dcm", bytes.bytes);
    auto outcome = repair(path, 128);
    ASSERT_TRUE(outcome);
    EXPECT_TRUE(std::holds_alternative<RepairNotNeeded>(*outcome));
    EXPECT_TRUE(open_dicom_with_recovery(path, false));
  }
}

// 256 edits are carried out and the 257th makes the whole repair fail, so no partly repaired
// header is returned. The same tag is repeated, which shows that edits are counted and not
// distinct elements.
TEST_F(DicomOpenTest, RepairStopsAtEditLimit) {
  for (const int count : {256, 257}) {
    DicomBytes elements;
    for (int i = 0; i < count; ++i) {
      elements.zero_vr(0x0010, 0x0010, "Doe");
    }
    const auto path = dir.write("many.dcm", legacy_file(true, elements).bytes.bytes);
    auto outcome = repair(path, 128);
    if (count == 256) {
      ASSERT_TRUE(outcome);
      EXPECT_TRUE(std::holds_alternative<RepairedBytes>(*outcome));
    } else {
      ASSERT_FALSE(outcome);
      EXPECT_EQ(english(outcome.error()), undetermined);
    }
  }
}

// With `pixel_data` set, the elements are followed by an ordinary Pixel Data element. Cases that
// bring their own, or that are about its absence, turn this off.
struct RefusalCase {
  const char* name;
  DicomBytes elements;
  bool pixel_data = true;
  std::string_view cause = undetermined;
};

TEST_F(DicomOpenTest, RefusedRepairsFailUnderTheLegacyContext) {
  const RefusalCase cases[] = {
      {"zero VR of Pixel Data",
       DicomBytes().zero_vr(0x0010, 0x0010, "Doe").u16(0x7FE0).u16(0x0010).u16(0).u16(8).zeros(8), false},
      {"encapsulated Pixel Data",
       DicomBytes()
           .zero_vr(0x0010, 0x0010, "Doe")
           .header(0x7FE0, 0x0010, "OB", undefined_length)
           .item(0)
           .sequence_end(),
       false},
      {"no Pixel Data", DicomBytes().zero_vr(0x0010, 0x0010, "Doe"), false, ends_early},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto bytes = c.pixel_data ? legacy_file(true, c.elements).bytes
                                    : dicom_file_start(true, explicit_little_endian).append(c.elements);
    const auto path = dir.write("refused.dcm", bytes.bytes);
    auto opened = open_dicom_with_recovery(path, true);
    ASSERT_FALSE(opened);
    const auto chain = opened.error().chain();
    ASSERT_EQ(chain.size(), 2u);
    EXPECT_EQ(chain[0].display_in(1), recover_context);
    EXPECT_EQ(chain[1].display_in(1), c.cause);
  }
}

// ---------------------------------------------------------------------------------------------------------
// Element headers the toolkit reads past, and the search where the walk cannot follow

struct ReadPastCase {
  const char* name;
  // Between the meta group and the element read back behind them.
  DicomBytes elements;
  // Pixel Data behind that element; without, an 8-byte OW value.
  DicomBytes pixel_data = DicomBytes().header(0x7FE0, 0x0010, "OW", 8).zeros(8);
  // Empty: the file opens whole.
  std::string_view whole_error = {};
};

TEST_F(DicomOpenTest, ReadsPastUnknownVrsAsTheToolkitDoes) {
  // The 4-byte value that reads as the tag of the Directory Record Sequence.
  const std::string directory_tag("\x04\x00\x20\x12", 4);
  // Skipped by the walk: a code of one of the toolkit's in-memory types, which it reads with a 16-bit length.
  const auto not_walked = DicomBytes().header(0x0029, 0x0011, "xs", 2).raw("AB");
  const auto item_of_undefined_length = DicomBytes().u16(0xFFFE).u16(0xE000).u32(undefined_length);
  const ReadPastCase cases[] = {
      {"upper-case unknown VR: 32-bit length, a value like the directory tag",
       DicomBytes(image_elements())
           .element(0x0029, 0x0010, "LO", "ACME")
           .long_header(0x0029, 0x1010, "XX", 4)
           .raw(directory_tag)},
      {"unknown VR of other bytes: 16-bit length",
       DicomBytes(image_elements()).header(0x0029, 0x1010, "?\x01", 4).raw(directory_tag)},
      {"zero VR element right after the meta group",
       DicomBytes().zero_vr(0x0000, 0x0000, "").append(image_elements())},
      {"zero VR inside a sequence item", DicomBytes(image_elements())
                                             .header(0x0008, 0x1140, "SQ", undefined_length)
                                             .item()
                                             .zero_vr(0x0008, 0x1150, "1.2")
                                             .item_end()
                                             .sequence_end()},
      {"zero VR of an element the dictionary does not know, then a private one",
       DicomBytes(image_elements()).zero_vr(0x0030, 0x9999, "x").zero_vr(0x0031, 0x1010, "Doe^John")},
      {"stray directory tag and sequence header, no item, behind an element the walk skips",
       DicomBytes(image_elements())
           .append(not_walked)
           .long_header(0x0029, 0x1012, "OB", 12)
           .raw(directory_tag)
           .raw("SQ")
           .u16(0)
           .u32(undefined_length)},
      {"stray directory sequence in encapsulated Pixel Data the walk cannot follow", image_elements(),
       DicomBytes()
           .header(0x7FE0, 0x0010, "OB", undefined_length)
           .item(0)
           .append(item_of_undefined_length)
           .append(corvane::testing::explicit_directory_record_sequence("IMAGE"))
           .sequence_end(),
       toolkit_error},
  };
  for (const auto& c : cases) {
    auto file = dicom_file_start(true, explicit_little_endian).append(c.elements);
    file.element(0x0032, 0x000A, "CS", "READ").append(c.pixel_data);
    const auto path = dir.write("read-past.dcm", file.bytes);
    for (const bool header_only : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (header_only ? " (header only)" : " (whole)"));
      auto opened = open_dicom_with_recovery(path, header_only);
      if (!header_only && !c.whole_error.empty()) {
        ASSERT_FALSE(opened);
        EXPECT_NE(english(opened.error()), "Invalid DICOM directory record structure");
        continue;
      }
      ASSERT_TRUE(opened) << opened.error().long_form();
      DcmDataset& set = *(*opened)->getDataset();
      EXPECT_EQ(read_trimmed_string(set, DCM_Modality), "CT");
      EXPECT_EQ(read_trimmed_string(set, DcmTagKey(0x0032, 0x000A)), "READ");
      EXPECT_EQ(set.tagExists(DCM_PixelData), !header_only);
    }
  }
}

TEST_F(DicomOpenTest, DirectoryRecordSearchFindsASequenceWithItsFirstItem) {
  const auto tag = DicomBytes().u16(0x0004).u16(0x1220);
  const auto tag_be = DicomBytes().u16be(0x0004).u16be(0x1220);
  const auto item = DicomBytes().item();
  enum Outcome { none, pixel_data, refused };
  struct Case {
    const char* name;
    DicomBytes bytes;
    Outcome outcome;
  };
  const Case cases[] = {
      {"the tag alone", DicomBytes(tag).zeros(16), none},
      {"an explicit sequence header, no item",
       DicomBytes(tag).raw("SQ").u16(0).u32(undefined_length).zeros(8), none},
      {"an element that is no sequence, then an item", DicomBytes(tag).raw("OB").u16(0).u32(8).append(item),
       none},
      {"implicit", DicomBytes(tag).u32(undefined_length).append(item), refused},
      {"explicit SQ", DicomBytes(tag).raw("SQ").u16(0).u32(40).append(item), refused},
      {"explicit undefined-length UN", DicomBytes(tag).raw("UN").u16(0).u32(undefined_length).append(item),
       refused},
      {"explicit big endian",
       DicomBytes(tag_be).raw("SQ").u16(0).u32be(undefined_length).u16be(0xFFFE).u16be(0xE000).u32(0),
       refused},
      {"behind stray bytes", DicomBytes().raw("ab").append(tag).u32(undefined_length).append(item), refused},
      {"Pixel Data before it",
       DicomBytes().u16(0x7FE0).u16(0x0010).raw("OB").append(tag).u32(undefined_length).append(item),
       pixel_data},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto checked = check_unwalked_bytes(c.bytes.bytes, true);
    if (c.outcome == refused) {
      ASSERT_FALSE(checked);
      EXPECT_EQ(english(checked.error()), "Invalid DICOM directory record structure");
    } else {
      ASSERT_TRUE(checked) << checked.error().long_form();
      EXPECT_EQ(*checked, c.outcome == pixel_data);
    }
  }

  // Behind an element the walk cannot follow, a sequence is found wherever it stands, across the windows the
  // bytes are read in.
  for (std::uint32_t padding = 8150; padding <= 8176; padding += 2) {
    SCOPED_TRACE(padding);
    auto file = dicom_file_start(true, explicit_little_endian).header(0x0008, 0x0008, "xs", 2).raw("AB");
    file.header(0x0029, 0x1010, "OB", padding).zeros(padding);
    file.append(corvane::testing::explicit_directory_record_sequence(std::string(34, 'A')));
    auto opened = open_dicom_with_recovery(dir.write("far.dcm", file.bytes), true);
    ASSERT_FALSE(opened);
    EXPECT_EQ(english(opened.error()), "Invalid DICOM directory record structure");
  }
}

// A skip must end within both the file and the repair window, and its length must be even. The
// ends themselves are allowed: 8 + 56 = 64 is accepted in a file of 64 bytes, 8 + 58 = 66 is not.
TEST_F(DicomOpenTest, SkipsValuesOnlyInsideTheFileAndTheRepairWindow) {
  const auto path = dir.write("skip.bin", std::vector<std::uint8_t>(64, 0));
  struct Case {
    const char* name;
    std::uint64_t start;
    std::uint32_t length;
    std::uint64_t file_size;
    SkipOutcome outcome;
  };
  // The refusals past an end use even lengths, so that the parity rule can't be what refuses them.
  // The window cases claim a file of twice the window, which leaves the window as the only bound
  // in reach.
  const Case cases[] = {
      {"inside", 8, 16, 64, SkipOutcome::skipped},
      {"to the end", 8, 56, 64, SkipOutcome::skipped},
      {"odd length", 8, 15, 64, SkipOutcome::refused},
      {"past the end", 8, 58, 64, SkipOutcome::refused},
      {"to the window's end", repair_window - 16, 16, 2 * repair_window, SkipOutcome::skipped},
      {"past the window", repair_window - 16, 18, 2 * repair_window, SkipOutcome::refused},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto reader = DicomFileReader::open(path);
    ASSERT_TRUE(reader);
    // For the window cases this lies far beyond the 64 bytes on disk. It works because the skip is
    // judged by position and by the file size it is given.
    ASSERT_TRUE(reader->seek(c.start));
    auto outcome = skip_dicom_value(*reader, c.length, c.file_size);
    ASSERT_TRUE(outcome);
    EXPECT_EQ(*outcome, c.outcome);
    // A refused skip leaves the reader where it was; a completed one moves it by exactly the
    // value's length.
    EXPECT_EQ(reader->position(), c.outcome == SkipOutcome::skipped ? c.start + c.length : c.start);
  }
}

// Errors of the operating system must keep the system's own text and not turn into a message about
// DICOM. An absent file fails on opening, the other path on opening or on its first read.
TEST_F(DicomOpenTest, FilesThatDoNotOpenOrReadAreIoErrors) {
  auto absent = open_dicom_with_recovery(dir.path() / "absent.dcm", true);
  ASSERT_FALSE(absent);
  EXPECT_EQ(english(absent.error()), std::generic_category().message(ENOENT));
  // Opened by root, its reads fail; others may not open it at all.
  for (const bool header_only : {true, false}) {
    auto unreadable = open_dicom_with_recovery("/proc/self/clear_refs", header_only);
    ASSERT_FALSE(unreadable);
    // Which of the two errors appears depends on the rights of the user running the test.
    EXPECT_TRUE(english(unreadable.error()) == std::generic_category().message(EINVAL) ||
                english(unreadable.error()) == std::generic_category().message(EACCES))
        << english(unreadable.error());
  }
}

// ---------------------------------------------------------------------------------------------------------
// Real files

TEST_F(DicomOpenTest, OpensTransferSyntaxVariantsAndFilesWithoutMeta) {
  struct Case {
    const char* file;
    E_TransferSyntax syntax;
  };
  // The expected values follow the opener's findings and not the file names: one file named for
  // deflate is expected as plain explicit little endian.
  const Case cases[] = {
      {"dicom/pydicom/MR_small.dcm", EXS_LittleEndianExplicit},
      {"dicom/pydicom/MR_small_implicit.dcm", EXS_LittleEndianImplicit},
      {"dicom/pydicom/MR_small_bigendian.dcm", EXS_BigEndianExplicit},
      {"dicom/pydicom/MR_small_RLE.dcm", EXS_RLELossless},
      {"dicom/pydicom/JPEG2000.dcm", EXS_JPEG2000},
      {"dicom/pydicom/ExplVR_BigEndNoMeta.dcm", EXS_BigEndianExplicit},
      {"dicom/pydicom/ExplVR_LitEndNoMeta.dcm", EXS_LittleEndianExplicit},
      {"dicom/pydicom/no_meta_group_length.dcm", EXS_LittleEndianImplicit},
      {"dicom/pydicom/CT_small.dcm", EXS_LittleEndianExplicit},
      {"dicom/pydicom-data/liver_deflate.dcm", EXS_LittleEndianExplicit},
      {"dicom/ts-matrix/CTImage.dcm_DeflatedExplicitVRLittleEndianTransferSyntax_1.2.840.10008.1.2.1.99.dcm",
       EXS_DeflatedLittleEndianExplicit},
      {"dicom/encapsulation/deflate/image_dfl", EXS_DeflatedLittleEndianExplicit},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    auto opened = open_dicom_with_recovery(corvane::testing::testdata(c.file), false);
    ASSERT_TRUE(opened) << opened.error().long_form();
    EXPECT_EQ((*opened)->getDataset()->getOriginalXfer(), c.syntax);
  }
  // A missing meta group alone isn't refused, as two entries above show; this file fails because
  // its first bytes match no known start.
  auto unreadable = open_dicom_with_recovery(corvane::testing::testdata("dicom/pydicom/no_meta.dcm"), true);
  ASSERT_FALSE(unreadable);
  EXPECT_EQ(english(unreadable.error()), unrecognized);
  // A real counterpart of the built cases whose last value is cut short.
  auto truncated =
      open_dicom_with_recovery(corvane::testing::testdata("dicom/pydicom/MR_truncated.dcm"), false);
  ASSERT_FALSE(truncated);
  EXPECT_EQ(english(truncated.error()), ends_early);
}

// A sweep over the whole tree that asks only for a clean outcome: each file either opens or gives
// an error with some text. A crash or an escaped exception would fail the test.
TEST_F(DicomOpenTest, EveryTestFileOpensOrFails) {
  std::size_t opened = 0;
  for (const auto& entry :
       std::filesystem::recursive_directory_iterator(corvane::testing::testdata("dicom"))) {
    if (!entry.is_regular_file()) {
      continue;
    }
    SCOPED_TRACE(entry.path().string());
    for (const bool header_only : {true, false}) {
      auto result = open_dicom_with_recovery(entry.path(), header_only);
      // Counts successful opens, not files: a file that opens in both modes adds two.
      opened += result.has_value();
      if (!result) {
        EXPECT_FALSE(result.error().long_form().empty());
      }
    }
  }
  // Without this bound the test would pass even if the opener refused everything or the folder
  // were nearly empty.
  EXPECT_GT(opened, 300u);
}

}  // namespace
}  // namespace corvane::dicom
