// The grayscale pipeline in the order its checks run: sample format, modality transform (rescale or Modality
// LUT), padding, the one pass over the samples, presentation, VOI LUT and the window list.
#include "dicom/gray.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

#include <dcmtk/dcmdata/dcdatset.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcpixel.h>
#include <dcmtk/dcmdata/dcuid.h>
#include <dcmtk/dcmdata/dcxfer.h>

#include "dicom/elements.h"
#include "dicom/gray_samples.h"
#include "dicom/pixels.h"
#include "numeric.h"

namespace corvane::dicom {

namespace {

constexpr float float_max = std::numeric_limits<float>::max();
constexpr float not_a_number = std::numeric_limits<float>::quiet_NaN();

// A double as the nearest float; beyond the float range it becomes an infinity of its sign instead of
// an undefined conversion.
float to_float(double value) {
  // NaN fails both comparisons and reaches the cast, which keeps it NaN, so value_of can test for
  // either case with one isfinite call.
  if (value > double{float_max}) {
    return std::numeric_limits<float>::infinity();
  }
  if (value < -double{float_max}) {
    return -std::numeric_limits<float>::infinity();
  }
  return static_cast<float>(value);
}

Error integer_too_small() {
  return Error::plain("number too small to fit in target type");
}
Error integer_too_large() {
  return Error::plain("number too large to fit in target type");
}

// The bilingual text covers an element that yields no integer. A negative value gets the generic
// range error instead, because the cast below would wrap it to a huge count.
Result<std::uint32_t> required_u32(DcmItem& item, const DcmTagKey& tag, std::string_view chinese,
                                   std::string_view english) {
  const auto value = read_int_element(item, tag);
  if (!value) {
    return fail(localized_format(chinese, english));
  }
  if (*value < 0) {
    return fail(integer_too_small());
  }
  return static_cast<std::uint32_t>(*value);
}

// Builds on required_u32 and passes its error on unchanged. The extra bound stops a value such as
// 65536 from being narrowed to 0.
Result<std::uint16_t> required_u16(DcmItem& item, const DcmTagKey& tag, std::string_view chinese,
                                   std::string_view english) {
  auto value = required_u32(item, tag, chinese, english);
  if (!value) {
    return std::unexpected(std::move(value.error()));
  }
  if (*value > 65535) {
    return fail(integer_too_large());
  }
  return static_cast<std::uint16_t>(*value);
}

Error incomplete_pixel_data() {
  return localized_error("DICOM 像素数据长度不足", "Incomplete DICOM pixel data");
}

// The per-sample step: stored sample to modality value, padding and range.
struct SampleMapper {
  // Stored values, the rescale and the padding range; slope and intercept are ignored with a Modality LUT.
  RescaleSamples rescale;
  // Not owned: points at the LUT held by decode_gray_frame, which must outlive the mapper. Null
  // selects the linear rescale.
  const DicomLut* modality_lut = nullptr;
  // Used by append alone, for values that arrive one at a time. The in-place conversion writes
  // through the span it is given and leaves this vector's size alone.
  FrameValues* pixels = nullptr;
  // The range starts inverted, so the first finite value sets both ends. If no sample gives one,
  // both infinities remain and decode_gray_frame substitutes 0 to 1.
  float min = std::numeric_limits<float>::infinity();
  float max = -std::numeric_limits<float>::infinity();

  // The qualification is required: inside the class the plain name finds this one-argument member,
  // which hides the namespace function.
  std::int32_t stored_value(std::uint32_t sample) const { return dicom::stored_value(rescale, sample); }

  // The modality value of a stored value; NaN when it is padding or not finite.
  float value_of(std::int32_t v) const {
    float value;
    if (modality_lut != nullptr) {
      const std::int64_t last = static_cast<std::int64_t>(modality_lut->data.size()) - 1;
      // Stored values outside the table take its nearest end entry. With first_mapped 100 and 50
      // entries, 90 gives -10 and is clamped to 0, while 200 gives 100 and is clamped to 49. The
      // subtraction is done in 64 bits so it cannot overflow, and the table needs at least one
      // entry for the clamp bounds to be in order.
      const std::int64_t index =
          std::clamp<std::int64_t>(std::int64_t{v} - modality_lut->first_mapped, 0, last);
      value = static_cast<float>(modality_lut->data[static_cast<std::size_t>(index)]);
    } else {
      value = to_float(static_cast<double>(v) * rescale.slope + rescale.intercept);
    }
    if (!std::isfinite(value) || (v >= rescale.padding_low && v <= rescale.padding_high)) {
      return not_a_number;
    }
    return value;
  }

  // Appends a value; comparisons with NaN are false, so padding never enters the range.
  void append(float value) {
    min = value < min ? value : min;
    max = value > max ? value : max;
    pixels->push_back(value);
  }

  void map_stored_sample(std::uint32_t sample) { append(value_of(stored_value(sample))); }

  // Converts the frame's samples, which the decoder wrote at the start of the values' own storage, into
  // values. Blocks run last first, each copied out before its values are written, so a value only ever
  // overwrites samples already converted.
  template <typename Sample>
  void map_samples_in_place(std::span<float> values) {
    static_assert(std::endian::native == std::endian::little, "16-bit samples are read little-endian");
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(values.data());
    constexpr std::size_t block = 4096;
    // The copy is what lets a block's values overlap its own samples, as they do in the block that
    // starts at 0. It holds 8 KiB on the stack for 16-bit samples.
    std::array<Sample, block> held;
    const auto for_each_block = [&](auto&& convert) {
      for (std::size_t end = values.size(); end > 0;) {
        // The block that reaches the start of the frame may be shorter than 4096, and its zero
        // start ends the loop.
        const std::size_t first = end > block ? end - block : 0;
        const std::size_t n = end - first;
        std::memcpy(held.data(), bytes + sizeof(Sample) * first, sizeof(Sample) * n);
        convert(std::span<const Sample>(held.data(), n), values.data() + first);
        end = first;
      }
    };
    if (modality_lut != nullptr) {
      map_through_lut<Sample>(values, for_each_block);
    } else {
      rescale_in_place<Sample>(values, for_each_block);
    }
  }

  // Rescaled values. The value is monotonic in the stored value, so the range is the values of the lowest and
  // highest stored value kept, unless either lies beyond the float range.
  template <typename Sample, typename Blocks>
  void rescale_in_place(std::span<float> values, Blocks&& for_each_block) {
    // The range is handed from block to block, so after the last one it spans the stored values
    // kept in the whole frame.
    StoredRange range;
    for_each_block([&](std::span<const Sample> samples, float* out) {
      range = rescale_samples(rescale, samples, out, range);
    });
    // No stored value was kept, so min and max stay at their starting infinities.
    if (range.low > range.high) {
      return;
    }
    // A negative slope puts the larger value at the low end, so both results go into both
    // comparisons. With slope -2, intercept 0 and stored values 10 to 20, a is -20 and b is -40,
    // giving a range of -40 to -20.
    const float a = value_of(range.low);
    const float b = value_of(range.high);
    if (std::isfinite(a) && std::isfinite(b)) {
      min = std::min({min, a, b});
      max = std::max({max, a, b});
      return;
    }
    // An end that overflows comes back from value_of as NaN and says nothing about the samples
    // between. With slope 1e36, stored value 1000 exceeds the float range but 100 is still finite,
    // so the range has to come from the converted values themselves.
    for (const float value : values) {
      min = value < min ? value : min;
      max = value > max ? value : max;
    }
  }

  // Values through the Modality LUT, looked up in a table of the stored values the frame uses when the frame
  // has more samples than the table has entries.
  template <typename Sample, typename Blocks>
  void map_through_lut(std::span<float> values, Blocks&& for_each_block) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(values.data());
    std::int32_t lowest = std::numeric_limits<std::int32_t>::max();
    std::int32_t highest = std::numeric_limits<std::int32_t>::min();
    // This pass reads the raw samples, so it must finish before for_each_block starts writing
    // values over them.
    for (std::size_t i = 0; i < values.size(); ++i) {
      Sample sample;
      std::memcpy(&sample, bytes + sizeof(Sample) * i, sizeof(Sample));
      const std::int32_t v = stored_value(sample);
      lowest = std::min(lowest, v);
      highest = std::max(highest, v);
    }
    // The count covers the whole span from lowest to highest, including stored values that do not
    // occur.
    const auto entries = static_cast<std::size_t>(std::int64_t{highest} - lowest + 1);
    std::vector<float> table;
    // A 512 × 512 frame with stored values 0 to 4095 has 262144 samples and gets a table of 4096
    // entries. A 64 × 64 frame with stored values 0 to 4999 has 4096 samples, fewer than the 5000
    // entries, and looks each one up directly.
    if (entries < values.size()) {
      table.resize(entries);
      for (std::size_t i = 0; i < entries; ++i) {
        // Filling the table through value_of carries the padding test along, so padded stored
        // values are NaN here too and both paths give the same result.
        table[i] = value_of(lowest + static_cast<std::int32_t>(i));
      }
    }
    for_each_block([&](std::span<const Sample> samples, float* out) {
      for (std::size_t i = 0; i < samples.size(); ++i) {
        const std::int32_t v = stored_value(samples[i]);
        // An empty table means none was built. The offset stays inside a built one because lowest
        // and highest were taken from these same samples.
        const float value = table.empty() ? value_of(v) : table[static_cast<std::size_t>(v - lowest)];
        out[i] = value;
        min = value < min ? value : min;
        max = value > max ? value : max;
      }
    });
  }
};

// US is the DICOM term for unspecified, so it is treated like an absent type and cannot pass for a
// real unit.
std::optional<std::string> normalize_rescale_type(std::optional<std::string> type) {
  if (type == "US") {
    return std::nullopt;
  }
  return type;
}

// Looks at values 1 and 3 of Image Type: ORIGINAL\PRIMARY\AXIAL passes, ORIGINAL\PRIMARY\LOCALIZER
// does not, and neither does ORIGINAL\PRIMARY, because the third value is required.
bool is_original_non_localizer(std::string_view image_type) {
  const auto first = nth_backslash_value(image_type, 0);
  const auto third = nth_backslash_value(image_type, 2);
  return third.has_value() && first == "ORIGINAL" && third != "LOCALIZER";
}

bool is_no_value(std::string_view text) {
  return text == "NO";
}

// Supplies HU for CT images that carry a rescale but name no unit. A type already known is
// returned untouched. The result decides whether decode_gray_frame offers the CT window presets.
std::optional<std::string> infer_ct_rescale_type(std::optional<std::string> type, DcmItem& top,
                                                 const FrameRecord& record, double slope, double intercept) {
  if (type) {
    return type;
  }
  const bool ct = record.modality != nullptr && *record.modality == "CT";
  const bool ct_image = read_trimmed_string(top, DCM_SOPClassUID) == UID_CTImageStorage;
  const auto image_type = read_trimmed_string(top, DCM_ImageType);
  const auto multi_energy = read_trimmed_string(top, DCM_MultienergyCTAcquisition);
  // Slope and intercept must be present in the data set itself, since the caller's defaults of 1
  // and 0 would otherwise look like a real calibration. A missing multi-energy flag counts as NO.
  // A Rescale Type element that is present blocks the inference even if its value was US and has
  // been dropped.
  if (ct && ct_image && image_type && is_original_non_localizer(*image_type) &&
      (!multi_energy || is_no_value(*multi_energy)) && std::isfinite(slope) && std::isfinite(intercept) &&
      top.tagExists(DCM_RescaleSlope) && top.tagExists(DCM_RescaleIntercept) &&
      !top.tagExists(DCM_RescaleType)) {
    return "HU";
  }
  return std::nullopt;
}

LocalizedText text_label(std::string_view text) {
  return LocalizedText::verbatim(std::string(text));
}

LocalizedText window_preset_label(std::size_t index) {
  return localized_format("DICOM 窗 {}", "Window preset {}", index + 1);
}

// The values of Window Center or Window Width of the data set that holds them; empty when there is none,
// or when the element is a sequence or its values are not numbers.
std::vector<double> read_window_values(DcmItem* item, const DcmTagKey& tag) {
  if (item == nullptr) {
    return {};
  }
  return read_f64_values(*item, tag).value_or(std::vector<double>());
}

std::vector<double> read_window_centers(DcmItem* item) {
  return read_window_values(item, DCM_WindowCenter);
}

std::vector<double> read_window_widths(DcmItem* item) {
  return read_window_values(item, DCM_WindowWidth);
}

// Samples of a 1-bit frame: bit b of the value is bit b % 8 of byte b / 8, from the least significant.
Result<void> map_1bit_frame(DcmDataset& top, std::uint64_t count, std::uint32_t frame, SampleMapper& mapper) {
  DcmElement* element = nullptr;
  if (top.findAndGetElement(DCM_PixelData, element, OFFalse).bad() || element == nullptr) {
    return fail(missing_element_error(DCM_PixelData));
  }
  if (DcmXfer(top.getOriginalXfer()).isEncapsulated() || element->ident() == EVR_pixelSQ) {
    return fail(
        localized_format("封装的 1 位像素暂无法解码", "Encapsulated 1-bit pixel data is unsupported"));
  }
  const auto start = checked_mul<std::uint64_t>(count, frame);
  const auto end = start ? checked_add<std::uint64_t>(*start, count) : std::nullopt;
  // The margin of 7 keeps the rounding up to whole bytes below from wrapping.
  if (!end || *end > std::numeric_limits<std::uint64_t>::max() - 7) {
    return fail(localized_format("DICOM 位偏移溢出", "DICOM bit offset overflow"));
  }
  Uint8* bytes = nullptr;
  const std::uint64_t length = element->getLength();
  // An empty element leaves bytes null. The length test that follows then fails, because a frame
  // has at least one sample, so the null pointer is not read.
  if (length > 0 && (element->getUint8Array(bytes).bad() || bytes == nullptr)) {
    return fail(incomplete_pixel_data());
  }
  if (length < (*end + 7) / 8) {
    return fail(incomplete_pixel_data());
  }
  for (std::uint64_t b = *start; b < *end; ++b) {
    mapper.map_stored_sample((bytes[b / 8] >> (b % 8)) & 1u);
  }
  return {};
}

}  // namespace

// The index counts from 0. For A\B, index 1 gives B and index 2 gives nothing. An empty value
// between two backslashes is returned as an empty string, and so is index 0 of an empty text.
std::optional<std::string> nth_backslash_value(std::string_view text, std::size_t index) {
  std::size_t start = 0;
  for (std::size_t i = 0; i < index; ++i) {
    const std::size_t slash = text.find('\\', start);
    if (slash == std::string_view::npos) {
      return std::nullopt;
    }
    start = slash + 1;
  }
  const std::size_t end = text.find('\\', start);
  return std::string(
      text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
}

Result<BitDepth> check_bit_depth(std::uint16_t allocated, std::uint16_t stored, std::uint16_t high) {
  // The last condition keeps the shift from going negative: the stored bits end at High Bit and
  // must fit between it and bit 0.
  const bool valid = (allocated == 1 || allocated == 8 || allocated == 16) && stored >= 1 &&
                     stored <= allocated && high < allocated && high + 1 >= stored;
  if (!valid) {
    return fail(
        localized_format("DICOM 位深不受支持或与 High Bit 不一致（{}/{}/{}）",
                         "Unsupported bit depth or inconsistent High Bit (allocated/stored/high: {}/{}/{})",
                         allocated, stored, high));
  }
  // For 16/12/11 this gives shift 0 and mask 0xFFF, and for 16/12/15 shift 4 with the same mask.
  // Bits Stored is at least 1, so the mask is not zero and its bit width gives Bits Stored back.
  return BitDepth{static_cast<std::uint16_t>(high + 1 - stored), (std::uint32_t{1} << stored) - 1};
}

Result<GrayFrame> decode_gray_frame(PixelObject& object, const FrameRecord& record) {
  DcmDataset& top = object.dataset();

  // sample format
  auto columns = required_u32(top, DCM_Columns, "缺少 Columns", "Missing Columns");
  if (!columns) {
    return std::unexpected(std::move(columns.error()));
  }
  auto rows = required_u32(top, DCM_Rows, "缺少 Rows", "Missing Rows");
  if (!rows) {
    return std::unexpected(std::move(rows.error()));
  }
  const std::uint64_t count = std::uint64_t{*columns} * *rows;
  if (count < 1 || count > max_frame_pixels) {
    return fail(frame_too_large());
  }
  if (read_int_element(top, DCM_SamplesPerPixel) != 1) {
    return fail(localized_format("首版支持单通道灰阶 DICOM",
                                 "Only single-channel grayscale DICOM images are supported"));
  }
  auto allocated = required_u16(top, DCM_BitsAllocated, "缺少 Bits Allocated", "Missing Bits Allocated");
  if (!allocated) {
    return std::unexpected(std::move(allocated.error()));
  }
  auto stored = required_u16(top, DCM_BitsStored, "缺少 Bits Stored", "Missing Bits Stored");
  if (!stored) {
    return std::unexpected(std::move(stored.error()));
  }
  auto high = required_u16(top, DCM_HighBit, "缺少 High Bit", "Missing High Bit");
  if (!high) {
    return std::unexpected(std::move(high.error()));
  }
  auto depth = check_bit_depth(*allocated, *stored, *high);
  if (!depth) {
    return std::unexpected(std::move(depth.error()));
  }
  const auto photometric = read_trimmed_string(top, DCM_PhotometricInterpretation);
  if (!photometric) {
    return fail(localized_format("缺少 Photometric Interpretation", "Missing Photometric Interpretation"));
  }
  if (*photometric != "MONOCHROME1" && *photometric != "MONOCHROME2") {
    return fail(localized_format("DICOM 灰阶极性无法显示：{}",
                                 "Unsupported grayscale photometric interpretation: {}", *photometric));
  }
  const auto representation = read_int_element(top, DCM_PixelRepresentation);
  if (representation != 0 && representation != 1) {
    return fail(localized_format("Pixel Representation 无效", "Invalid Pixel Representation"));
  }
  const bool is_signed = representation == 1;

  // modality transform
  const auto per_frame_items = sequence_items(top, DCM_PerFrameFunctionalGroupsSequence);
  DcmItem* per_frame = record.frame < per_frame_items.size() ? per_frame_items[record.frame] : nullptr;
  DcmItem* shared = first_sequence_item(top, DCM_SharedFunctionalGroupsSequence);
  const auto functional = [&](const DcmTagKey& macro, const DcmTagKey& element) {
    return find_functional_group_element(top, shared, per_frame, macro, element);
  };
  const auto transformed_real = [&](const DcmTagKey& element) -> std::optional<double> {
    DcmItem* holder = functional(DCM_PixelValueTransformationSequence, element);
    return holder != nullptr ? read_f64_single(*holder, element) : std::nullopt;
  };
  const double slope = transformed_real(DCM_RescaleSlope).value_or(1.0);
  const double intercept = transformed_real(DCM_RescaleIntercept).value_or(0.0);
  if (slope == 0) {
    return fail(localized_format("Rescale Slope 不可为零", "Rescale Slope must be nonzero"));
  }
  std::optional<DicomLut> modality_lut;
  std::optional<std::string> rescale_type;
  if (DcmItem* lut_item = first_sequence_item(top, DCM_ModalityLUTSequence); lut_item != nullptr) {
    auto lut = read_dicom_lut(*lut_item, is_signed);
    if (!lut) {
      return std::unexpected(std::move(lut.error()));
    }
    modality_lut = *std::move(lut);
    rescale_type = normalize_rescale_type(read_trimmed_string(*lut_item, DCM_ModalityLUTType));
  } else {
    DcmItem* holder = functional(DCM_PixelValueTransformationSequence, DCM_RescaleType);
    rescale_type = normalize_rescale_type(holder != nullptr ? read_trimmed_string(*holder, DCM_RescaleType)
                                                            : std::nullopt);
    rescale_type = infer_ct_rescale_type(std::move(rescale_type), top, record, slope, intercept);
  }
  std::optional<std::pair<std::int32_t, std::int32_t>> padding;
  if (const auto value = read_pixel_value_element(top, DCM_PixelPaddingValue, is_signed)) {
    const auto limit = read_pixel_value_element(top, DCM_PixelPaddingRangeLimit, is_signed).value_or(*value);
    padding = std::pair(std::min(*value, limit), std::max(*value, limit));
  }

  // samples
  GrayFrame frame;
  SampleMapper mapper;
  // (sample >> shift) & mask as two shifts of the whole word, which also sign-extend signed values.
  const auto width = static_cast<std::uint32_t>(std::bit_width(depth->mask));
  mapper.rescale.raise = 32 - width - depth->shift;
  mapper.rescale.lower = 32 - width;
  mapper.rescale.is_signed = is_signed;
  mapper.rescale.slope = slope;
  mapper.rescale.intercept = intercept;
  if (padding) {
    mapper.rescale.padding_low = padding->first;
    mapper.rescale.padding_high = padding->second;
  }
  mapper.modality_lut = modality_lut ? &*modality_lut : nullptr;
  mapper.pixels = &frame.pixels;
  if (*allocated == 1) {
    frame.pixels.reserve(static_cast<std::size_t>(count));
    if (auto mapped = map_1bit_frame(top, count, record.frame, mapper); !mapped) {
      return std::unexpected(std::move(mapped.error()));
    }
  } else {
    auto frame_bytes = frame_sample_bytes(object);
    if (!frame_bytes) {
      return std::unexpected(std::move(frame_bytes.error()));
    }
    // The samples are decoded into the values' own storage and converted there.
    frame.pixels.resize(static_cast<std::size_t>(count));
    const auto storage = std::as_writable_bytes(std::span(frame.pixels));
    auto decoded = decode_frame_samples(object, record.frame, *frame_bytes,
                                        {reinterpret_cast<std::uint8_t*>(storage.data()), storage.size()});
    if (!decoded) {
      return std::unexpected(std::move(decoded.error()));
    }
    if (decoded->is_signed != is_signed) {
      return fail(localized_format("解码后的像素符号与头部不符",
                                   "Decoded pixel signedness differs from the DICOM header"));
    }
    if (decoded->photometric != "MONOCHROME1" && decoded->photometric != "MONOCHROME2") {
      return fail(localized_format("像素解码器返回了非灰阶帧", "The pixel decoder returned a color frame"));
    }
    const std::uint64_t needed = count * (*allocated / 8);
    if (decoded->bytes.size() < needed) {
      return fail(incomplete_pixel_data());
    }
    if (*allocated == 8) {
      mapper.map_samples_in_place<std::uint8_t>(frame.pixels);
    } else {
      mapper.map_samples_in_place<std::uint16_t>(frame.pixels);
    }
  }
  if (frame.pixels.size() != count) {
    return fail(
        localized_format("DICOM 帧解码尺寸不符", "Decoded frame dimensions differ from the DICOM header"));
  }
  float min = mapper.min;
  float max = mapper.max;
  if (!std::isfinite(min)) {
    min = 0;
    max = 1;
  }

  // presentation
  const auto shape = read_trimmed_string(top, DCM_PresentationLUTShape);
  if (shape == "IDENTITY" || shape == "LIN OD") {
    frame.invert = false;
  } else if (shape == "INVERSE") {
    frame.invert = true;
  } else {
    frame.invert = *photometric == "MONOCHROME1";
  }
  if (DcmItem* holder = functional(DCM_FrameVOILUTSequence, DCM_VOILUTSequence); holder != nullptr) {
    if (DcmItem* lut_item = first_sequence_item(*holder, DCM_VOILUTSequence); lut_item != nullptr) {
      auto lut = read_dicom_lut(*lut_item, min < 0 || is_signed);
      if (!lut) {
        return std::unexpected(std::move(lut.error()));
      }
      frame.voi_lut = *std::move(lut);
    }
  }
  VoiFunction function = VoiFunction::Linear;
  if (DcmItem* holder = functional(DCM_FrameVOILUTSequence, DCM_VOILUTFunction); holder != nullptr) {
    const auto name = read_trimmed_string(*holder, DCM_VOILUTFunction);
    if (name == "SIGMOID") {
      function = VoiFunction::Sigmoid;
    } else if (name == "LINEAR_EXACT") {
      function = VoiFunction::LinearExact;
    }
  }

  // windows: the file's, the automatic one, the VOI LUT, the CT presets
  DcmItem* center_holder = functional(DCM_FrameVOILUTSequence, DCM_WindowCenter);
  const std::vector<double> centers = read_window_centers(center_holder);
  const std::vector<double> widths = read_window_widths(functional(DCM_FrameVOILUTSequence, DCM_WindowWidth));
  const std::string explanation =
      center_holder != nullptr
          ? read_trimmed_string(*center_holder, DCM_WindowCenterWidthExplanation).value_or(std::string())
          : std::string();
  const std::size_t pairs = std::min(centers.size(), widths.size());
  for (std::size_t i = 0; i < pairs; ++i) {
    const float center = to_float(centers[i]);
    const float width = to_float(widths[i]);
    if (!std::isfinite(center) || !std::isfinite(width) || !(width > 0) ||
        (function == VoiFunction::Linear && width < 1)) {
      continue;
    }
    const auto label = nth_backslash_value(explanation, i);
    frame.windows.push_back(
        WindowPreset{label && !explanation.empty() ? text_label(*label) : window_preset_label(i), function,
                     center, width});
  }
  // The range's width in 64 bits: max - min of two finite floats may exceed the float range.
  const float auto_center = to_float(double{min} / 2 + double{max} / 2);
  const float auto_width = std::max(1.0f, std::min(float_max, to_float(double{max} - double{min})));
  if (!frame.windows.empty()) {
    frame.default_function = frame.windows.front().function;
    frame.default_center = frame.windows.front().center;
    frame.default_width = frame.windows.front().width;
  } else {
    frame.default_function = frame.voi_lut ? VoiFunction::Lut : VoiFunction::LinearExact;
    frame.default_center = auto_center;
    frame.default_width = auto_width;
  }
  frame.windows.push_back(WindowPreset{localized_format("自动灰阶", "Auto window"), VoiFunction::LinearExact,
                                       auto_center, auto_width});
  if (frame.voi_lut) {
    frame.windows.push_back(
        WindowPreset{LocalizedText::verbatim("DICOM VOI LUT"), VoiFunction::Lut, auto_center, auto_width});
  }
  if (record.modality != nullptr && *record.modality == "CT" && rescale_type == "HU") {
    struct Preset {
      const char* chinese;
      const char* english;
      float center;
      float width;
    };
    static constexpr Preset presets[] = {{"软组织", "Soft tissue", 40, 400},
                                         {"肺窗", "Lung", -600, 1500},
                                         {"骨窗", "Bone", 400, 1800},
                                         {"脑窗", "Brain", 40, 80}};
    for (const Preset& p : presets) {
      frame.windows.push_back(WindowPreset{LocalizedText::localized(p.chinese, p.english),
                                           VoiFunction::Linear, p.center, p.width});
    }
  }

  frame.rescale_type = std::move(rescale_type);
  frame.min = min;
  frame.max = max;
  frame.columns = *columns;
  frame.rows = *rows;
  frame.bits_stored = *stored;
  frame.is_signed = is_signed;
  return frame;
}

}  // namespace corvane::dicom
