// JPEG 2000 frames of DICOM objects (lossless only and lossy), decoded by OpenJPEG in strict mode through
// the memory stream of the image codecs and registered with the toolkit's codec list.
#pragma once

#include <dcmtk/ofstd/ofcond.h>

#include "dicom/frame_codec.h"

namespace corvane::dicom {

// Decodes one codestream into `out` (exactly `image.frame_bytes()` bytes) after checking its header against
// the image: samples in the image's Planar Configuration, 16-bit ones in the host's byte order.
OFCondition decode_jpeg2000_codestream(std::span<const std::uint8_t> codestream,
                                       const ImageDescription& image, std::span<std::uint8_t> out);

class Jpeg2000FrameDecoder final : public FrameDecoderCodec {
 protected:
  bool reads(E_TransferSyntax syntax) const override;
  FrameStartMarker marker() const override { return FrameStartMarker::Jpeg2000; }
  OFCondition decode_codestream(std::span<const std::uint8_t> codestream, const ImageDescription& image,
                                std::span<std::uint8_t> out) const override;
  std::string decoded_color_model(const ImageDescription& image) const override;
};

// True for the condition of a codestream whose sign differs from Pixel Representation; its samples are
// then never written.
bool is_signedness_mismatch(const OFCondition& condition);

}  // namespace corvane::dicom
