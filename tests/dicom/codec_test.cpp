// Our JPEG 2000 and JPEG-LS frame decoders: bit-exact against raw references, the header checks that guard
// the frame buffer, strict refusal of truncated streams, and where frames start among fragments.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcpixseq.h>
#include <dcmtk/dcmdata/dcpxitem.h>

#include "dicom/frame_codec.h"
#include "dicom/jpeg2000_codec.h"
#include "dicom/jpegls_codec.h"
#include "dicom/pixels_fixtures.h"
#include "support/testdata.h"

namespace corvane::dicom {
namespace {

using corvane::testing::read_file_bytes;
using corvane::testing::testdata;
using Decoder = std::function<OFCondition(std::span<const std::uint8_t>, const ImageDescription&,
                                          std::span<std::uint8_t>)>;

// Runs the JPEG 2000 and JPEG-LS decoders from tables whose rows pair a codestream with the
// ImageDescription that a data set would supply. Output buffers are sized from the description or
// the raw reference, not from the codestream, so a mismatch between the two has to be refused
// before pixels are written. The later tests build pixel sequences in memory and check where each
// frame starts and how its fragments are joined. Their item numbers count the offset table as item
// 0, so fragments start at 1.
ImageDescription image(std::uint32_t columns, std::uint32_t rows, std::uint32_t samples, std::uint32_t bits,
                       bool is_signed, bool planar = false) {
  ImageDescription out;
  out.columns = columns;
  out.rows = rows;
  out.samples_per_pixel = samples;
  out.bits_allocated = bits;
  out.is_signed = is_signed;
  out.planar = planar;
  out.photometric = samples == 1 ? "MONOCHROME2" : "RGB";
  return out;
}

// Interleaved samples rearranged into one plane per component.
std::vector<std::uint8_t> to_planes(const std::vector<std::uint8_t>& interleaved, std::size_t samples) {
  // Counts one byte per sample, so this fits 8-bit references only.
  const std::size_t pixels = interleaved.size() / samples;
  std::vector<std::uint8_t> planes(interleaved.size());
  for (std::size_t p = 0; p < pixels; ++p) {
    for (std::size_t c = 0; c < samples; ++c) {
      // With two RGB pixels, the green of the first moves from index 1 to 1 × 2 + 0 = 2, right
      // after both reds.
      planes[c * pixels + p] = interleaved[p * samples + c];
    }
  }
  return planes;
}

// Both decoders fit one signature, so a table row can carry its decoder as a value.
const Decoder jpeg2000 = decode_jpeg2000_codestream;
const Decoder jpegls = decode_jpegls_codestream;

TEST(FrameCodecTest, DecodesBitExactlyToTheRawReferences) {
  struct Case {
    const char* name;
    const char* codestream;
    const char* raw;
    ImageDescription image;
    Decoder decode;
    // The raw file is interleaved, so a row that asks the decoder for planes must set this too, or
    // the reference would be in the wrong order.
    bool planar_reference = false;
  };
  const Case cases[] = {
      {"CT, 16-bit signed JPEG 2000", "codecs/CT1.j2k", "codecs/CT1.RAW", image(512, 512, 1, 16, true),
       jpeg2000},
      {"NM, 16-bit signed JPEG 2000", "codecs/NM1.j2k", "codecs/NM1.RAW", image(256, 1024, 1, 16, true),
       jpeg2000},
      {"US, 8-bit RGB JPEG 2000", "codecs/US1.j2k", "codecs/US1.RAW", image(640, 480, 3, 8, false), jpeg2000},
      {"US, 8-bit RGB JPEG 2000 into planes", "codecs/US1.j2k", "codecs/US1.RAW",
       image(640, 480, 3, 8, false, true), jpeg2000, true},
      {"CT, 16-bit JPEG-LS", "codecs/CT2.JLS", "codecs/CT2.RAW", image(512, 512, 1, 16, true), jpegls},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto codestream = read_file_bytes(testdata(c.codestream));
    auto expected = read_file_bytes(testdata(c.raw));
    if (c.planar_reference) {
      expected = to_planes(expected, c.image.samples_per_pixel);
    }
    // Ties the description to the reference file before decoding into a buffer of that size. For
    // the US picture both must be 640 × 480 × 3 = 921600 bytes.
    ASSERT_EQ(c.image.frame_bytes(), expected.size());
    std::vector<std::uint8_t> out(expected.size());
    const OFCondition decoded = c.decode(codestream, c.image, out);
    ASSERT_TRUE(decoded.good()) << decoded.text();
    EXPECT_TRUE(out == expected);
  }
}

TEST(FrameCodecTest, RefusesCodestreamsThatDoNotFitTheDataSetWithoutWriting) {
  struct Case {
    const char* name;
    const char* codestream;
    ImageDescription image;
    Decoder decode;
    // True only for the row refused over its sign. Callers can tell that refusal from the others
    // through is_signedness_mismatch, so the other rows must not report it. JPEG-LS streams carry
    // no sign, so no JPEG-LS row sets it.
    bool signedness = false;
  };
  const Case cases[] = {
      {"J2K wider than Columns", "codecs/CT1.j2k", image(256, 512, 1, 16, true), jpeg2000},
      {"J2K taller than Rows", "codecs/CT1.j2k", image(512, 256, 1, 16, true), jpeg2000},
      {"J2K grey for three samples", "codecs/CT1.j2k", image(512, 512, 3, 16, true), jpeg2000},
      {"J2K 16-bit precision in 8 bits", "codecs/CT1.j2k", image(512, 512, 1, 8, true), jpeg2000},
      {"J2K signed for unsigned pixels", "codecs/CT1.j2k", image(512, 512, 1, 16, false), jpeg2000, true},
      {"J2K RGB for one sample", "codecs/US1.j2k", image(640, 480, 1, 8, false), jpeg2000},
      {"JPEG-LS wider than Columns", "codecs/CT2.JLS", image(256, 512, 1, 16, false), jpegls},
      {"JPEG-LS three samples", "codecs/CT2.JLS", image(512, 512, 3, 16, false), jpegls},
      {"JPEG-LS 16-bit precision in 8 bits", "codecs/CT2.JLS", image(512, 512, 1, 8, false), jpegls},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto codestream = read_file_bytes(testdata(c.codestream));
    // The buffer has the size of the wrong description. For 256 columns it holds 256 × 512 × 2 =
    // 262144 bytes, half of what the 512-column picture needs, so decoding first and checking
    // later would overrun it. The 0xAB filling makes an earlier write visible as well.
    std::vector<std::uint8_t> out(c.image.frame_bytes(), 0xAB);
    const OFCondition decoded = c.decode(codestream, c.image, out);
    EXPECT_TRUE(decoded.bad());
    EXPECT_EQ(is_signedness_mismatch(decoded), c.signedness) << decoded.text();
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](std::uint8_t b) { return b == 0xAB; }));
  }
}

TEST(FrameCodecTest, TruncatedCodestreamsFailInsteadOfDecodingPartly) {
  struct Case {
    const char* name;
    const char* codestream;
    ImageDescription image;
    Decoder decode;
  };
  const Case cases[] = {
      {"JPEG 2000", "codecs/CT1.j2k", image(512, 512, 1, 16, true), jpeg2000},
      {"JPEG-LS", "codecs/CT2.JLS", image(512, 512, 1, 16, false), jpegls},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto codestream = read_file_bytes(testdata(c.codestream));
    // The front half keeps the header, which still matches the description, so the failure must
    // come from the missing picture data.
    codestream.resize(codestream.size() / 2);
    std::vector<std::uint8_t> out(c.image.frame_bytes());
    EXPECT_TRUE(c.decode(codestream, c.image, out).bad());
  }
}

// A pixel sequence: the offset table, then one fragment per entry.
std::unique_ptr<DcmPixelSequence> sequence(const std::vector<std::uint8_t>& offset_table,
                                           const std::vector<std::vector<std::uint8_t>>& fragments) {
  auto out = std::make_unique<DcmPixelSequence>(DCM_PixelSequenceTag);
  const auto add = [&](const std::vector<std::uint8_t>& bytes) {
    // The sequence takes ownership of the item on insert and deletes it with itself, so there is
    // no delete here.
    auto* item = new DcmPixelItem(DCM_PixelItemTag);
    item->putUint8Array(bytes.data(), static_cast<Uint32>(bytes.size()));
    out->insert(item);
  };
  // Added even when empty, because the first item of a pixel sequence is the offset table. Without
  // it, the first fragment would be taken for the table.
  add(offset_table);
  for (const auto& fragment : fragments) {
    add(fragment);
  }
  return out;
}

std::vector<std::uint8_t> le32s(std::initializer_list<std::uint32_t> values) {
  std::vector<std::uint8_t> out;
  for (const std::uint32_t v : values) {
    // Lowest byte first, as offset table entries are stored: 24 becomes 18 00 00 00 in
    // hexadecimal.
    for (int shift = 0; shift < 32; shift += 8) {
      out.push_back(static_cast<std::uint8_t>(v >> shift));
    }
  }
  return out;
}

TEST(FrameCodecTest, FindsEachFramesFirstFragment) {
  const std::vector<std::uint8_t> soi = {0xFF, 0xD8, 0xFF, 0xF7};
  const std::vector<std::uint8_t> soc = {0xFF, 0x4F, 0xFF, 0x51};
  // Starts with the same FF 4F as a real codestream but lacks the FF 51 after it, so it must not
  // count as a frame start.
  const std::vector<std::uint8_t> packet = {0xFF, 0x4F, 0x12, 0x34};
  const std::vector<std::uint8_t> data = {0x01, 0x02, 0x03, 0x04};
  struct Case {
    const char* name;
    std::vector<std::uint8_t> offset_table;
    std::vector<std::vector<std::uint8_t>> fragments;
    std::uint32_t frames;
    FrameStartMarker marker;
    // Item numbers of the first fragments, or empty when the frames cannot be told apart. Offset
    // 24 skips two fragments of 12 bytes and lands on item 3, while offset 20 falls inside the
    // second fragment and gives nothing. Without a table, equal counts of fragments and frames
    // need no markers, but three start markers for two frames are ambiguous.
    std::vector<std::uint32_t> starts;
  };
  const Case cases[] = {
      {"one fragment per frame", {}, {data, data, data}, 3, FrameStartMarker::Jpeg, {1, 2, 3}},
      {"a single frame in pieces", {}, {soi, data, data}, 1, FrameStartMarker::Jpeg, {1}},
      // Fragments are 4 bytes, 12 with their item header.
      {"offset table", le32s({0, 24}), {data, data, data, data}, 2, FrameStartMarker::Jpeg, {1, 3}},
      {"offset table between fragments", le32s({0, 20}), {data, data, data}, 2, FrameStartMarker::Jpeg, {}},
      {"JPEG start markers", {}, {soi, data, soi, data, data}, 2, FrameStartMarker::Jpeg, {1, 3}},
      {"JPEG 2000 SOC and SIZ, not SOC alone",
       {},
       {soc, packet, soc, data},
       2,
       FrameStartMarker::Jpeg2000,
       {1, 3}},
      {"more starts than frames", {}, {soi, soi, soi, data}, 2, FrameStartMarker::Jpeg, {}},
      {"fewer fragments than frames", {}, {soi}, 2, FrameStartMarker::Jpeg, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto pixels = sequence(c.offset_table, c.fragments);
    EXPECT_EQ(frame_first_fragments(*pixels, c.frames, c.marker), c.starts);
  }
}

TEST(FrameCodecTest, JoinsAFramesFragmentsUpToTheNextFrame) {
  const std::vector<std::uint8_t> first = {0xFF, 0x4F, 0xFF, 0x51, 1, 2};
  const std::vector<std::uint8_t> packet = {0xFF, 0x4F, 3, 4};
  const std::vector<std::uint8_t> second = {0xFF, 0x4F, 0xFF, 0x51, 5, 6};
  // Item 0 is the empty offset table, frame 0 is items 1 and 2, and frame 1 is items 3 and 4.
  auto pixels = sequence({}, {first, packet, second, packet});
  FrameBytes frame;
  ASSERT_TRUE(join_frame_fragments(*pixels, 2, 0, 1, FrameStartMarker::Jpeg2000, frame).good());
  EXPECT_EQ(frame.bytes, (std::vector<std::uint8_t>{0xFF, 0x4F, 0xFF, 0x51, 1, 2, 0xFF, 0x4F, 3, 4}));
  // The item where the next frame starts.
  EXPECT_EQ(frame.next, 3u);
  // Without a known start the decoder finds the frame itself.
  ASSERT_TRUE(join_frame_fragments(*pixels, 2, 1, 0, FrameStartMarker::Jpeg2000, frame).good());
  // The start was passed as 0, which cannot be a real one because item 0 is the offset table. The
  // same FrameBytes is used again, so joining must replace the earlier bytes and not append to
  // them.
  EXPECT_EQ(frame.bytes, (std::vector<std::uint8_t>{0xFF, 0x4F, 0xFF, 0x51, 5, 6, 0xFF, 0x4F, 3, 4}));
  // After the last frame this is one past the last item.
  EXPECT_EQ(frame.next, 5u);
}

}  // namespace
}  // namespace corvane::dicom
