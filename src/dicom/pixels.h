// DICOM frame decoding: a frame record of the index turned into a grayscale or 8-bit RGB frame through a
// one-entry cache of the last opened object, every transfer syntax through the toolkit's codec list.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "dicom/gray.h"
#include "dicom/header.h"
#include "error.h"

class DcmFileFormat;
class DcmDataset;

namespace corvane::dicom {

// The most pixels of one frame, grey or colour (4096 x 4096), and the refusal of a larger one.
inline constexpr std::uint64_t max_frame_pixels = 16777216;
Error frame_too_large();

// A colour frame: width x height pixels of R, G, B, A (A is 255), rows top to bottom. Samples are taken as
// sRGB; no colour conversion is applied.
struct RgbFrame {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> pixels;
};

// A decoded frame, immutable and shared by reference count: copies are cheap and may cross threads.
using DecodedFrame = std::variant<std::shared_ptr<const GrayFrame>, std::shared_ptr<const RgbFrame>>;

// The bytes a frame occupies as the loader's frame cache counts them: 4 per sample plus 2 per VOI LUT entry
// for grey, 4 per pixel for RGB.
std::uint64_t decoded_frame_bytes(const DecodedFrame& frame);

// The toolkit's object of one file, Pixel Data included, with the first fragment of each of its frames.
class PixelObject {
 public:
  explicit PixelObject(std::unique_ptr<DcmFileFormat> file);
  PixelObject(PixelObject&&) noexcept;
  PixelObject& operator=(PixelObject&&) noexcept;
  ~PixelObject();

  DcmFileFormat& file() const { return *file_; }
  DcmDataset& dataset() const;
  // The item index of the frame's first fragment in encapsulated pixel data; 0 when the layout does not
  // tell it (the decoder then looks for itself).
  std::uint32_t first_fragment(std::uint32_t frame) const;
  // The item index after the frame's last fragment; 0 when the layout does not tell it.
  std::uint32_t fragment_end(std::uint32_t frame) const;

 private:
  std::unique_ptr<DcmFileFormat> file_;
  std::vector<std::uint32_t> first_fragments_;
  // Items of the pixel sequence, the offset table included.
  std::uint32_t items_ = 0;
};

// The last opened object and its path. Each decoding thread owns one (the loader's frame cache, each
// workstation job, the report) and passes it in; a cache is never shared between threads.
class PixelObjectCache {
 public:
  PixelObjectCache();
  PixelObjectCache(PixelObjectCache&&) noexcept;
  PixelObjectCache& operator=(PixelObjectCache&&) noexcept;
  ~PixelObjectCache();

  bool empty() const { return !object_.has_value(); }

 private:
  friend Result<PixelObject*> load_pixel_object(PixelObjectCache& cache, const FrameRecord& record);
  std::shared_ptr<const std::filesystem::path> path_;
  std::optional<PixelObject> object_;
};

// The registry test: true when the toolkit does not know the transfer syntax, or knows it as one that needs
// a decoder (encapsulated pixel data, an encoded data set) and has none. The loader's failed-syntax set.
bool lacks_pixel_decoder(std::string_view transfer_syntax);

// The object of the record's file, from the cache or read whole (files up to 384 MiB). The pointer is valid
// until the cache is used again. The transfer syntax is tested first, on every call.
Result<PixelObject*> load_pixel_object(PixelObjectCache& cache, const FrameRecord& record);

// Decodes the record's frame: grey for one-sample MONOCHROME1/MONOCHROME2 data, 8-bit RGB otherwise; every
// failure after the object is loaded carries the frame context.
Result<DecodedFrame> decode_dicom_frame(PixelObjectCache& cache, const FrameRecord& record);

// Decodes the record's frame of an object already loaded: `decode_dicom_frame` after its load, for objects
// made in memory as well.
Result<DecodedFrame> decode_object_frame(PixelObject& object, const FrameRecord& record);

// RGBA from 3 x width x height 8-bit samples, interleaved or one plane per colour.
RgbFrame make_rgb_frame(std::uint32_t width, std::uint32_t height, bool planar,
                        std::span<const std::uint8_t> samples);

// "解码第 {} 帧（传输语法 {}）" / "Couldn’t decode frame {} (transfer syntax {})" over a failure, the frame
// counted from 1.
LocalizedText frame_context_text(const FrameRecord& record);
template <typename T>
Result<T> frame_decode_context(Result<T>&& result, const FrameRecord& record) {
  if (result) {
    return std::move(result);
  }
  return with_context(std::move(result), frame_context_text(record));
}

// One frame as the toolkit's decoder wrote it into the caller's buffer.
struct DecodedSamples {
  // The frame's sample bytes at the start of that buffer; 16-bit samples in the host's byte order, as the
  // toolkit writes them.
  std::span<const std::uint8_t> bytes;
  // The colour model the decoder reports.
  std::string photometric;
  std::uint32_t samples_per_pixel = 0;
  std::uint32_t bits_allocated = 0;
  bool is_signed = false;
  // One plane per sample (Planar Configuration 1).
  bool planar = false;
};

// Bytes of one frame by the object's Rows, Columns, Samples per Pixel and Bits Allocated, in 64 bits; the
// size the decoder allocates, so callers check it against their budget first.
Result<std::uint64_t> frame_sample_bytes(PixelObject& object);
// The buffer `decode_frame_samples` needs for a frame of `frame_bytes` bytes: the toolkit writes an even
// number of bytes.
std::uint64_t frame_buffer_bytes(std::uint64_t frame_bytes);
// Decodes one frame of `frame_bytes` bytes (as `frame_sample_bytes` gave them) into `buffer`, which holds
// at least `frame_buffer_bytes(frame_bytes)`. RLE, JPEG and JPEG-LS frames are joined and their structure
// checked first (`frame_check.h`); the toolkit's errors pass through; a JPEG 2000 codestream whose sign
// differs from Pixel Representation yields no bytes and the codestream's sign.
Result<DecodedSamples> decode_frame_samples(PixelObject& object, std::uint32_t frame,
                                            std::uint64_t frame_bytes, std::span<std::uint8_t> buffer);

}  // namespace corvane::dicom
