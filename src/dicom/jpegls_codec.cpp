// The JPEG-LS frame decoder over CharLS's C interface (its error texts passed on): header checks first, then
// CharLS's planes or pixels rearranged into the data set's Planar Configuration and Bits Allocated.
#include "dicom/jpegls_codec.h"

#include <cstring>
#include <memory>

#include <charls/charls.h>
#include <fmt/format.h>

namespace corvane::dicom {

namespace {

// The code tells callers which CharLS step failed, as each call site in the decoder passes its own
// number. Only 39 is used twice, once for each of the two ways of decoding.
OFCondition charls_error(std::uint16_t code, charls_jpegls_errc error) {
  return decoder_condition(code, fmt::format("CharLS: {}", charls_get_error_message(error)));
}

// Lets a unique_ptr own the C handle, so that each early return of the decoder below destroys it.
struct DecoderDeleter {
  void operator()(charls_jpegls_decoder* decoder) const { charls_jpegls_decoder_destroy(decoder); }
};

// Copies samples of `in_bytes` bytes each from `in` (planes or pixels) into `out` as the image wants them.
void rearrange(std::span<const std::uint8_t> in, bool in_planar, std::size_t in_bytes,
               const ImageDescription& image, std::span<std::uint8_t> out) {
  // The three sizes come from the data set, not the codestream. They describe `in` correctly only
  // because the caller has already matched width, height and component count against the image.
  const std::size_t pixels = std::size_t{image.rows} * image.columns;
  const std::size_t samples = image.samples_per_pixel;
  const std::size_t out_bytes = image.bits_allocated / 8;
  for (std::size_t c = 0; c < samples; ++c) {
    for (std::size_t p = 0; p < pixels; ++p) {
      // Planar data holds one whole component after another, pixel data holds all components of
      // one pixel together. In a 2 × 2 RGB frame (4 pixels, 3 samples) component 1 of pixel 2 is
      // sample 1·4+2 = 6 in planes and 2·3+1 = 7 in pixels.
      const std::size_t from = in_planar ? c * pixels + p : p * samples + c;
      const std::size_t to = image.planar ? c * pixels + p : p * samples + c;
      // Samples pass through 16 bits, so an 8-bit one is zero-extended when the output is wider.
      // The two-byte copies use memcpy because the byte buffers promise no 16-bit alignment, and
      // they keep the host's byte order on both sides.
      std::uint16_t v = 0;
      if (in_bytes == 1) {
        v = in[from];
      } else {
        std::memcpy(&v, in.data() + 2 * from, 2);
      }
      // With Bits Allocated 8 the precision check has limited samples to 8 bits, so this narrowing
      // drops nothing.
      if (out_bytes == 1) {
        out[to] = static_cast<std::uint8_t>(v);
      } else {
        std::memcpy(out.data() + 2 * to, &v, 2);
      }
    }
  }
}

// CharLS takes seconds to give up on a stream that ends inside its scan; such a stream lacks the EOI marker
// at its end (after the zero bytes that pad fragments to an even length).
bool ends_with_end_of_image(std::span<const std::uint8_t> codestream) {
  // For a stream ending FF D9 00 the padding byte is dropped and the marker found. An empty or
  // all-zero stream ends with n = 0 and yields false.
  std::size_t n = codestream.size();
  while (n > 0 && codestream[n - 1] == 0) {
    --n;
  }
  return n >= 2 && codestream[n - 2] == 0xFF && codestream[n - 1] == 0xD9;
}

}  // namespace

bool JpegLsFrameDecoder::reads(E_TransferSyntax syntax) const {
  return syntax == EXS_JPEGLSLossless || syntax == EXS_JPEGLSLossy;
}

OFCondition JpegLsFrameDecoder::decode_codestream(std::span<const std::uint8_t> codestream,
                                                  const ImageDescription& image,
                                                  std::span<std::uint8_t> out) const {
  return decode_jpegls_codestream(codestream, image, out);
}

OFCondition decode_jpegls_codestream(std::span<const std::uint8_t> codestream, const ImageDescription& image,
                                     std::span<std::uint8_t> out) {
  const std::unique_ptr<charls_jpegls_decoder, DecoderDeleter> decoder(charls_jpegls_decoder_create());
  if (!decoder) {
    return EC_MemoryExhausted;
  }
  // CharLS expects this order: source buffer, then header, then the queries on frame info and
  // interleave mode, and decoding last.
  if (auto e = charls_jpegls_decoder_set_source_buffer(decoder.get(), codestream.data(), codestream.size());
      e != charls_jpegls_errc::success) {
    return charls_error(30, e);
  }
  if (auto e = charls_jpegls_decoder_read_header(decoder.get()); e != charls_jpegls_errc::success) {
    return charls_error(31, e);
  }
  charls_frame_info info{};
  charls_interleave_mode interleave{};
  if (auto e = charls_jpegls_decoder_get_frame_info(decoder.get(), &info); e != charls_jpegls_errc::success) {
    return charls_error(32, e);
  }
  if (auto e = charls_jpegls_decoder_get_interleave_mode(decoder.get(), &interleave);
      e != charls_jpegls_errc::success) {
    return charls_error(33, e);
  }

  // the frame header against the data set
  if (info.width != image.columns || info.height != image.rows) {
    return decoder_condition(34, fmt::format("JPEG-LS image is {} × {}, the data set says {} × {}",
                                             info.width, info.height, image.columns, image.rows));
  }
  if (info.component_count < 1 ||
      static_cast<std::uint32_t>(info.component_count) != image.samples_per_pixel) {
    return decoder_condition(35, fmt::format("JPEG-LS frame has {} components, Samples per Pixel is {}",
                                             info.component_count, image.samples_per_pixel));
  }
  // The upper bound keeps every sample within the output's width. A lower precision is fine:
  // 12-bit samples in 16 allocated bits pass.
  if (info.bits_per_sample < 2 || static_cast<std::uint32_t>(info.bits_per_sample) > image.bits_allocated) {
    return decoder_condition(36, fmt::format("JPEG-LS precision {} does not fit Bits Allocated {}",
                                             info.bits_per_sample, image.bits_allocated));
  }
  // CharLS writes samples of up to 8 bits as one byte and wider ones as two, whatever Bits
  // Allocated says.
  const std::size_t in_bytes = info.bits_per_sample <= 8 ? 1 : 2;
  // Widening the first factor makes the whole product a size_t. A 512 × 512 single-component frame
  // of 12 bits needs 512·512·1·2 = 524288 bytes.
  const std::size_t decoded_size = std::size_t{info.width} * info.height * image.samples_per_pixel * in_bytes;
  std::size_t charls_size = 0;
  // Stride 0 asks for rows packed without padding, which `rearrange` relies on when it computes
  // sample positions.
  if (auto e = charls_jpegls_decoder_get_destination_size(decoder.get(), 0, &charls_size);
      e != charls_jpegls_errc::success) {
    return charls_error(37, e);
  }
  if (charls_size != decoded_size) {
    return decoder_condition(38, "JPEG-LS frame size differs from its header");
  }

  // Comes after the header checks, so a truncated stream that also has the wrong dimensions is
  // reported for its dimensions.
  if (!ends_with_end_of_image(codestream)) {
    return decoder_condition(40, "JPEG-LS stream ends before its end-of-image marker");
  }

  // Only interleave mode none yields separate planes. Line and sample interleaving both come out
  // of CharLS in pixel order. With one component the two layouts are the same, hence the test for
  // more than one.
  const bool in_planar = interleave == charls_interleave_mode::none && image.samples_per_pixel > 1;
  // CharLS can write straight into `out` when sample width and layout both agree. An 8-bit stream
  // in a data set with 16 bits allocated fails the first test and goes through `rearrange` to be
  // widened.
  const bool direct =
      in_bytes == image.bits_allocated / 8 && (in_planar == image.planar || image.samples_per_pixel == 1);
  if (direct) {
    if (auto e = charls_jpegls_decoder_decode_to_buffer(decoder.get(), out.data(), out.size(), 0);
        e != charls_jpegls_errc::success) {
      return charls_error(39, e);
    }
    return EC_Normal;
  }
  // Sized by the stream's own sample width, which may differ from that of `out`.
  std::vector<std::uint8_t> decoded(decoded_size);
  if (auto e = charls_jpegls_decoder_decode_to_buffer(decoder.get(), decoded.data(), decoded.size(), 0);
      e != charls_jpegls_errc::success) {
    return charls_error(39, e);
  }
  rearrange(decoded, in_planar, in_bytes, image, out);
  return EC_Normal;
}

}  // namespace corvane::dicom
