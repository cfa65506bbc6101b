// The JPEG 2000 frame decoder. The codestream's header is checked against the data set before anything is
// decoded: OpenJPEG sizes its own buffers from the header, and only a matching image fits the frame buffer.
#include "dicom/jpeg2000_codec.h"

#include <fmt/format.h>

#include "codecs/j2k_stream.h"

namespace corvane::dicom {

namespace {

constexpr std::uint16_t signedness_mismatch_code = 20;

// Each component must cover the frame at full resolution within the allocated bits, and carry the sign of
// Pixel Representation.
OFCondition check_components(const std::vector<codecs::J2kComponent>& components,
                             const ImageDescription& image) {
  if (components.size() != image.samples_per_pixel) {
    return decoder_condition(
        21, fmt::format("JPEG 2000 codestream has {} components, Samples per Pixel is {}", components.size(),
                        image.samples_per_pixel));
  }
  for (const auto& c : components) {
    if (c.dx != 1 || c.dy != 1) {
      return decoder_condition(22, "Subsampled JPEG 2000 components are not supported");
    }
    if (c.width != image.columns || c.height != image.rows) {
      return decoder_condition(23, fmt::format("JPEG 2000 image is {} × {}, the data set says {} × {}",
                                               c.width, c.height, image.columns, image.rows));
    }
    if (c.precision < 1 || c.precision > image.bits_allocated) {
      return decoder_condition(24, fmt::format("JPEG 2000 precision {} does not fit Bits Allocated {}",
                                               c.precision, image.bits_allocated));
    }
  }
  for (const auto& c : components) {
    if (c.is_signed != image.is_signed) {
      return decoder_condition(signedness_mismatch_code,
                               "JPEG 2000 codestream signedness differs from Pixel Representation");
    }
  }
  return EC_Normal;
}

}  // namespace

bool is_signedness_mismatch(const OFCondition& condition) {
  return is_decoder_condition(condition, signedness_mismatch_code);
}

bool Jpeg2000FrameDecoder::reads(E_TransferSyntax syntax) const {
  return syntax == EXS_JPEG2000LosslessOnly || syntax == EXS_JPEG2000;
}

OFCondition Jpeg2000FrameDecoder::decode_codestream(std::span<const std::uint8_t> codestream,
                                                    const ImageDescription& image,
                                                    std::span<std::uint8_t> out) const {
  return decode_jpeg2000_codestream(codestream, image, out);
}

OFCondition decode_jpeg2000_codestream(std::span<const std::uint8_t> codestream,
                                       const ImageDescription& image, std::span<std::uint8_t> out) {
  const auto format = codecs::j2k_format_of(codestream);
  if (!format) {
    return decoder_condition(25, "The frame is not a JPEG 2000 codestream");
  }
  auto decoder = codecs::J2kDecoder::read_header(codestream, *format, codecs::J2kStrictness::Strict);
  if (!decoder) {
    return decoder_condition(26, decoder.error().long_form());
  }
  if (OFCondition checked = check_components(decoder->components(), image); checked.bad()) {
    return checked;
  }
  if (auto decoded = decoder->decode(); !decoded) {
    return decoder_condition(27, decoded.error().long_form());
  }
  // The decoded image must still be the one the header described.
  const auto components = decoder->components();
  if (OFCondition checked = check_components(components, image); checked.bad()) {
    return checked;
  }
  const std::size_t pixels = std::size_t{image.rows} * image.columns;
  std::vector<std::span<const std::int32_t>> planes;
  planes.reserve(components.size());
  for (const auto& c : components) {
    if (c.samples.size() != pixels) {
      return decoder_condition(28, "OpenJPEG returned an incomplete image");
    }
    planes.push_back(c.samples);
  }
  store_planes(planes, image, out);
  return EC_Normal;
}

std::string Jpeg2000FrameDecoder::decoded_color_model(const ImageDescription& image) const {
  // The inverse component transform is applied by the decoder.
  if (image.photometric == "YBR_RCT" || image.photometric == "YBR_ICT") {
    return "RGB";
  }
  return image.photometric;
}

}  // namespace corvane::dicom
