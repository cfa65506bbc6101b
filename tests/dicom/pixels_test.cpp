// Frame decoding of real files in every transfer syntax and of the tests' own files: the registry test, the
// object cache, the RGB path and its refusals, the frame context, and decoding on several threads at once.
#include "dicom/pixels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <thread>

#include <dcmtk/dcmdata/dcdatset.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcpixel.h>
#include <dcmtk/dcmdata/dcpixseq.h>
#include <dcmtk/dcmdata/dcpxitem.h>
#include <dcmtk/dcmdata/dcuid.h>
#include <zlib.h>

#include "dicom/dicom_bytes.h"
#include "dicom/pixels_fixtures.h"
#include "dicom/toolkit.h"
#include "support/testdata.h"

namespace corvane::dicom {
namespace {

using corvane::testing::english;
using corvane::testing::frame_record;
using corvane::testing::frame_records;
using corvane::testing::made_record;
using corvane::testing::testdata;

const GrayFrame& gray(const DecodedFrame& frame) {
  return *std::get<std::shared_ptr<const GrayFrame>>(frame);
}
const RgbFrame& rgb(const DecodedFrame& frame) {
  return *std::get<std::shared_ptr<const RgbFrame>>(frame);
}

// Bit-exact comparison that counts NaN equal to NaN.
bool same_samples(std::span<const float> a, std::span<const float> b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](float x, float y) {
           return (std::isnan(x) && std::isnan(y)) || x == y;
         });
}

float largest_difference(std::span<const float> a, std::span<const float> b) {
  float out = 0;
  for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
    out = std::max(out, std::fabs(a[i] - b[i]));
  }
  return out;
}

// Sum of the finite samples and the count of NaN ones.
std::pair<double, std::size_t> sum_and_padding(const GrayFrame& frame) {
  double sum = 0;
  std::size_t padded = 0;
  for (const float v : frame.pixels) {
    if (std::isnan(v)) {
      ++padded;
    } else {
      sum += v;
    }
  }
  return {sum, padded};
}

// A checksum of either kind of frame.
std::uint64_t checksum(const DecodedFrame& frame) {
  std::uint64_t hash = 1469598103934665603ull;
  const auto mix = [&](const void* data, std::size_t size) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    for (std::size_t i = 0; i < size; ++i) {
      hash = (hash ^ bytes[i]) * 1099511628211ull;
    }
  };
  if (const auto* g = std::get_if<std::shared_ptr<const GrayFrame>>(&frame)) {
    mix((*g)->pixels.data(), (*g)->pixels.size() * sizeof(float));
  } else {
    const auto& c = rgb(frame);
    mix(c.pixels.data(), c.pixels.size());
  }
  return hash;
}

std::filesystem::path matrix(std::string_view syntax_name) {
  return testdata("dicom/ts-matrix/CTImage.dcm_" + std::string(syntax_name) + ".dcm");
}

class DicomPixelsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { initialize_dicom_toolkit(); }

  Result<DecodedFrame> decode(const std::filesystem::path& path, std::uint32_t frame = 0) {
    return decode_dicom_frame(cache, frame_record(path, frame));
  }

  PixelObjectCache cache;
  corvane::testing::TempFolder dir;
};

TEST_F(DicomPixelsTest, RegistryTellsWhichTransferSyntaxesLackADecoder) {
  struct Case {
    const char* uid;
    bool lacks;
  };
  const Case cases[] = {
      {"1.2.840.10008.1.2", false},
      {"1.2.840.10008.1.2.1", false},
      {"1.2.840.10008.1.2.2", false},
      {"1.2.840.10008.1.2.1.99", false},
      {"1.2.840.10008.1.2.5", false},
      {"1.2.840.10008.1.2.4.50", false},
      {"1.2.840.10008.1.2.4.51", false},
      {"1.2.840.10008.1.2.4.57", false},
      {"1.2.840.10008.1.2.4.70", false},
      {"1.2.840.10008.1.2.4.80", false},
      {"1.2.840.10008.1.2.4.81", false},
      {"1.2.840.10008.1.2.4.90", false},
      {"1.2.840.10008.1.2.4.91", false},
      {"1.2.840.10008.1.2.4.201", true},
      {"1.2.840.10008.1.2.4.203", true},
      {"1.2.840.10008.1.2.4.92", true},
      {"1.2.840.10008.1.2.4.100", true},
      {"1.2.840.10008.1.2.8.1", true},
      {"1.2.3.4", true},
      {"", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(lacks_pixel_decoder(c.uid), c.lacks) << c.uid;
  }
}

TEST_F(DicomPixelsTest, LosslessSyntaxesDecodeToIdenticalSamples) {
  const auto reference = decode(testdata("dicom/ts-matrix/CTImage.dcm"));
  ASSERT_TRUE(reference) << english(reference.error());
  EXPECT_EQ(gray(*reference).min, -3024);
  EXPECT_EQ(gray(*reference).max, 1378);
  for (const char* syntax : {"LittleEndianImplicitTransferSyntax_1.2.840.10008.1.2",
                             "LittleEndianExplicitTransferSyntax_1.2.840.10008.1.2.1",
                             "BigEndianExplicitTransferSyntax_1.2.840.10008.1.2.2",
                             "DeflatedExplicitVRLittleEndianTransferSyntax_1.2.840.10008.1.2.1.99",
                             "JPEGProcess14TransferSyntax_1.2.840.10008.1.2.4.57",
                             "JPEGProcess14SV1TransferSyntax_1.2.840.10008.1.2.4.70",
                             "JPEGLSLosslessTransferSyntax_1.2.840.10008.1.2.4.80",
                             "JPEG2000LosslessOnlyTransferSyntax_1.2.840.10008.1.2.4.90",
                             "RLELosslessTransferSyntax_1.2.840.10008.1.2.5"}) {
    SCOPED_TRACE(syntax);
    const auto frame = decode(matrix(syntax));
    ASSERT_TRUE(frame) << english(frame.error());
    EXPECT_TRUE(same_samples(gray(*frame).pixels, gray(*reference).pixels));
    EXPECT_EQ(gray(*frame).rescale_type, "HU");
  }
}

using Fragments = std::vector<std::vector<std::uint8_t>>;

// Writes `source` again with the fragments `edit` makes of its own, without an offset table.
void write_edited_fragments(const std::filesystem::path& source, const std::filesystem::path& target,
                            const std::function<void(Fragments&)>& edit) {
  DcmFileFormat file;
  ASSERT_TRUE(file.loadFile(source.c_str()).good());
  DcmDataset& data = *file.getDataset();
  DcmElement* element = nullptr;
  ASSERT_TRUE(data.findAndGetElement(DCM_PixelData, element).good());
  auto& pixels = static_cast<DcmPixelData&>(*element);
  E_TransferSyntax syntax = EXS_Unknown;
  const DcmRepresentationParameter* parameters = nullptr;
  pixels.getOriginalRepresentationKey(syntax, parameters);
  DcmPixelSequence* sequence = nullptr;
  ASSERT_TRUE(pixels.getEncapsulatedRepresentation(syntax, parameters, sequence).good());
  Fragments fragments;
  for (unsigned long i = 1; i < sequence->card(); ++i) {
    DcmPixelItem* item = nullptr;
    Uint8* bytes = nullptr;
    ASSERT_TRUE(sequence->getItem(item, i).good() && item->getUint8Array(bytes).good());
    fragments.emplace_back(bytes, bytes + item->getLength());
  }
  edit(fragments);
  auto* edited = new DcmPixelSequence(DCM_PixelSequenceTag);
  edited->insert(new DcmPixelItem(DCM_PixelItemTag));
  for (const auto& fragment : fragments) {
    auto* item = new DcmPixelItem(DCM_PixelItemTag);
    ASSERT_TRUE(item->putUint8Array(fragment.data(), static_cast<Uint32>(fragment.size())).good());
    edited->insert(item);
  }
  pixels.putOriginalRepresentation(syntax, parameters, edited);
  ASSERT_TRUE(file.saveFile(target.c_str(), syntax).good());
}

// Writes `source` again with its one frame split into `count` fragments of even length.
void write_refragmented(const std::filesystem::path& source, const std::filesystem::path& target,
                        std::size_t count) {
  write_edited_fragments(source, target, [&](Fragments& fragments) {
    std::vector<std::uint8_t> frame;
    for (const auto& fragment : fragments) {
      frame.insert(frame.end(), fragment.begin(), fragment.end());
    }
    fragments.clear();
    const std::size_t piece = frame.size() / count & ~std::size_t{1};
    for (std::size_t i = 0; i < count; ++i) {
      const auto begin = frame.begin() + static_cast<std::ptrdiff_t>(i * piece);
      fragments.emplace_back(begin,
                             i + 1 == count ? frame.end() : begin + static_cast<std::ptrdiff_t>(piece));
    }
  });
}

TEST_F(DicomPixelsTest, LosslessFramesInAnyNumberOfFragmentsDecodeToIdenticalSamples) {
  const auto reference = decode(testdata("dicom/ts-matrix/CTImage.dcm"));
  ASSERT_TRUE(reference) << english(reference.error());
  for (const char* syntax :
       {"RLELosslessTransferSyntax_1.2.840.10008.1.2.5", "JPEGProcess14TransferSyntax_1.2.840.10008.1.2.4.57",
        "JPEGProcess14SV1TransferSyntax_1.2.840.10008.1.2.4.70",
        "JPEGLSLosslessTransferSyntax_1.2.840.10008.1.2.4.80",
        "JPEG2000LosslessOnlyTransferSyntax_1.2.840.10008.1.2.4.90"}) {
    for (const std::size_t count : {1u, 2u, 3u, 4u, 7u}) {
      SCOPED_TRACE(std::string(syntax) + " in " + std::to_string(count) + " fragments");
      const auto path = dir.file(std::string(syntax) + "." + std::to_string(count) + ".dcm");
      write_refragmented(matrix(syntax), path, count);
      const auto frame = decode(path);
      ASSERT_TRUE(frame) << english(frame.error());
      EXPECT_TRUE(same_samples(gray(*frame).pixels, gray(*reference).pixels));
    }
  }
}

// Entry `entry` of the first frame's RLE header: 0 is the segment count, 1 to 15 the segment offsets.
void set_rle_entry(Fragments& fragments, std::size_t entry, std::uint32_t value) {
  for (std::size_t i = 0; i < 4; ++i) {
    fragments[0][4 * entry + i] = static_cast<std::uint8_t>(value >> (8 * i));
  }
}

TEST_F(DicomPixelsTest, RleFramesWithDamagedSegmentTablesDecodeAsTheirPixelsOrAreRefused) {
  const auto source = testdata("dicom/pydicom/SC_rgb_rle_2frame.dcm");
  const auto undamaged = decode(source);
  ASSERT_TRUE(undamaged) << english(undamaged.error());
  const auto& red = rgb(*undamaged).pixels;
  ASSERT_EQ(std::vector<std::uint8_t>(red.begin(), red.begin() + 4),
            (std::vector<std::uint8_t>{255, 0, 0, 255}));
  struct Case {
    const char* name;
    std::function<void(Fragments&)> edit;
    bool decodes;
  };
  const Case cases[] = {
      {"an unused offset past the data", [](Fragments& f) { set_rle_entry(f, 4, 0x00100000); }, true},
      {"every unused offset set",
       [](Fragments& f) {
         for (std::size_t entry = 4; entry <= 15; ++entry) {
           set_rle_entry(f, entry, 0xFFFFFFF0u - static_cast<std::uint32_t>(entry));
         }
       },
       true},
      {"the last offset past the data", [](Fragments& f) { set_rle_entry(f, 3, 1049040); }, false},
      {"no segments", [](Fragments& f) { set_rle_entry(f, 0, 0); }, false},
      {"16 segments", [](Fragments& f) { set_rle_entry(f, 0, 16); }, false},
      {"fewer segments than samples", [](Fragments& f) { set_rle_entry(f, 0, 2); }, false},
      {"the first segment not at 64", [](Fragments& f) { set_rle_entry(f, 1, 60); }, false},
      {"offsets going back", [](Fragments& f) { set_rle_entry(f, 3, 200); }, false},
      {"a frame shorter than its header", [](Fragments& f) { f[0].resize(40); }, false},
  };
  const std::string refused =
      "Couldn’t decode frame 1 (transfer syntax 1.2.840.10008.1.2.5): Invalid segment table in the RLE frame "
      "header";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto path = dir.file(std::string(c.name) + ".dcm");
    write_edited_fragments(source, path, c.edit);
    const auto frame = decode(path);
    if (c.decodes) {
      ASSERT_TRUE(frame) << english(frame.error());
      EXPECT_EQ(rgb(*frame).pixels, red);
    } else {
      ASSERT_FALSE(frame);
      EXPECT_EQ(english(frame.error()), refused);
    }
    const auto second = decode(path, 1);
    ASSERT_TRUE(second) << english(second.error());
  }
  const auto found = decode(testdata("dicom/fuzz-findings/rle-segment-offset-past-data.dcm"));
  ASSERT_FALSE(found);
  EXPECT_EQ(english(found.error()), refused);
}

TEST_F(DicomPixelsTest, JpegFramesWhoseMarkerSegmentsCannotBeWalkedAreRefused) {
  const std::string baseline = "JPEGProcess1TransferSyntax_1.2.840.10008.1.2.4.50";
  const std::string lossless = "JPEGLSLosslessTransferSyntax_1.2.840.10008.1.2.4.80";
  // The offset of the first marker `second` (after FF) in the first fragment.
  const auto marker_at = [](const Fragments& f, std::uint8_t second) {
    for (std::size_t i = 0; i + 1 < f[0].size(); ++i) {
      if (f[0][i] == 0xFF && f[0][i + 1] == second) {
        return i;
      }
    }
    throw std::runtime_error("no marker");
  };
  const auto put = [](Fragments& f, std::size_t at, std::vector<std::uint8_t> bytes) {
    std::copy(bytes.begin(), bytes.end(), f[0].begin() + static_cast<std::ptrdiff_t>(at));
  };
  struct Case {
    const char* name;
    const std::string& syntax;
    std::function<void(Fragments&)> edit;
  };
  const Case cases[] = {
      {"the quantisation table's marker made TEM with length 0", baseline,
       [&](Fragments& f) {
         put(f, marker_at(f, 0xDB), {0xFF, 0x01, 0x00, 0x00});
       }},
      {"a segment of length 0", baseline,
       [&](Fragments& f) {
         put(f, marker_at(f, 0xDB) + 2, {0x00, 0x00});
       }},
      {"a segment of length 1", baseline,
       [&](Fragments& f) {
         put(f, marker_at(f, 0xDB) + 2, {0x00, 0x01});
       }},
      {"a segment past the frame", baseline, [&](Fragments& f) { f[0].resize(marker_at(f, 0xDB) + 20); }},
      {"fill bytes and TEM before the frame header", baseline,
       [&](Fragments& f) {
         put(f, marker_at(f, 0xDB), {0xFF, 0xFF, 0xFF, 0x01});
       }},
      {"a reserved marker", baseline,
       [&](Fragments& f) {
         put(f, marker_at(f, 0xDB), {0xFF, 0x05});
       }},
      {"no start of image", baseline,
       [&](Fragments& f) {
         put(f, 0, {0xFF, 0x00});
       }},
      {"the end of image before the scan", baseline,
       [&](Fragments& f) {
         put(f, marker_at(f, 0xDB), {0xFF, 0xD9});
       }},
      {"no frame header before the scan", baseline,
       [&](Fragments& f) {
         put(f, marker_at(f, 0xC0), {0xFF, 0xE5});
       }},
      {"a JPEG-LS frame header of length 0", lossless,
       [&](Fragments& f) {
         put(f, marker_at(f, 0xF7) + 2, {0x00, 0x00});
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto path = dir.file(std::string(c.name) + ".dcm");
    write_edited_fragments(matrix(c.syntax), path, c.edit);
    const auto frame = decode(path);
    ASSERT_FALSE(frame);
    const std::string uid = c.syntax.substr(c.syntax.rfind('_') + 1);
    EXPECT_EQ(english(frame.error()), "Couldn’t decode frame 1 (transfer syntax " + uid +
                                          "): Damaged marker segments in the JPEG stream");
  }
  const auto found = decode(testdata("dicom/fuzz-findings/jpeg-marker-length-zero.dcm"));
  ASSERT_FALSE(found);
  EXPECT_EQ(
      english(found.error()),
      "Couldn’t decode frame 1 (transfer syntax 1.2.840.10008.1.2.4.53): Damaged marker segments in the "
      "JPEG stream");
}

TEST_F(DicomPixelsTest, LossySyntaxesStayWithinTheirBound) {
  const auto reference = decode(testdata("dicom/ts-matrix/CTImage.dcm"));
  ASSERT_TRUE(reference) << english(reference.error());
  struct Case {
    const char* syntax;
    // In Hounsfield units: about two quantisation steps of each file's own slope.
    float bound;
  };
  const Case cases[] = {
      {"JPEGProcess1TransferSyntax_1.2.840.10008.1.2.4.50", 65},      // slope 32.12, 8 bits
      {"JPEGProcess2_4TransferSyntax_1.2.840.10008.1.2.4.51", 36},    // slope 2.0, 12 bits
      {"JPEGProcess6_8TransferSyntax_1.2.840.10008.1.2.4.53", 36},    // slope 2.0, 12 bits
      {"JPEGProcess10_12TransferSyntax_1.2.840.10008.1.2.4.55", 36},  // slope 2.0, 12 bits
      {"JPEGLSLossyTransferSyntax_1.2.840.10008.1.2.4.81", 1},        // NEAR 1, slope 1
      {"JPEG2000TransferSyntax_1.2.840.10008.1.2.4.91", 5},           // slope 1
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.syntax);
    const auto frame = decode(matrix(c.syntax));
    ASSERT_TRUE(frame) << english(frame.error());
    ASSERT_EQ(gray(*frame).pixels.size(), gray(*reference).pixels.size());
    EXPECT_LE(largest_difference(gray(*frame).pixels, gray(*reference).pixels), c.bound);
  }
}

TEST_F(DicomPixelsTest, OtherFilesOfTheMatrixGiveTheirOwnResults) {
  struct Case {
    const char* file;
    std::string message;
  };
  const Case refused[] = {
      {"US-YBR_FULL_422-EVRLE.dcm",
       "Couldn’t decode frame 1 (transfer syntax 1.2.840.10008.1.2.1): Unsupported pixel format "
       "(YBR_FULL_422, 8 "
       "bit)"},
      {"no-pixel-spacing.dcm",
       "Couldn’t decode frame 1 (transfer syntax 1.2.840.10008.1.2.5): Unsupported pixel format (PALETTE "
       "COLOR, 8 "
       "bit)"},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.file);
    const auto frame = decode(testdata("dicom/ts-matrix") / c.file);
    ASSERT_FALSE(frame);
    EXPECT_EQ(english(frame.error()), c.message);
  }
  struct Decoded {
    const char* file;
    std::uint32_t frames;
    float min, max;
  };
  const Decoded decoded[] = {
      {"CT1_J2KR", 1, -1024, 1254},
      {"CT2_J2KR", 1, -2048, 1433},
      {"CT0012.fragmented_no_bot_jpeg_baseline.51.dcm", 2, -14, 1173},
  };
  for (const Decoded& c : decoded) {
    SCOPED_TRACE(c.file);
    for (std::uint32_t f = c.frames; f-- > 0;) {
      const auto frame = decode(testdata("dicom/ts-matrix") / c.file, f);
      ASSERT_TRUE(frame) << english(frame.error());
      if (f == c.frames - 1) {
        EXPECT_EQ(gray(*frame).min, c.min);
        EXPECT_EQ(gray(*frame).max, c.max);
      }
    }
  }
}

// Ranges agree with pydicom's decode of the same files (stored values through the modality transform,
// padding left out), except mlut_18.dcm, where pydicom keeps the bits above High Bit and we mask them.
TEST_F(DicomPixelsTest, RealFilesDecodeWithTheirTransformsAndPresentation) {
  struct Case {
    const char* file;
    std::uint32_t frame;
    float min, max;
    double sum;
    std::size_t padded;
    bool invert;
    bool voi_lut;
    VoiFunction function;
  };
  const Case cases[] = {
      {"ts-matrix/CTImage.dcm", 0, -3024, 1378, -248794693, 0, false, false, VoiFunction::Linear},
      {"series/GE/01.dcm", 0, -1023, 1712, -77141964, 62180, false, false, VoiFunction::Linear},
      {"pydicom/CT_small.dcm", 0, -896, 1167, -1950906, 0, false, false, VoiFunction::LinearExact},
      {"pydicom/MR_small.dcm", 0, 127, 2145, 2125338, 0, false, false, VoiFunction::Linear},
      {"encapsulation/CT1_UNC.explicit_little_endian.dcm", 0, -1024, 1254, -59752515, 55772, false, false,
       VoiFunction::LinearExact},
      {"pydicom-data/693_UNCI.dcm", 0, -3995, 1812, -269123384, 494, false, false, VoiFunction::Linear},
      {"pydicom-data/emri_small.dcm", 9, 0, 374, 483370, 0, false, false, VoiFunction::LinearExact},
      {"pydicom-data/liver.dcm", 2, 0, 1, 35220, 0, false, false, VoiFunction::LinearExact},
      {"pydicom-data/vlut_04.dcm", 0, 0, 255, 33772018, 0, false, true, VoiFunction::Lut},
      {"pydicom-data/mlut_18.dcm", 0, 0, 65535, 8697190668, 0, false, false, VoiFunction::LinearExact},
      {"pydicom-data/RG3_J2KR.dcm", 0, 0, 1023, 1030616989, 0, true, false, VoiFunction::Linear},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const auto frame = decode(testdata("dicom") / c.file, c.frame);
    ASSERT_TRUE(frame) << english(frame.error());
    const GrayFrame& g = gray(*frame);
    EXPECT_EQ(g.min, c.min);
    EXPECT_EQ(g.max, c.max);
    const auto [sum, padded] = sum_and_padding(g);
    EXPECT_EQ(sum, c.sum);
    EXPECT_EQ(padded, c.padded);
    EXPECT_EQ(g.invert, c.invert);
    EXPECT_EQ(g.voi_lut.has_value(), c.voi_lut);
    EXPECT_EQ(g.default_function, c.function);
  }
}

TEST_F(DicomPixelsTest, EnhancedMultiFrameAgreesAcrossSyntaxesInAnyOrder) {
  std::vector<FrameValues> reference;
  for (std::uint32_t f = 0; f < 10; ++f) {
    const auto frame = decode(testdata("dicom/pydicom-data/emri_small.dcm"), f);
    ASSERT_TRUE(frame) << english(frame.error());
    reference.push_back(gray(*frame).pixels);
  }
  for (const char* file : {"emri_small_RLE.dcm", "emri_small_big_endian.dcm",
                           "emri_small_jpeg_2k_lossless.dcm", "emri_small_jpeg_ls_lossless.dcm"}) {
    SCOPED_TRACE(file);
    for (const std::uint32_t f : {9u, 0u, 5u, 4u, 1u, 8u, 2u, 7u, 3u, 6u}) {
      const auto frame = decode(testdata("dicom/pydicom-data") / file, f);
      ASSERT_TRUE(frame) << english(frame.error());
      EXPECT_TRUE(same_samples(gray(*frame).pixels, reference[f])) << "frame " << f;
    }
  }
}

TEST_F(DicomPixelsTest, FragmentedFramesWithoutOffsetTableDecodeInAnyOrder) {
  const auto folder = testdata("dicom/encapsulation/encapsulated/multi-frame");
  std::vector<FrameValues> reference;
  for (std::uint32_t f = 0; f < 2; ++f) {
    const auto frame = decode(folder / "CT0012.explicit_little_endian.dcm", f);
    ASSERT_TRUE(frame) << english(frame.error());
    reference.push_back(gray(*frame).pixels);
  }
  struct Case {
    const char* file;
    float bound;
  };
  const Case cases[] = {
      {"CT0012.fragmented_no_bot_jpeg_lossless.57.dcm", 0},
      {"CT0012.fragmented_no_bot_jpeg_lossless.70.dcm", 0},
      {"CT0012.fragmented_no_bot_jpeg_ls.80.dcm", 0},
      {"CT0012.not_fragmented_bot_jpeg_ls.80.dcm", 0},
      {"CT0012.not_fragmented_no_bot_jpeg_ls.80.dcm", 0},
      {"CT0012.not_fragmented_bot_rle.dcm", 0},
      {"CT0012.not_fragmented_no_bot_rle.dcm", 0},
      {"CT0012.fragmented_no_bot_jpeg_ls.81.dcm", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    for (const std::uint32_t f : {1u, 0u}) {
      const auto frame = decode(folder / c.file, f);
      ASSERT_TRUE(frame) << english(frame.error());
      EXPECT_LE(largest_difference(gray(*frame).pixels, reference[f]), c.bound) << "frame " << f;
    }
  }
  const auto single = testdata("dicom/encapsulation/encapsulated/single-frame");
  const auto whole = decode(single / "CT1_UNC.explicit_little_endian.dcm");
  ASSERT_TRUE(whole) << english(whole.error());
  for (const char* file :
       {"CT1_UNC.fragmented_bot_jpeg_ls.80.dcm", "CT1_UNC.fragmented_no_bot_jpeg_ls.80.dcm"}) {
    SCOPED_TRACE(file);
    const auto frame = decode(single / file);
    ASSERT_TRUE(frame) << english(frame.error());
    EXPECT_TRUE(same_samples(gray(*frame).pixels, gray(*whole).pixels));
  }
}

TEST_F(DicomPixelsTest, ColourFramesBecomeRgbaWhateverTheirLayout) {
  const auto folder = testdata("dicom/pydicom-data");
  const auto interleaved = decode(folder / "color-px.dcm");
  ASSERT_TRUE(interleaved) << english(interleaved.error());
  const auto planar = decode(folder / "color-pl.dcm");
  ASSERT_TRUE(planar) << english(planar.error());
  EXPECT_EQ(rgb(*planar).pixels, rgb(*interleaved).pixels);
  EXPECT_EQ(rgb(*planar).width, 256u);
  EXPECT_EQ(rgb(*planar).height, 120u);

  const auto lossless = decode(folder / "JLSL_RGB_ILV0.dcm");
  ASSERT_TRUE(lossless) << english(lossless.error());
  for (const char* file : {"JLSL_RGB_ILV1.dcm", "JLSL_RGB_ILV2.dcm"}) {
    SCOPED_TRACE(file);
    const auto frame = decode(folder / file);
    ASSERT_TRUE(frame) << english(frame.error());
    EXPECT_EQ(rgb(*frame).pixels, rgb(*lossless).pixels);
  }

  // The second frame of a two-frame file: red becomes cyan; every alpha is 255.
  const auto second = decode(folder / "SC_rgb_2frame.dcm", 1);
  ASSERT_TRUE(second) << english(second.error());
  const auto& p = rgb(*second).pixels;
  EXPECT_EQ(std::vector<std::uint8_t>(p.begin(), p.begin() + 4),
            (std::vector<std::uint8_t>{0, 255, 255, 255}));
  for (std::size_t i = 3; i < p.size(); i += 4) {
    ASSERT_EQ(p[i], 255) << i;
  }
}

TEST_F(DicomPixelsTest, RefusesWhatItCannotShowWithTheRightMessage) {
  struct Case {
    const char* file;
    std::uint32_t frame;
    std::string message;
  };
  const Case cases[] = {
      {"pydicom-data/SC_ybr_full_uncompressed.dcm", 0,
       "Couldn’t decode frame 1 (transfer syntax 1.2.840.10008.1.2.1): Unsupported pixel format (YBR_FULL, 8 "
       "bit)"},
      {"pydicom-data/OT-PAL-8-face.dcm", 0,
       "Couldn’t decode frame 1 (transfer syntax 1.2.840.10008.1.2): Unsupported pixel format (PALETTE "
       "COLOR, 8 "
       "bit)"},
      {"pydicom/rtdose.dcm", 14,
       "Couldn’t decode frame 15 (transfer syntax 1.2.840.10008.1.2): Unsupported bit depth or inconsistent "
       "High Bit "
       "(allocated/stored/high: 32/32/31)"},
      {"pydicom-data/parametric_map_float.dcm", 0,
       "Couldn’t decode frame 1 (transfer syntax 1.2.840.10008.1.2.1): Missing Bits Stored"},
      {"pydicom/J2K_pixelrep_mismatch.dcm", 0,
       "Couldn’t decode frame 1 (transfer syntax 1.2.840.10008.1.2.4.90): Decoded pixel signedness differs "
       "from the "
       "DICOM header"},
      {"pydicom-data/liver_j2k.dcm", 1,
       "Couldn’t decode frame 2 (transfer syntax 1.2.840.10008.1.2.4.90): Encapsulated 1-bit pixel data is "
       "unsupported"},
      {"pydicom-data/HTJ2KLossless_08_RGB.dcm", 0,
       "No pixel decoder is available for transfer syntax 1.2.840.10008.1.2.4.201"},
      {"pydicom-data/emri_small_jpeg_2k_lossless_too_short.dcm", 0,
       "DICOM data ends before its declared length"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const auto frame = decode(testdata("dicom") / c.file, c.frame);
    ASSERT_FALSE(frame);
    EXPECT_EQ(english(frame.error()), c.message);
  }
}

TEST_F(DicomPixelsTest, CacheHoldsTheLastObject) {
  const auto path = testdata("dicom/pydicom-data/emri_small.dcm");
  const auto first = frame_record(path, 0);
  auto second = frame_record(path, 1);
  auto loaded = load_pixel_object(cache, first);
  ASSERT_TRUE(loaded);
  PixelObject* held = *loaded;
  EXPECT_EQ(*load_pixel_object(cache, second), held);
  // An equal path held in another shared value is the same file.
  second.path = std::make_shared<const std::filesystem::path>(*first.path);
  EXPECT_EQ(*load_pixel_object(cache, second), held);

  // An unknown syntax fails before the cache is asked, without the frame context.
  auto unknown = first;
  unknown.transfer_syntax = std::make_shared<const std::string>("1.2.3.4");
  const auto refused = decode_dicom_frame(cache, unknown);
  ASSERT_FALSE(refused);
  EXPECT_EQ(english(refused.error()), "No pixel decoder is available for transfer syntax 1.2.3.4");
  EXPECT_FALSE(cache.empty());

  // Another file releases the held object first, even when it cannot be opened.
  const auto missing = made_record(dir.path() / "missing.dcm", "1.2.840.10008.1.2.1", 1, 1);
  EXPECT_FALSE(load_pixel_object(cache, missing));
  EXPECT_TRUE(cache.empty());

  // A file above 384 MiB is refused before it is read.
  const auto large = dir.path() / "large.dcm";
  { std::ofstream(large, std::ios::binary).put('\0'); }
  std::filesystem::resize_file(large, 402653185);
  const auto too_large = load_pixel_object(cache, made_record(large, "1.2.840.10008.1.2.1", 1, 1));
  ASSERT_FALSE(too_large);
  EXPECT_EQ(english(too_large.error()), "DICOM file exceeds the size limit for a single object");
}

// A small image of the tests' own, written as an explicit VR little endian file.
std::filesystem::path write_image(const corvane::testing::TempFolder& dir, const std::string& name,
                                  const std::function<void(DcmDataset&)>& edit) {
  DcmFileFormat file;
  DcmDataset& set = *file.getDataset();
  set.putAndInsertString(DCM_SOPClassUID, UID_SecondaryCaptureImageStorage);
  set.putAndInsertString(DCM_SOPInstanceUID, "1.2.3.4");
  edit(set);
  const auto path = dir.path() / name;
  EXPECT_TRUE(file.saveFile(path.c_str(), EXS_LittleEndianExplicit).good());
  return path;
}

void rgb_elements(DcmDataset& set, std::uint16_t columns, std::uint16_t rows, bool planar) {
  set.putAndInsertUint16(DCM_Columns, columns);
  set.putAndInsertUint16(DCM_Rows, rows);
  set.putAndInsertUint16(DCM_SamplesPerPixel, 3);
  set.putAndInsertString(DCM_PhotometricInterpretation, "RGB");
  set.putAndInsertUint16(DCM_BitsAllocated, 8);
  set.putAndInsertUint16(DCM_BitsStored, 8);
  set.putAndInsertUint16(DCM_HighBit, 7);
  set.putAndInsertUint16(DCM_PixelRepresentation, 0);
  set.putAndInsertUint16(DCM_PlanarConfiguration, planar ? 1 : 0);
}

TEST_F(DicomPixelsTest, ChecksColourFramesBeforeDecoding) {
  const std::string syntax = "1.2.840.10008.1.2.1";
  struct Case {
    const char* name;
    std::function<void(DcmDataset&)> edit;
    std::uint32_t columns, rows, frame;
    std::string message;
  };
  const Case cases[] = {
      {"MONOCHROME2 without Samples per Pixel",
       [](DcmDataset& s) {
         s.putAndInsertString(DCM_PhotometricInterpretation, "MONOCHROME2");
         s.putAndInsertUint16(DCM_BitsAllocated, 16);
       },
       1, 1, 0, "Unsupported pixel format (MONOCHROME2, 16 bit)"},
      {"nothing at all", [](DcmDataset&) {}, 1, 1, 0, "Unsupported pixel format (, 0 bit)"},
      {"RGB without Planar Configuration",
       [](DcmDataset& s) {
         rgb_elements(s, 2, 1, false);
         s.findAndDeleteElement(DCM_PlanarConfiguration);
       },
       2, 1, 0, "Unsupported pixel format (RGB, 8 bit)"},
      {"4097 x 4096 before the decoder", [](DcmDataset& s) { rgb_elements(s, 4097, 4096, false); }, 4097,
       4096, 0, "DICOM frame exceeds the decoder’s size limit"},
      {"the object differs from the record", [](DcmDataset& s) { rgb_elements(s, 3, 1, false); }, 2, 1, 0,
       "Unexpected RGB pixel length"},
      {"the fourth frame",
       [](DcmDataset& s) {
         rgb_elements(s, 2, 1, false);
         s.putAndInsertString(DCM_PhotometricInterpretation, "YBR_FULL");
         s.putAndInsertString(DCM_NumberOfFrames, "4");
       },
       2, 1, 3, "Unsupported pixel format (YBR_FULL, 8 bit)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto path = write_image(dir, std::string(c.name) + ".dcm", c.edit);
    const auto frame = decode_dicom_frame(cache, made_record(path, syntax, c.columns, c.rows, c.frame));
    ASSERT_FALSE(frame);
    EXPECT_EQ(english(frame.error()), fmt::format("Couldn’t decode frame {} (transfer syntax {}): {}",
                                                  c.frame + 1, syntax, c.message));
  }
}

TEST_F(DicomPixelsTest, DecodesColourFramesUpToTheSizeLimit) {
  struct Case {
    const char* name;
    std::uint16_t columns, rows;
    bool planar;
  };
  const Case cases[] = {
      {"interleaved", 2, 1, false}, {"planes", 2, 1, true}, {"4096 x 4096", 4096, 4096, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::size_t n = std::size_t{c.columns} * c.rows;
    std::vector<Uint8> samples(3 * n);
    for (std::size_t i = 0; i < samples.size(); ++i) {
      samples[i] = static_cast<Uint8>(i * 11);
    }
    const auto path = write_image(dir, std::string(c.name) + ".dcm", [&](DcmDataset& s) {
      rgb_elements(s, c.columns, c.rows, c.planar);
      s.putAndInsertUint8Array(DCM_PixelData, samples.data(), static_cast<unsigned long>(samples.size()));
    });
    const auto frame = decode_dicom_frame(cache, made_record(path, "1.2.840.10008.1.2.1", c.columns, c.rows));
    ASSERT_TRUE(frame) << english(frame.error());
    const RgbFrame& picture = rgb(*frame);
    EXPECT_EQ(picture.pixels, make_rgb_frame(c.columns, c.rows, c.planar, samples).pixels);
    EXPECT_EQ(decoded_frame_bytes(*frame), 4 * n);
  }
  // Planes R R, G G, B B and interleaved R G B R G B of the same two pixels.
  const std::vector<std::uint8_t> expected = {1, 3, 5, 255, 2, 4, 6, 255};
  EXPECT_EQ(make_rgb_frame(2, 1, true, std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6}).pixels, expected);
  EXPECT_EQ(make_rgb_frame(2, 1, false, std::vector<std::uint8_t>{1, 3, 5, 2, 4, 6}).pixels, expected);
}

// A deflated file of a 16-bit grey image whose Pixel Data declare 2 x columns x rows x frames zero bytes, of
// which the first `written` are in the deflate stream; the zeros are deflated a chunk at a time.
void write_deflated_image(const std::filesystem::path& path, std::uint16_t columns, std::uint16_t rows,
                          std::uint32_t frames, std::uint64_t written) {
  using corvane::testing::DicomBytes;
  auto file = corvane::testing::dicom_file_start(true, "1.2.840.10008.1.2.1.99");
  DicomBytes set;
  set.element(0x0008, 0x0016, "UI", "1.2.840.10008.5.1.4.1.1.7");
  set.element(0x0008, 0x0060, "CS", "OT");
  set.element(0x0020, 0x000D, "UI", "1.2.3");
  set.element(0x0020, 0x000E, "UI", "1.2.3.1");
  set.element_u16(0x0028, 0x0002, "US", 1);
  set.element(0x0028, 0x0004, "CS", "MONOCHROME2");
  set.element(0x0028, 0x0008, "IS", std::to_string(frames));
  set.element_u16(0x0028, 0x0010, "US", rows);
  set.element_u16(0x0028, 0x0011, "US", columns);
  set.element_u16(0x0028, 0x0100, "US", 16);
  set.element_u16(0x0028, 0x0101, "US", 16);
  set.element_u16(0x0028, 0x0102, "US", 15);
  set.element_u16(0x0028, 0x0103, "US", 0);
  set.header(0x7FE0, 0x0010, "OW", static_cast<std::uint32_t>(2ull * columns * rows * frames));

  z_stream z{};
  ASSERT_EQ(deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY), Z_OK);
  std::vector<std::uint8_t> zeros(1 << 20, 0);
  std::vector<std::uint8_t> out(1 << 16);
  const auto feed = [&](const std::uint8_t* in, std::size_t size, int flush) {
    z.next_in = const_cast<Bytef*>(in);
    z.avail_in = static_cast<uInt>(size);
    do {
      z.next_out = out.data();
      z.avail_out = static_cast<uInt>(out.size());
      deflate(&z, flush);
      file.bytes.insert(file.bytes.end(), out.data(), z.next_out);
    } while (z.avail_out == 0);
  };
  feed(set.bytes.data(), set.size(), Z_NO_FLUSH);
  for (std::uint64_t left = written; left > 0;) {
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(left, zeros.size()));
    feed(zeros.data(), n, Z_NO_FLUSH);
    left -= n;
  }
  feed(nullptr, 0, Z_FINISH);
  deflateEnd(&z);
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(file.bytes.data()), static_cast<std::streamsize>(file.size()));
}

TEST_F(DicomPixelsTest, DeflatedImagesBeyondTheLimitsAreRefusedBeforeTheyAreInflated) {
  struct Case {
    const char* name;
    std::uint16_t columns, rows;
    std::uint32_t frames;
    std::uint64_t written;
    std::string message;
  };
  const Case cases[] = {
      // The whole image, 426 KB deflated: a frame beyond the decoder's limit.
      {"14800 x 14800", 14800, 14800, 1, 2ull * 14800 * 14800,
       "Couldn’t decode frame 1 (transfer syntax 1.2.840.10008.1.2.1.99): DICOM frame exceeds the decoder’s "
       "size limit"},
      // Frames within the limit, Pixel Data beyond the budget; only its first MiB is there, so the refusal
      // comes from the declared length, not from bytes inflated.
      {"13 frames of 4096 x 4096", 4096, 4096, 13, 1 << 20,
       "Inflated DICOM data set exceeds the size limit for a single object"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto path = dir.file(std::string(c.name) + ".dcm");
    write_deflated_image(path, c.columns, c.rows, c.frames, c.written);
    const auto frame =
        decode_dicom_frame(cache, made_record(path, "1.2.840.10008.1.2.1.99", c.columns, c.rows));
    ASSERT_FALSE(frame);
    EXPECT_EQ(english(frame.error()), c.message);
    EXPECT_TRUE(cache.empty());
  }
}

TEST_F(DicomPixelsTest, SizesFramesAsTheFrameCacheCountsThem) {
  const auto frame = decode(testdata("dicom/pydicom-data/vlut_04.dcm"));
  ASSERT_TRUE(frame) << english(frame.error());
  EXPECT_EQ(decoded_frame_bytes(*frame), 4u * 512 * 512 + 2u * 256);
  const DecodedFrame copy = *frame;
  EXPECT_EQ(&gray(copy), &gray(*frame));
}

TEST(DicomPixelsThreadsTest, SeveralThreadsDecodeCompressedFramesAtOnce) {
  initialize_dicom_toolkit();
  std::vector<FrameRecord> records;
  for (const char* file :
       {"ts-matrix/CTImage.dcm_JPEGProcess14SV1TransferSyntax_1.2.840.10008.1.2.4.70.dcm",
        "ts-matrix/CTImage.dcm_JPEGProcess1TransferSyntax_1.2.840.10008.1.2.4.50.dcm",
        "ts-matrix/CTImage.dcm_JPEGLSLosslessTransferSyntax_1.2.840.10008.1.2.4.80.dcm",
        "ts-matrix/CTImage.dcm_JPEG2000TransferSyntax_1.2.840.10008.1.2.4.91.dcm",
        "ts-matrix/CTImage.dcm_RLELosslessTransferSyntax_1.2.840.10008.1.2.5.dcm",
        "pydicom-data/emri_small_jpeg_2k_lossless.dcm", "pydicom-data/JLSL_RGB_ILV0.dcm",
        "encapsulation/encapsulated/multi-frame/CT0012.fragmented_no_bot_jpeg_ls.80.dcm"}) {
    for (auto& record : frame_records(testdata("dicom") / file)) {
      records.push_back(std::move(record));
    }
  }
  std::vector<std::uint64_t> expected;
  {
    PixelObjectCache cache;
    for (const auto& record : records) {
      const auto frame = decode_dicom_frame(cache, record);
      ASSERT_TRUE(frame) << english(frame.error());
      expected.push_back(checksum(*frame));
    }
  }
  constexpr std::size_t thread_count = 4;
  std::vector<std::vector<std::uint64_t>> found(thread_count, std::vector<std::uint64_t>(records.size()));
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < thread_count; ++t) {
    threads.emplace_back([&, t] {
      PixelObjectCache cache;
      // Each thread walks the records from its own starting point.
      for (std::size_t k = 0; k < records.size(); ++k) {
        const std::size_t i = (k + t * records.size() / thread_count) % records.size();
        const auto frame = decode_dicom_frame(cache, records[i]);
        found[t][i] = frame ? checksum(*frame) : 0;
      }
    });
  }
  for (auto& thread : threads) {
    thread.join();
  }
  for (std::size_t t = 0; t < thread_count; ++t) {
    EXPECT_EQ(found[t], expected) << "thread " << t;
  }
}

}  // namespace
}  // namespace corvane::dicom
