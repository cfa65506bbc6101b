// JPEG-LS frames of DICOM objects (lossless and near-lossless), decoded by the system's CharLS and registered
// with the toolkit's codec list. JPEG-LS carries no sign: samples come out as stored bits.
#pragma once

#include "dicom/frame_codec.h"

namespace corvane::dicom {

// Decodes one codestream into `out` (exactly `image.frame_bytes()` bytes) after checking its header against
// the image: samples in the image's Planar Configuration, 16-bit ones in the host's byte order.
OFCondition decode_jpegls_codestream(std::span<const std::uint8_t> codestream, const ImageDescription& image,
                                     std::span<std::uint8_t> out);

class JpegLsFrameDecoder final : public FrameDecoderCodec {
 protected:
  bool reads(E_TransferSyntax syntax) const override;
  FrameStartMarker marker() const override { return FrameStartMarker::Jpeg; }
  OFCondition decode_codestream(std::span<const std::uint8_t> codestream, const ImageDescription& image,
                                std::span<std::uint8_t> out) const override;
};

}  // namespace corvane::dicom
