// What our own decoders in the toolkit's codec list share: each frame's first fragment, a frame's joined
// fragments, the data set's image description, and a codec base that decodes single frames only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <dcmtk/dcmdata/dccodec.h>
#include <dcmtk/dcmdata/dcxfer.h>
#include <dcmtk/ofstd/ofcond.h>

class DcmPixelSequence;

namespace corvane::dicom {

// The bytes that open a frame's first fragment.
enum class FrameStartMarker {
  Jpeg,      // SOI, FF D8 (JPEG and JPEG-LS)
  Jpeg2000,  // SOC and SIZ, FF 4F FF 51, or a JP2 signature box
};

// The marker of the syntax's codestreams; none for syntaxes whose fragments cannot be told apart.
std::optional<FrameStartMarker> frame_start_marker(E_TransferSyntax syntax);
bool opens_frame(std::span<const std::uint8_t> fragment, FrameStartMarker marker);

// The item index (1 = the first fragment after the offset table) of every frame's first fragment, from the
// one-fragment-per-frame layout, the Basic Offset Table, or else the start markers. Empty when none of them
// accounts for exactly `frames` frames.
std::vector<std::uint32_t> frame_first_fragments(DcmPixelSequence& sequence, std::uint32_t frames,
                                                 std::optional<FrameStartMarker> marker);

// The bytes of items `first` up to `end` (not included), joined into `out`.
OFCondition join_fragments(DcmPixelSequence& sequence, std::uint32_t first, std::uint32_t end,
                           std::vector<std::uint8_t>& out);

// One frame's codestream: the fragments from `first` up to the next frame's first fragment, joined.
struct FrameBytes {
  std::vector<std::uint8_t> bytes;
  // The item index after the frame's last fragment.
  std::uint32_t next = 0;
};
OFCondition join_frame_fragments(DcmPixelSequence& sequence, std::uint32_t frames, std::uint32_t frame,
                                 std::uint32_t first, FrameStartMarker marker, FrameBytes& out);

// The Image Pixel elements a decoder checks its codestream against.
struct ImageDescription {
  std::uint32_t rows = 0;
  std::uint32_t columns = 0;
  std::uint32_t samples_per_pixel = 0;
  std::uint32_t bits_allocated = 0;
  bool is_signed = false;
  // Planar Configuration 1: the buffer holds one plane per sample.
  bool planar = false;
  std::uint32_t frames = 1;
  std::string photometric;

  // Bytes of one decoded frame, 64-bit.
  std::uint64_t frame_bytes() const;
};
OFCondition read_image_description(DcmItem& dataset, ImageDescription& out);

// A condition of our decoders with its own text, and the test for one of its codes.
OFCondition decoder_condition(std::uint16_t code, const std::string& text);
bool is_decoder_condition(const OFCondition& condition, std::uint16_t code);

// A decoder of single frames: the toolkit's whole-object conversions are refused, frames are decoded into the
// caller's buffer in the data set's Planar Configuration, 16-bit samples in the host's byte order.
class FrameDecoderCodec : public DcmCodec {
 public:
  OFCondition decode(const DcmRepresentationParameter* from_parameters, DcmPixelSequence* sequence,
                     DcmPolymorphOBOW& uncompressed, const DcmCodecParameter* parameters,
                     const DcmStack& stack, OFBool& remove_old) const override;
  OFCondition decodeFrame(const DcmRepresentationParameter* from_parameters, DcmPixelSequence* sequence,
                          const DcmCodecParameter* parameters, DcmItem* dataset, Uint32 frame,
                          Uint32& start_fragment, void* buffer, Uint32 buffer_size,
                          OFString& decompressed_color_model) const override;
  OFCondition encode(const Uint16* pixels, const Uint32 length,
                     const DcmRepresentationParameter* to_parameters, DcmPixelSequence*& sequence,
                     const DcmCodecParameter* parameters, DcmStack& stack, OFBool& remove_old) const override;
  OFCondition encode(const E_TransferSyntax from_syntax, const DcmRepresentationParameter* from_parameters,
                     DcmPixelSequence* from_sequence, const DcmRepresentationParameter* to_parameters,
                     DcmPixelSequence*& to_sequence, const DcmCodecParameter* parameters, DcmStack& stack,
                     OFBool& remove_old) const override;
  OFBool canChangeCoding(const E_TransferSyntax old_syntax, const E_TransferSyntax new_syntax) const override;
  OFCondition determineDecompressedColorModel(const DcmRepresentationParameter* from_parameters,
                                              DcmPixelSequence* sequence, const DcmCodecParameter* parameters,
                                              DcmItem* dataset, OFString& color_model) const override;

 protected:
  // True for the transfer syntaxes this decoder reads.
  virtual bool reads(E_TransferSyntax syntax) const = 0;
  virtual FrameStartMarker marker() const = 0;
  // Decodes one codestream into `out` (exactly `image.frame_bytes()` bytes).
  virtual OFCondition decode_codestream(std::span<const std::uint8_t> codestream,
                                        const ImageDescription& image, std::span<std::uint8_t> out) const = 0;
  // The colour model of the decoded samples.
  virtual std::string decoded_color_model(const ImageDescription& image) const;
};

// Writes `samples` (one plane per component, `plane` values each) into `out` as 8- or 16-bit samples in the
// image's Planar Configuration.
void store_planes(std::span<const std::span<const std::int32_t>> planes, const ImageDescription& image,
                  std::span<std::uint8_t> out);

// The codec parameter every decoder registers with; ours take no options.
class NoCodecParameter final : public DcmCodecParameter {
 public:
  DcmCodecParameter* clone() const override { return new NoCodecParameter(*this); }
  const char* className() const override { return "NoCodecParameter"; }
};

}  // namespace corvane::dicom
