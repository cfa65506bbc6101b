// Fragment bookkeeping and the single-frame codec base: the caller finds a frame's first fragment once per
// object; a decoder joins fragments up to the next one that opens a frame.
#include "dicom/frame_codec.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <numeric>

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcerror.h>
#include <dcmtk/dcmdata/dcitem.h>
#include <dcmtk/dcmdata/dcpixseq.h>
#include <dcmtk/dcmdata/dcpxitem.h>

#include "dicom/elements.h"
#include "numeric.h"

namespace corvane::dicom {

namespace {

// The toolkit's module number for conditions of our own decoders.
constexpr unsigned short decoder_module = 0x4356;

// The second prefix `opens_frame` accepts for JPEG 2000, for frames stored with a file wrapper
// instead of as a bare codestream.
constexpr std::array<std::uint8_t, 12> jp2_signature = {0x00, 0x00, 0x00, 0x0C, 0x6A, 0x50,
                                                        0x20, 0x20, 0x0D, 0x0A, 0x87, 0x0A};

// Index 0 is the Basic Offset Table and the frame data starts at index 1. The span points at
// memory the pixel item holds, so it must not outlive the sequence. A missing item, a zero length
// and a failed read all give an empty span.
std::span<const std::uint8_t> fragment_bytes(DcmPixelSequence& sequence, std::uint32_t index) {
  DcmPixelItem* item = nullptr;
  if (sequence.getItem(item, index).bad() || item == nullptr) {
    return {};
  }
  Uint8* bytes = nullptr;
  const Uint32 length = item->getLength();
  if (length == 0 || item->getUint8Array(bytes).bad() || bytes == nullptr) {
    return {};
  }
  return {bytes, length};
}

// Asks for the length alone, so offsets and totals can be added up without fetching the fragment's
// bytes.
std::uint32_t fragment_length(DcmPixelSequence& sequence, std::uint32_t index) {
  DcmPixelItem* item = nullptr;
  if (sequence.getItem(item, index).bad() || item == nullptr) {
    return 0;
  }
  return item->getLength();
}

// Frame starts from the Basic Offset Table: each offset must be the start of a fragment, counted from the
// first fragment's item header.
std::vector<std::uint32_t> starts_from_offset_table(DcmPixelSequence& sequence, std::uint32_t frames) {
  const auto table = fragment_bytes(sequence, 0);
  // The table must hold exactly one 4-byte offset per frame. An empty table, which the standard
  // allows, ends here too, and the caller turns to the frame markers.
  if (table.size() != std::size_t{frames} * 4) {
    return {};
  }
  std::vector<std::uint32_t> starts;
  starts.reserve(frames);
  const std::uint32_t count = static_cast<std::uint32_t>(sequence.card());
  std::uint64_t position = 0;
  std::uint32_t index = 1;
  for (std::uint32_t frame = 0; frame < frames; ++frame) {
    const std::uint8_t* p = table.data() + std::size_t{frame} * 4;
    // The offsets are little endian and are put together byte by byte, so neither host byte order
    // nor alignment matters.
    const std::uint64_t offset = std::uint64_t{p[0]} | (std::uint64_t{p[1]} << 8) |
                                 (std::uint64_t{p[2]} << 16) | (std::uint64_t{p[3]} << 24);
    // `position` is the offset of fragment `index`, and each fragment adds its length plus an
    // 8-byte item header. Fragments of 100, 50 and 80 bytes start at 0, 108 and 166, so a table of
    // 0 and 166 gives the starts 1 and 3. Both variables carry over between frames, making this a
    // single pass.
    while (index < count && position < offset) {
      position += std::uint64_t{fragment_length(sequence, index)} + 8;
      ++index;
    }
    // An offset that falls inside a fragment or past the last one, goes backwards, or repeats the
    // previous start discards the whole table.
    if (index >= count || position != offset || (!starts.empty() && starts.back() >= index)) {
      return {};
    }
    starts.push_back(index);
  }
  return starts;
}

}  // namespace

// None means that this code knows no byte pattern for the syntax; `frame_first_fragments` then
// relies on the fragment count and the offset table alone.
std::optional<FrameStartMarker> frame_start_marker(E_TransferSyntax syntax) {
  switch (syntax) {
    case EXS_JPEGProcess1:
    case EXS_JPEGProcess2_4:
    case EXS_JPEGProcess3_5:
    case EXS_JPEGProcess6_8:
    case EXS_JPEGProcess7_9:
    case EXS_JPEGProcess10_12:
    case EXS_JPEGProcess11_13:
    case EXS_JPEGProcess14:
    case EXS_JPEGProcess15:
    case EXS_JPEGProcess16_18:
    case EXS_JPEGProcess17_19:
    case EXS_JPEGProcess20_22:
    case EXS_JPEGProcess21_23:
    case EXS_JPEGProcess24_26:
    case EXS_JPEGProcess25_27:
    case EXS_JPEGProcess28:
    case EXS_JPEGProcess29:
    case EXS_JPEGProcess14SV1:
    case EXS_JPEGLSLossless:
    case EXS_JPEGLSLossy:
      return FrameStartMarker::Jpeg;
    case EXS_JPEG2000LosslessOnly:
    case EXS_JPEG2000:
    case EXS_JPEG2000MulticomponentLosslessOnly:
    case EXS_JPEG2000Multicomponent:
      return FrameStartMarker::Jpeg2000;
    default:
      return std::nullopt;
  }
}

// A fragment shorter than the prefix, including an empty one, does not open a frame.
bool opens_frame(std::span<const std::uint8_t> fragment, FrameStartMarker marker) {
  const auto starts_with = [&](std::span<const std::uint8_t> prefix) {
    return fragment.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), fragment.begin());
  };
  switch (marker) {
    case FrameStartMarker::Jpeg:
      return starts_with(std::array<std::uint8_t, 2>{0xFF, 0xD8});
    case FrameStartMarker::Jpeg2000:
      // FF 4F alone also occurs inside packet data; SIZ always follows SOC.
      return starts_with(std::array<std::uint8_t, 4>{0xFF, 0x4F, 0xFF, 0x51}) || starts_with(jp2_signature);
  }
  return false;
}

std::vector<std::uint32_t> frame_first_fragments(DcmPixelSequence& sequence, std::uint32_t frames,
                                                 std::optional<FrameStartMarker> marker) {
  const auto count = static_cast<std::uint32_t>(sequence.card());
  // `count` includes the offset table, so `count - 1` fragments carry data. With fewer fragments
  // than frames no assignment is possible, and the empty result reports it.
  if (count < 2 || frames == 0 || count - 1 < frames) {
    return {};
  }
  std::vector<std::uint32_t> starts;
  // A single frame begins at fragment 1 however many there are, and with one fragment per frame
  // the starts are 1, 2, 3 and so on. Neither case has to look at the offset table or at any
  // fragment bytes.
  if (frames == 1 || count - 1 == frames) {
    starts.resize(frames);
    std::iota(starts.begin(), starts.end(), 1u);
    return starts;
  }
  starts = starts_from_offset_table(sequence, frames);
  if (!starts.empty() || !marker) {
    return starts;
  }
  for (std::uint32_t index = 1; index < count; ++index) {
    if (opens_frame(fragment_bytes(sequence, index), *marker)) {
      starts.push_back(index);
    }
  }
  // The marker scan counts only if it finds exactly one start per frame, the first at fragment 1.
  // Otherwise some fragment would belong to no frame or to the wrong one.
  if (starts.size() != frames || starts.front() != 1) {
    return {};
  }
  return starts;
}

OFCondition join_fragments(DcmPixelSequence& sequence, std::uint32_t first, std::uint32_t end,
                           std::vector<std::uint8_t>& out) {
  std::uint64_t total = 0;
  for (std::uint32_t index = first; index < end; ++index) {
    total += fragment_length(sequence, index);
  }
  out.clear();
  out.reserve(static_cast<std::size_t>(total));
  for (std::uint32_t index = first; index < end; ++index) {
    DcmPixelItem* item = nullptr;
    Uint8* bytes = nullptr;
    if (sequence.getItem(item, index).bad() || item == nullptr) {
      return EC_IllegalCall;
    }
    if (item->getLength() > 0 && (item->getUint8Array(bytes).bad() || bytes == nullptr)) {
      return EC_CorruptedData;
    }
    out.insert(out.end(), bytes, bytes + item->getLength());
  }
  return EC_Normal;
}

OFCondition join_frame_fragments(DcmPixelSequence& sequence, std::uint32_t frames, std::uint32_t frame,
                                 std::uint32_t first, FrameStartMarker marker, FrameBytes& out) {
  const auto count = static_cast<std::uint32_t>(sequence.card());
  if (first == 0) {
    const auto starts = frame_first_fragments(sequence, frames, marker);
    if (frame >= starts.size()) {
      return decoder_condition(1, "Cannot find the first fragment of the frame");
    }
    first = starts[frame];
  }
  if (first >= count) {
    return decoder_condition(2, "The frame's first fragment lies past the pixel data");
  }
  std::uint32_t end = first + 1;
  if (frames == 1) {
    end = count;
  } else if (count - 1 != frames) {
    while (end < count && !opens_frame(fragment_bytes(sequence, end), marker)) {
      ++end;
    }
  }
  if (OFCondition joined = join_fragments(sequence, first, end, out.bytes); joined.bad()) {
    return joined;
  }
  out.next = end;
  return EC_Normal;
}

// Starting from a 64-bit factor keeps the product from being computed in 32 bits: 40000 by 40000
// pixels with 3 samples of 8 bits take 4800000000 bytes.
std::uint64_t ImageDescription::frame_bytes() const {
  return std::uint64_t{rows} * columns * samples_per_pixel * (bits_allocated / 8);
}

// The checks come before the first assignment, so `out` is untouched on failure. Photometric
// Interpretation may be missing and is then empty.
OFCondition read_image_description(DcmItem& dataset, ImageDescription& out) {
  const auto rows = read_int_element(dataset, DCM_Rows);
  const auto columns = read_int_element(dataset, DCM_Columns);
  const auto samples = read_int_element(dataset, DCM_SamplesPerPixel);
  const auto bits = read_int_element(dataset, DCM_BitsAllocated);
  const auto representation = read_int_element(dataset, DCM_PixelRepresentation);
  if (!rows || !columns || !samples || !bits || !representation || *rows <= 0 || *columns <= 0 ||
      *samples <= 0) {
    return decoder_condition(3,
                             "The data set lacks a valid Rows, Columns, Samples per Pixel, Bits Allocated "
                             "or Pixel Representation");
  }
  if (*bits != 8 && *bits != 16) {
    return decoder_condition(4, "Bits Allocated must be 8 or 16");
  }
  out.rows = static_cast<std::uint32_t>(*rows);
  out.columns = static_cast<std::uint32_t>(*columns);
  out.samples_per_pixel = static_cast<std::uint32_t>(*samples);
  out.bits_allocated = static_cast<std::uint32_t>(*bits);
  out.is_signed = *representation == 1;
  // Planar Configuration has a meaning only with several samples per pixel; for one sample, or
  // when it is absent, the layout counts as interleaved.
  out.planar = out.samples_per_pixel > 1 && read_int_element(dataset, DCM_PlanarConfiguration) == 1;
  out.frames =
      static_cast<std::uint32_t>(std::max(1, read_int_element(dataset, DCM_NumberOfFrames).value_or(1)));
  out.photometric = read_trimmed_string(dataset, DCM_PhotometricInterpretation).value_or(std::string());
  return EC_Normal;
}

OFCondition decoder_condition(std::uint16_t code, const std::string& text) {
  return makeOFCondition(decoder_module, code, OF_error, text.c_str());
}

// The module is compared as well as the code, because other toolkit modules may use the same small
// numbers.
bool is_decoder_condition(const OFCondition& condition, std::uint16_t code) {
  return condition.bad() && condition.module() == decoder_module && condition.code() == code;
}

// Each plane must hold rows * columns samples, and `out` must have room for all planes at the
// allocated width; neither is checked here. Samples are cut to their low 8 or 16 bits, so -2 is
// stored as 0xFE or 0xFFFE.
void store_planes(std::span<const std::span<const std::int32_t>> planes, const ImageDescription& image,
                  std::span<std::uint8_t> out) {
  const std::size_t pixels = std::size_t{image.rows} * image.columns;
  const std::size_t samples = planes.size();
  const bool wide = image.bits_allocated == 16;
  for (std::size_t c = 0; c < samples; ++c) {
    const std::int32_t* in = planes[c].data();
    // Sample (c, p) goes to index c * pixels + p by plane, p * samples + c interleaved.
    const std::size_t start = image.planar ? c * pixels : c;
    const std::size_t step = image.planar ? 1 : samples;
    if (wide) {
      for (std::size_t p = 0; p < pixels; ++p) {
        const auto v = static_cast<std::uint16_t>(static_cast<std::uint32_t>(in[p]));
        // `memcpy` writes the value in host byte order and does not require `out` to be aligned
        // for 16-bit access.
        std::memcpy(out.data() + 2 * (start + p * step), &v, 2);
      }
    } else {
      for (std::size_t p = 0; p < pixels; ++p) {
        out[start + p * step] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(in[p]));
      }
    }
  }
}

OFCondition FrameDecoderCodec::decode(const DcmRepresentationParameter*, DcmPixelSequence*, DcmPolymorphOBOW&,
                                      const DcmCodecParameter*, const DcmStack&, OFBool&) const {
  return decoder_condition(5, "Only single frames are decoded");
}

OFCondition FrameDecoderCodec::decodeFrame(const DcmRepresentationParameter*, DcmPixelSequence* sequence,
                                           const DcmCodecParameter*, DcmItem* dataset, Uint32 frame,
                                           Uint32& start_fragment, void* buffer, Uint32 buffer_size,
                                           OFString& decompressed_color_model) const {
  if (dataset == nullptr || sequence == nullptr || buffer == nullptr) {
    return EC_IllegalParameter;
  }
  ImageDescription image;
  // The frame's geometry is taken from the data set, not from the codestream, and
  // `decode_codestream` receives it along with the bytes.
  if (OFCondition read = read_image_description(*dataset, image); read.bad()) {
    return read;
  }
  if (frame >= image.frames) {
    return decoder_condition(6, "The frame number lies past Number of Frames");
  }
  // The caller's buffer bounds every write of the decoder.
  const std::uint64_t needed = image.frame_bytes();
  if (needed > buffer_size) {
    return decoder_condition(7, "The frame buffer is smaller than the decoded frame");
  }
  FrameBytes codestream;
  // A `start_fragment` of 0 makes the join search for the frame; a caller going through the frames
  // in order passes back the value it got and skips that search.
  if (OFCondition joined =
          join_frame_fragments(*sequence, image.frames, frame, start_fragment, marker(), codestream);
      joined.bad()) {
    return joined;
  }
  const OFCondition decoded = decode_codestream(
      codestream.bytes, image, std::span<std::uint8_t>(static_cast<std::uint8_t*>(buffer), needed));
  if (decoded.bad()) {
    return decoded;
  }
  // The outputs are set only after decoding succeeded, so a failed frame leaves the caller's
  // `start_fragment` as it was. The buffer may have been written in part by then.
  start_fragment = codestream.next;
  decompressed_color_model = decoded_color_model(image).c_str();
  return EC_Normal;
}

// This codec only decodes; both encoding entry points refuse the call.
OFCondition FrameDecoderCodec::encode(const Uint16*, const Uint32, const DcmRepresentationParameter*,
                                      DcmPixelSequence*&, const DcmCodecParameter*, DcmStack&,
                                      OFBool&) const {
  return EC_IllegalCall;
}

OFCondition FrameDecoderCodec::encode(const E_TransferSyntax, const DcmRepresentationParameter*,
                                      DcmPixelSequence*, const DcmRepresentationParameter*,
                                      DcmPixelSequence*&, const DcmCodecParameter*, DcmStack&,
                                      OFBool&) const {
  return EC_IllegalCall;
}

OFBool FrameDecoderCodec::canChangeCoding(const E_TransferSyntax old_syntax,
                                          const E_TransferSyntax new_syntax) const {
  // Only the way from a syntax this codec reads to an unencapsulated one is offered, so the
  // toolkit does not pick it for compressing or for changing one compression into another.
  return reads(old_syntax) && DcmXfer(new_syntax).isNotEncapsulated();
}

// Answers from the data set alone, without touching the fragments. It goes through
// `decoded_color_model` just as `decodeFrame` does, so the two report the same colour model for
// the same data set.
OFCondition FrameDecoderCodec::determineDecompressedColorModel(const DcmRepresentationParameter*,
                                                               DcmPixelSequence*, const DcmCodecParameter*,
                                                               DcmItem* dataset,
                                                               OFString& color_model) const {
  if (dataset == nullptr) {
    return EC_IllegalParameter;
  }
  ImageDescription image;
  if (OFCondition read = read_image_description(*dataset, image); read.bad()) {
    return read;
  }
  color_model = decoded_color_model(image).c_str();
  return EC_Normal;
}

// Here the colour model is the data set's own, meaning that decoding leaves the colours as stored.
std::string FrameDecoderCodec::decoded_color_model(const ImageDescription& image) const {
  return image.photometric;
}

}  // namespace corvane::dicom
