// Frame decoding over the toolkit's pixel data: the registry test, the one-entry object cache with each
// object's frame-to-fragment table, the toolkit's frame decode, and the RGB path.
#include "dicom/pixels.h"

#include <system_error>

#include <dcmtk/dcmdata/dccodec.h>
#include <dcmtk/dcmdata/dcdatset.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcpixel.h>
#include <dcmtk/dcmdata/dcpixseq.h>
#include <dcmtk/dcmdata/dcpxitem.h>
#include <dcmtk/dcmdata/dcxfer.h>

#include "dicom/elements.h"
#include "dicom/frame_check.h"
#include "dicom/frame_codec.h"
#include "dicom/jpeg2000_codec.h"
#include "dicom/lut.h"
#include "dicom/open.h"
#include "dicom/toolkit.h"

namespace corvane::dicom {

namespace {

// A whole file is held in memory; larger ones are refused before they are read.
constexpr std::uint64_t max_object_file_bytes = 402653184;

// Looks at the top level only (OFFalse), so the pixels of an icon nested in a sequence are not
// taken for the image. The identity test is what makes the downcast valid. The element stays owned
// by the data set.
DcmPixelData* pixel_data_of(DcmDataset& dataset) {
  DcmElement* element = nullptr;
  if (dataset.findAndGetElement(DCM_PixelData, element, OFFalse).bad() || element == nullptr ||
      element->ident() != EVR_PixelData) {
    return nullptr;
  }
  return static_cast<DcmPixelData*>(element);
}

// Works on the representation the pixels were read in. `syntax` is set even when the result is
// null, and the sequence stays owned by `pixels`.
DcmPixelSequence* encapsulated_sequence(DcmPixelData& pixels, E_TransferSyntax& syntax) {
  const DcmRepresentationParameter* parameters = nullptr;
  pixels.getOriginalRepresentationKey(syntax, parameters);
  DcmPixelSequence* sequence = nullptr;
  if (!DcmXfer(syntax).isEncapsulated() ||
      pixels.getEncapsulatedRepresentation(syntax, parameters, sequence).bad()) {
    return nullptr;
  }
  return sequence;
}

// The pixel sequence of a data set's encapsulated pixel data, or null.
DcmPixelSequence* pixel_sequence_of(DcmDataset& dataset) {
  DcmPixelData* pixels = pixel_data_of(dataset);
  E_TransferSyntax syntax = EXS_Unknown;
  return pixels != nullptr ? encapsulated_sequence(*pixels, syntax) : nullptr;
}

// Missing or native pixel data gives an empty table, for which PixelObject::first_fragment answers
// 0 for every frame.
std::vector<std::uint32_t> find_first_fragments(DcmDataset& dataset) {
  DcmPixelData* pixels = pixel_data_of(dataset);
  if (pixels == nullptr) {
    return {};
  }
  E_TransferSyntax syntax = EXS_Unknown;
  DcmPixelSequence* sequence = encapsulated_sequence(*pixels, syntax);
  if (sequence == nullptr) {
    return {};
  }
  // An absent, zero or negative frame count is taken as 1; without the clamp, -1 would become
  // 4294967295 in the cast.
  const auto frames =
      static_cast<std::uint32_t>(std::max(1, read_int_element(dataset, DCM_NumberOfFrames).value_or(1)));
  return frame_first_fragments(*sequence, frames, frame_start_marker(syntax));
}

bool same_path(const std::shared_ptr<const std::filesystem::path>& a,
               const std::shared_ptr<const std::filesystem::path>& b) {
  // Records may hold separate pointers to equal paths, so the path text is compared when the
  // pointers differ.
  return a == b || (a != nullptr && b != nullptr && *a == *b);
}

Error unsupported_pixel_format(const std::string& photometric, std::int32_t bits_allocated) {
  return localized_error("暂不支持此像素格式（{}，{} bit）", "Unsupported pixel format ({}, {} bit)",
                         photometric, bits_allocated);
}

Error unexpected_rgb_length() {
  return localized_error("RGB 像素长度不符", "Unexpected RGB pixel length");
}

// Decodes a frame from one fragment holding its joined bytes: the toolkit's RLE decoder reads a frame's first
// fragment only, and its JPEG decoder looks for the sample precision in it alone.
OFCondition decode_joined_frame(DcmPixelData& pixels, DcmDataset& top, std::uint32_t frame,
                                std::span<const std::uint8_t> bytes, std::span<std::uint8_t> buffer,
                                OFString& color_model) {
  E_TransferSyntax syntax = EXS_Unknown;
  const DcmRepresentationParameter* parameters = nullptr;
  pixels.getOriginalRepresentationKey(syntax, parameters);
  DcmPixelSequence joined(DCM_PixelSequenceTag);
  joined.insert(new DcmPixelItem(DCM_PixelItemTag));
  auto* fragment = new DcmPixelItem(DCM_PixelItemTag);
  joined.insert(fragment);
  if (OFCondition put = fragment->putUint8Array(bytes.data(), static_cast<Uint32>(bytes.size())); put.bad()) {
    return put;
  }
  Uint32 start = 1;
  return DcmCodecList::decodeFrame(DcmXfer(syntax), parameters, &joined, &top, frame, start, buffer.data(),
                                   static_cast<Uint32>(buffer.size()), color_model);
}

// RLE and JPEG frames (JPEG-LS too) whose structure the toolkit's decoders follow without bounds: their
// fragments are joined and checked before any decoder sees them.
bool frame_structure_checked(E_TransferSyntax syntax) {
  return syntax == EXS_RLELossless || frame_start_marker(syntax) == FrameStartMarker::Jpeg;
}

Result<std::vector<std::uint8_t>> checked_frame_bytes(DcmPixelSequence& sequence, E_TransferSyntax syntax,
                                                      std::uint32_t first, std::uint32_t end,
                                                      const DecodedSamples& layout) {
  if (first == 0 || end <= first) {
    return fail(
        localized_format("找不到该帧的压缩数据片段", "Couldn’t find the compressed fragments of the frame"));
  }
  std::vector<std::uint8_t> bytes;
  if (OFCondition joined = join_fragments(sequence, first, end, bytes); joined.bad()) {
    return fail(Error::plain(joined.text()));
  }
  if (syntax == EXS_RLELossless) {
    const std::uint32_t segments = layout.samples_per_pixel * ((layout.bits_allocated + 7) / 8);
    if (auto checked = check_rle_header(bytes, segments); !checked) {
      return std::unexpected(std::move(checked.error()));
    }
  } else if (auto checked = check_jpeg_markers(bytes); !checked) {
    return std::unexpected(std::move(checked.error()));
  }
  return bytes;
}

// Steps after the object is loaded: the grey pipeline, or the checks and decode of an 8-bit RGB frame.
Result<DecodedFrame> decode_loaded_frame(PixelObject& object, const FrameRecord& record) {
  DcmDataset& top = object.dataset();
  const std::string photometric =
      read_trimmed_string(top, DCM_PhotometricInterpretation).value_or(std::string());
  const auto samples = read_int_element(top, DCM_SamplesPerPixel);
  if (samples == 1 && (photometric == "MONOCHROME1" || photometric == "MONOCHROME2")) {
    auto gray = decode_gray_frame(object, record);
    if (!gray) {
      return std::unexpected(std::move(gray.error()));
    }
    return DecodedFrame(std::make_shared<const GrayFrame>(*std::move(gray)));
  }

  const std::uint64_t pixel_count = std::uint64_t{record.columns} * record.rows;
  if (pixel_count > max_frame_pixels) {
    return fail(frame_too_large());
  }
  const std::int32_t bits_allocated = read_int_element(top, DCM_BitsAllocated).value_or(0);
  const auto planar_configuration = read_int_element(top, DCM_PlanarConfiguration);
  const bool rgb = photometric == "RGB" && samples == 3 && bits_allocated == 8 &&
                   read_int_element(top, DCM_BitsStored) == 8 && read_int_element(top, DCM_HighBit) == 7 &&
                   read_int_element(top, DCM_PixelRepresentation) == 0 && planar_configuration.has_value() &&
                   (*planar_configuration == 0 || *planar_configuration == 1);
  if (!rgb) {
    return fail(unsupported_pixel_format(photometric, bits_allocated));
  }

  // The decoder sizes its buffer from the object itself: it must be the record's frame before anything is
  // allocated.
  const std::uint64_t expected = pixel_count * 3;
  auto frame_bytes = frame_sample_bytes(object);
  if (!frame_bytes) {
    return std::unexpected(std::move(frame_bytes.error()));
  }
  if (*frame_bytes != expected) {
    return fail(unexpected_rgb_length());
  }
  const auto buffer_size = static_cast<std::size_t>(frame_buffer_bytes(*frame_bytes));
  const auto buffer = std::make_unique_for_overwrite<std::uint8_t[]>(buffer_size);
  auto decoded = decode_frame_samples(object, record.frame, *frame_bytes, {buffer.get(), buffer_size});
  if (!decoded) {
    return std::unexpected(std::move(decoded.error()));
  }
  if (decoded->photometric != "RGB" || decoded->bits_allocated != 8 || decoded->samples_per_pixel != 3 ||
      decoded->is_signed) {
    return fail(localized_format("解码后的 RGB 像素格式与头部不符",
                                 "Decoded RGB layout differs from the DICOM header"));
  }
  if (decoded->bytes.size() != expected) {
    return fail(unexpected_rgb_length());
  }
  return DecodedFrame(std::make_shared<const RgbFrame>(
      make_rgb_frame(record.columns, record.rows, decoded->planar, decoded->bytes)));
}

}  // namespace

// Counts four bytes per pixel for either kind, plus two per VOI table entry: a 512 x 512 grey
// frame with 4096 entries is 1048576 + 8192 = 1056768. A null frame counts as 0.
std::uint64_t decoded_frame_bytes(const DecodedFrame& frame) {
  if (const auto* gray = std::get_if<std::shared_ptr<const GrayFrame>>(&frame)) {
    if (*gray == nullptr) {
      return 0;
    }
    const std::uint64_t lut_entries = (*gray)->voi_lut ? (*gray)->voi_lut->data.size() : 0;
    return 4 * std::uint64_t{(*gray)->pixels.size()} + 2 * lut_entries;
  }
  const auto& rgb = std::get<std::shared_ptr<const RgbFrame>>(frame);
  return rgb == nullptr ? 0 : 4 * std::uint64_t{rgb->width} * rgb->height;
}

PixelObject::PixelObject(std::unique_ptr<DcmFileFormat> file)
    : file_(std::move(file)), first_fragments_(find_first_fragments(*file_->getDataset())) {
  if (DcmPixelSequence* sequence = pixel_sequence_of(*file_->getDataset()); sequence != nullptr) {
    items_ = static_cast<std::uint32_t>(sequence->card());
  }
}
PixelObject::PixelObject(PixelObject&&) noexcept = default;
PixelObject& PixelObject::operator=(PixelObject&&) noexcept = default;
PixelObject::~PixelObject() = default;

DcmDataset& PixelObject::dataset() const {
  return *file_->getDataset();
}

// Zero tells the toolkit that the start is unknown, and its codec then looks for the frame itself;
// a frame beyond the table is therefore no error here.
std::uint32_t PixelObject::first_fragment(std::uint32_t frame) const {
  return frame < first_fragments_.size() ? first_fragments_[frame] : 0;
}

std::uint32_t PixelObject::fragment_end(std::uint32_t frame) const {
  if (frame >= first_fragments_.size()) {
    return 0;
  }
  return frame + 1 < first_fragments_.size() ? first_fragments_[frame + 1] : items_;
}

PixelObjectCache::PixelObjectCache() = default;
PixelObjectCache::PixelObjectCache(PixelObjectCache&&) noexcept = default;
PixelObjectCache& PixelObjectCache::operator=(PixelObjectCache&&) noexcept = default;
PixelObjectCache::~PixelObjectCache() = default;

bool lacks_pixel_decoder(std::string_view transfer_syntax) {
  // DcmXfer takes a C string and a string_view need not be terminated, hence the temporary copy.
  const DcmXfer syntax(std::string(transfer_syntax).c_str());
  const E_TransferSyntax id = syntax.getXfer();
  // The toolkit's internal syntaxes have no UID: an empty one would match them.
  if (id == EXS_Unknown || transfer_syntax.empty() || transfer_syntax != syntax.getXferID()) {
    return true;
  }
  if (syntax.isEncapsulated()) {
    // Asks the codec registry, so decoders must be registered before this is called; otherwise
    // every encapsulated syntax counts as lacking one.
    return !DcmCodecList::canChangeCoding(id, EXS_LittleEndianExplicit);
  }
  // Native pixels need no codec, so only compression of the whole data set matters; deflate passes
  // only when the toolkit is built with zlib.
  switch (syntax.getStreamCompression()) {
    case ESC_none:
      return false;
#ifdef WITH_ZLIB
    case ESC_zlib:
      return false;
#endif
    default:
      return true;
  }
}

Result<PixelObject*> load_pixel_object(PixelObjectCache& cache, const FrameRecord& record) {
  const std::string uid = record.transfer_syntax != nullptr ? *record.transfer_syntax : std::string();
  if (lacks_pixel_decoder(uid)) {
    return fail(localized_format("没有适用于此 DICOM 传输语法的像素解码器：{}",
                                 "No pixel decoder is available for transfer syntax {}", uid));
  }
  if (cache.object_ && same_path(cache.path_, record.path)) {
    return &*cache.object_;
  }
  // The held object goes first, whatever the new file turns out to be.
  cache.object_.reset();
  cache.path_.reset();
  if (record.path == nullptr) {
    return fail(Error::plain(std::make_error_code(std::errc::invalid_argument).message()));
  }

  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(*record.path, error);
  if (error) {
    return fail(Error::plain(error.message()));
  }
  if (size > max_object_file_bytes) {
    return fail(localized_format("DICOM 文件大小超出单对象读取预算",
                                 "DICOM file exceeds the size limit for a single object"));
  }
  // A deflated data set is inflated whole to be read: a frame beyond the decoder's limit is refused before.
  if (DcmXfer(uid.c_str()).getStreamCompression() != ESC_none &&
      std::uint64_t{record.columns} * record.rows > max_frame_pixels) {
    return frame_decode_context(Result<PixelObject*>(fail(frame_too_large())), record);
  }
  auto file = open_dicom_with_recovery(*record.path, false);
  if (!file) {
    return std::unexpected(std::move(file.error()));
  }
  auto object = guard_toolkit([&] { return PixelObject(*std::move(file)); });
  if (!object) {
    return std::unexpected(std::move(object.error()));
  }
  cache.object_.emplace(*std::move(object));
  cache.path_ = record.path;
  return &*cache.object_;
}

Result<DecodedFrame> decode_dicom_frame(PixelObjectCache& cache, const FrameRecord& record) {
  auto object = load_pixel_object(cache, record);
  if (!object) {
    return std::unexpected(std::move(object.error()));
  }
  return decode_object_frame(**object, record);
}

Error frame_too_large() {
  return localized_error("DICOM 帧尺寸超出解码预算", "DICOM frame exceeds the decoder’s size limit");
}

Result<DecodedFrame> decode_object_frame(PixelObject& object, const FrameRecord& record) {
  return frame_decode_context(guard_toolkit([&] { return decode_loaded_frame(object, record); }), record);
}

RgbFrame make_rgb_frame(std::uint32_t width, std::uint32_t height, bool planar,
                        std::span<const std::uint8_t> samples) {
  const std::size_t n = std::size_t{width} * height;
  // Filling with 255 sets every alpha byte; the loops below write only the three colour bytes of
  // each pixel.
  RgbFrame frame{width, height, std::vector<std::uint8_t>(n * 4, 255)};
  // Missing samples stay black rather than being read past the end.
  std::vector<std::uint8_t> padded;
  if (samples.size() < 3 * n) {
    padded.assign(samples.begin(), samples.end());
    padded.resize(3 * n, 0);
    // Redirects the view to the padded copy, which is declared outside this block so that it
    // outlives the loops. Surplus samples are ignored.
    samples = padded;
  }
  std::uint8_t* out = frame.pixels.data();
  // Planar samples hold all red, then all green, then all blue: with 2 x 2 pixels n is 4, and
  // pixel 1 takes bytes 1, 5 and 9. Interleaved, it takes 3, 4 and 5.
  if (planar) {
    const std::uint8_t* r = samples.data();
    const std::uint8_t* g = r + n;
    const std::uint8_t* b = g + n;
    for (std::size_t p = 0; p < n; ++p, out += 4) {
      out[0] = r[p];
      out[1] = g[p];
      out[2] = b[p];
    }
  } else {
    const std::uint8_t* in = samples.data();
    for (std::size_t p = 0; p < n; ++p, out += 4, in += 3) {
      out[0] = in[0];
      out[1] = in[1];
      out[2] = in[2];
    }
  }
  return frame;
}

LocalizedText frame_context_text(const FrameRecord& record) {
  const std::string uid = record.transfer_syntax != nullptr ? *record.transfer_syntax : std::string();
  // Frames are counted from 0 internally and shown from 1; widening first keeps the largest 32-bit
  // index from wrapping to 0.
  return localized_format("解码第 {} 帧（传输语法 {}）", "Couldn’t decode frame {} (transfer syntax {})",
                          std::uint64_t{record.frame} + 1, uid);
}

// Computed from the data set alone, so that callers can compare it with the record. A zero
// dimension passes and gives 0, which decode_frame_samples refuses.
Result<std::uint64_t> frame_sample_bytes(PixelObject& object) {
  DcmDataset& top = object.dataset();
  const auto rows = read_int_element(top, DCM_Rows);
  const auto columns = read_int_element(top, DCM_Columns);
  const auto samples = read_int_element(top, DCM_SamplesPerPixel);
  const auto bits = read_int_element(top, DCM_BitsAllocated);
  if (!rows || !columns || !samples || !bits || *rows < 0 || *columns < 0 || *samples < 0 || *bits < 0) {
    return fail(
        localized_format("DICOM 帧解码尺寸不符", "Decoded frame dimensions differ from the DICOM header"));
  }
  // The four attributes are 16-bit in DICOM, so their product fits in 64 bits. Partial bytes round
  // up: 3 x 3 one-bit samples are 9 bits, hence 2 bytes.
  const std::uint64_t bits_total =
      std::uint64_t(*rows) * std::uint64_t(*columns) * std::uint64_t(*samples) * std::uint64_t(*bits);
  return (bits_total + 7) / 8;
}

// Rounds up to an even size: a 5 x 5 RGB frame has 75 bytes and needs a buffer of 76.
std::uint64_t frame_buffer_bytes(std::uint64_t frame_bytes) {
  return frame_bytes + (frame_bytes & 1);
}

Result<DecodedSamples> decode_frame_samples(PixelObject& object, std::uint32_t frame,
                                            std::uint64_t frame_bytes, std::span<std::uint8_t> buffer) {
  DcmDataset& top = object.dataset();
  DcmPixelData* pixels = pixel_data_of(top);
  if (pixels == nullptr) {
    return fail(missing_element_error(DCM_PixelData));
  }
  // The toolkit computes the size it writes on its own, in 32 bits; it must agree with ours.
  Uint32 toolkit_bytes = 0;
  if (OFCondition sized = pixels->getUncompressedFrameSize(&top, toolkit_bytes); sized.bad()) {
    return fail(Error::plain(sized.text()));
  }
  const std::uint64_t buffer_size = frame_buffer_bytes(frame_bytes);
  if (toolkit_bytes != frame_bytes || frame_bytes == 0 || buffer.size() < buffer_size) {
    return fail(
        localized_format("DICOM 帧解码尺寸不符", "Decoded frame dimensions differ from the DICOM header"));
  }

  DecodedSamples out;
  out.samples_per_pixel = static_cast<std::uint32_t>(read_int_element(top, DCM_SamplesPerPixel).value_or(0));
  out.bits_allocated = static_cast<std::uint32_t>(read_int_element(top, DCM_BitsAllocated).value_or(0));
  out.is_signed = read_int_element(top, DCM_PixelRepresentation) == 1;
  out.planar = out.samples_per_pixel > 1 && read_int_element(top, DCM_PlanarConfiguration) == 1;

  // The decoder writes the whole even buffer: the toolkit may swap 16-bit words in place.
  Uint32 start = object.first_fragment(frame);
  const Uint32 end = object.fragment_end(frame);
  E_TransferSyntax syntax = EXS_Unknown;
  DcmPixelSequence* sequence = encapsulated_sequence(*pixels, syntax);
  OFString color_model;
  OFCondition decoded = EC_Normal;
  if (sequence != nullptr && (frame_structure_checked(syntax) || end > start + 1)) {
    std::vector<std::uint8_t> bytes;
    if (frame_structure_checked(syntax)) {
      auto checked = checked_frame_bytes(*sequence, syntax, start, end, out);
      if (!checked) {
        return std::unexpected(std::move(checked.error()));
      }
      bytes = *std::move(checked);
    } else if (OFCondition joined = join_fragments(*sequence, start, end, bytes); joined.bad()) {
      return fail(Error::plain(joined.text()));
    }
    decoded = decode_joined_frame(*pixels, top, frame, bytes, buffer.first(buffer_size), color_model);
  } else {
    decoded = pixels->getUncompressedFrame(&top, frame, start, buffer.data(),
                                           static_cast<Uint32>(buffer_size), color_model);
  }
  if (is_signedness_mismatch(decoded)) {
    out.is_signed = !out.is_signed;
    out.photometric = read_trimmed_string(top, DCM_PhotometricInterpretation).value_or(std::string());
    return out;
  }
  if (decoded.bad()) {
    return fail(Error::plain(decoded.text()));
  }
  out.bytes = buffer.first(static_cast<std::size_t>(frame_bytes));
  std::string model(color_model.c_str(), color_model.length());
  while (!model.empty() && (model.back() == ' ' || model.back() == '\0')) {
    model.pop_back();
  }
  out.photometric = std::move(model);
  return out;
}

}  // namespace corvane::dicom
