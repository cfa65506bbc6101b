// TIFF samples to RGBA. Raw chunk bytes are cropped to the chunk's data size and unpacked into typed
// elements first; the per-pixel rules then read samples through bounds-checked accessors only.
#include "wsi/tiff_chunk.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>

#include <fmt/format.h>

#include "numeric.h"

namespace corvane::wsi {

namespace {

// The switch has no default case, so a compiler that warns about unhandled enumerators points here
// when a kind is added. The empty text is reached just for a value outside the enumeration.
constexpr const char* kind_name(TiffColorKind kind) {
  switch (kind) {
    case TiffColorKind::Gray:
      return "Gray";
    case TiffColorKind::RGB:
      return "RGB";
    case TiffColorKind::Palette:
      return "Palette";
    case TiffColorKind::GrayA:
      return "GrayA";
    case TiffColorKind::RGBA:
      return "RGBA";
    case TiffColorKind::CMYK:
      return "CMYK";
    case TiffColorKind::CMYKA:
      return "CMYKA";
    case TiffColorKind::YCbCr:
      return "YCbCr";
    case TiffColorKind::Lab:
      return "Lab";
    case TiffColorKind::Multiband:
      return "Multiband";
  }
  return "";
}

}  // namespace

// The result looks like "RGB(8)", or "Multiband(5, 16)" with the sample count first.
std::string tiff_color_type_name(const TiffColorType& type) {
  if (type.kind == TiffColorKind::Multiband) {
    return fmt::format("Multiband({}, {})", type.samples, type.bits);
  }
  return fmt::format("{}({})", kind_name(type.kind), type.bits);
}

// The kind follows from the photometric value and the sample count alone. Whether a fourth RGB
// sample really is alpha is decided later, from the extra samples in convert_pixels. Counts too
// small for the photometric value, such as 2 for RGB, leave the switch and end in the error at the
// bottom.
Result<TiffColorType> tiff_color_type(std::uint16_t photometric, std::uint16_t samples_per_pixel,
                                      std::uint16_t bits, std::uint16_t ink_set) {
  const auto make = [&](TiffColorKind kind) { return TiffColorType{kind, bits, samples_per_pixel}; };
  const std::uint16_t n = samples_per_pixel;
  switch (photometric) {
    // Both grey polarities give the same kind, so the result no longer tells them apart;
    // invert_tiff_samples is a separate step.
    case 0:  // WhiteIsZero
    case 1:  // BlackIsZero
      if (n == 1) {
        return make(TiffColorKind::Gray);
      }
      if (n == 2) {
        return make(TiffColorKind::GrayA);
      }
      if (n > 2) {
        return make(TiffColorKind::Multiband);
      }
      break;
    case 2:  // RGB
      if (n == 3) {
        return make(TiffColorKind::RGB);
      }
      if (n == 4) {
        return make(TiffColorKind::RGBA);
      }
      if (n > 4) {
        return make(TiffColorKind::Multiband);
      }
      break;
    case 3:  // Palette
      if (n == 1) {
        return make(TiffColorKind::Palette);
      }
      break;
    case 5:  // Separated
      // Ink set 1 is CMYK in TIFF. Other ink sets have no fixed colours to convert from, so they
      // are refused.
      if (ink_set != 1) {
        break;
      }
      if (n == 4) {
        return make(TiffColorKind::CMYK);
      }
      if (n == 5) {
        return make(TiffColorKind::CMYKA);
      }
      if (n > 5) {
        return make(TiffColorKind::Multiband);
      }
      break;
    case 6:  // YCbCr
      if (n == 3) {
        return make(TiffColorKind::YCbCr);
      }
      break;
    case 8:   // CIELab
    case 9:   // ICCLab
    case 10:  // ITULab
      return make(TiffColorKind::Lab);
    default:
      break;
  }
  // The two texts name their arguments in a different order: the Chinese one picks them by index,
  // the English one takes them in sequence. The argument order here serves both.
  return fail(localized_error("不支持每像素 {1} 个样本的光度解释 {0}",
                              "Photometric interpretation {} with {} samples per pixel is not supported",
                              photometric, n));
}

// This is the second gate after tiff_color_type: GrayA and Lab are recognised there but refused
// here, as is Multiband with more than 5 samples. A separated image with 6 inks, for example, is
// classified as Multiband and then fails.
Result<std::uint32_t> tiff_samples_per_pixel(const TiffColorType& type) {
  switch (type.kind) {
    case TiffColorKind::Gray:
    case TiffColorKind::Palette:
      return 1;
    case TiffColorKind::RGB:
    case TiffColorKind::YCbCr:
      return 3;
    case TiffColorKind::RGBA:
    case TiffColorKind::CMYK:
      return 4;
    case TiffColorKind::CMYKA:
      return 5;
    case TiffColorKind::Multiband:
      if (type.samples >= 1 && type.samples <= 5) {
        return type.samples;
      }
      return fail(LocalizedText::localized("TIFF 通道数超出显示范围", "Unsupported TIFF channel count"));
    case TiffColorKind::GrayA:
    case TiffColorKind::Lab:
      break;
  }
  return fail(localized_format("TIFF 色彩类型暂无法显示：{}", "Unsupported TIFF color type: {}",
                               tiff_color_type_name(type)));
}

// The element is the type samples have after unpacking, not how they are stored. 12-bit samples
// become 16-bit elements and 24-bit ones become 32-bit elements, while samples below 8 bits stay
// packed in bytes, signed or not. Format 4, undefined in TIFF, is read as unsigned. Widths of 33
// to 63 bits are refused.
Result<TiffElement> tiff_element_type(std::uint16_t sample_format, std::uint16_t bits) {
  const bool is_signed = sample_format == 2;
  if (sample_format == 3) {
    // Half floats have no element type of their own; widen_halves turns them into 32-bit floats.
    if (bits == 16 || bits == 32) {
      return TiffElement::F32;
    }
    if (bits == 64) {
      return TiffElement::F64;
    }
  } else if (sample_format == 1 || sample_format == 2 || sample_format == 4) {
    if (bits >= 1 && bits < 8) {
      return TiffElement::U8;
    }
    if (bits == 8) {
      return is_signed ? TiffElement::I8 : TiffElement::U8;
    }
    if (bits > 8 && bits <= 16) {
      return is_signed ? TiffElement::I16 : TiffElement::U16;
    }
    if (bits > 16 && bits <= 32) {
      return is_signed ? TiffElement::I32 : TiffElement::U32;
    }
    if (bits == 64) {
      return is_signed ? TiffElement::I64 : TiffElement::U64;
    }
  }
  return fail(localized_error("不支持每样本 {1} 位的 SampleFormat {0}",
                              "SampleFormat {} with {} bits per sample is not supported", sample_format,
                              bits));
}

namespace {

// Rows are padded to whole bytes: 5 pixels of one 4-bit sample are 20 bits and take 3 bytes.
std::uint64_t stride_bytes(std::uint64_t pixels, std::uint64_t samples, std::uint64_t bits) {
  return (pixels * samples * bits + 7) / 8;
}

// `bits` bits (at most 32) starting at bit `offset`, most significant bit first; bytes beyond the end are 0.
std::uint64_t read_bits(std::span<const std::uint8_t> raw, std::uint64_t offset, unsigned bits) {
  // With at most 32 bits and a start up to 7 bits into a byte, the field spans at most 5 bytes, so
  // the accumulator cannot overflow.
  const std::uint64_t first = offset / 8;
  const std::uint64_t last = (offset + bits - 1) / 8;
  std::uint64_t acc = 0;
  for (std::uint64_t b = first; b <= last; ++b) {
    acc = acc << 8 | (b < raw.size() ? raw[b] : 0);
  }
  // The shift drops the bits behind the field and the mask those before it. For 12 bits at offset
  // 12, bytes 1 and 2 are gathered, total is 16, the shift is 16 - 4 - 12 = 0, and the mask
  // removes the top 4 bits, which belong to the sample before.
  const unsigned total = static_cast<unsigned>(last - first + 1) * 8;
  return (acc >> (total - offset % 8 - bits)) & ((std::uint64_t{1} << bits) - 1);
}

float half_to_float(std::uint16_t h) {
  const std::uint32_t sign = std::uint32_t{h & 0x8000u} << 16;
  const std::uint32_t exponent = (h >> 10) & 0x1F;
  std::uint32_t mantissa = h & 0x3FF;
  std::uint32_t bits;
  // All exponent bits set means infinity or NaN, and this must stay so in the wider format,
  // whatever the mantissa holds.
  if (exponent == 0x1F) {
    bits = sign | 0x7F800000u | mantissa << 13;
  } else if (exponent != 0) {
    // The exponent bias goes from 15 to 127, hence 112. 0x3C00 has exponent 15, which becomes 127,
    // and the result is 1.0.
    bits = sign | (exponent + 112) << 23 | mantissa << 13;
  } else if (mantissa == 0) {
    bits = sign;
  } else {
    // A subnormal half has no implied leading 1 but is a normal number as a float, so the mantissa
    // is shifted until its top bit reaches the implied place. Each shift lowers the exponent by
    // one: mantissa 1 takes 10 shifts and ends with e at 103, which is 2 to the power -24.
    std::uint32_t e = 113;
    while ((mantissa & 0x400) == 0) {
      mantissa <<= 1;
      --e;
    }
    bits = sign | e << 23 | (mantissa & 0x3FF) << 13;
  }
  return std::bit_cast<float>(bits);
}

// Copies the first `width` pixels of each stored row and drops the padding to the right. The bytes
// are taken as they are, so a sample must fill its element and already be in host byte order.
// Input that is too short is no error: what is missing stays zero.
template <typename T>
std::vector<T> copy_rows(std::span<const std::uint8_t> raw, const TiffRawLayout& layout,
                         std::uint64_t stride) {
  const std::size_t per_row = std::size_t{layout.width} * layout.samples;
  std::vector<T> out(per_row * layout.height, T{});
  for (std::uint32_t y = 0; y < layout.height; ++y) {
    const std::uint64_t start = y * stride;
    // Later rows start even further on, so the first row past the end finishes the copy. Without
    // this test the subtraction below would wrap around.
    if (start >= raw.size()) {
      break;
    }
    const std::size_t bytes = std::min<std::uint64_t>(per_row * sizeof(T), raw.size() - start);
    std::memcpy(out.data() + y * per_row, raw.data() + start, bytes);
  }
  return out;
}

// Widens samples packed most significant bit first, for widths that are neither a whole element
// nor 24 bits. read_bits limits it to 32 bits, and `bits` must be at least 1 for the sign shift.
template <typename T>
std::vector<T> unpack_bits(std::span<const std::uint8_t> raw, const TiffRawLayout& layout,
                           std::uint64_t stride) {
  const std::size_t per_row = std::size_t{layout.width} * layout.samples;
  std::vector<T> out(per_row * layout.height);
  const unsigned bits = layout.bits;
  const std::uint64_t sign = std::uint64_t{1} << (bits - 1);
  for (std::uint32_t y = 0; y < layout.height; ++y) {
    for (std::size_t i = 0; i < per_row; ++i) {
      std::uint64_t v = read_bits(raw, (y * stride) * 8 + i * bits, bits);
      if constexpr (std::is_signed_v<T>) {
        // Copies the sign bit into all higher bits. For 12 bits, 0xFFF becomes -1 and 0x800
        // becomes -2048.
        if ((v & sign) != 0) {
          v |= ~((sign << 1) - 1);
        }
      }
      out[y * per_row + i] = static_cast<T>(v);
    }
  }
  return out;
}

// 24-bit samples are read in host byte order, where unpack_bits would take the first byte as the
// highest. On a little-endian machine the bytes 01 02 03 give 0x030201. Bytes past the end read as
// 0.
template <typename T>
std::vector<T> unpack_host_24(std::span<const std::uint8_t> raw, const TiffRawLayout& layout,
                              std::uint64_t stride) {
  const std::size_t per_row = std::size_t{layout.width} * layout.samples;
  std::vector<T> out(per_row * layout.height);
  const auto byte = [&](std::uint64_t at) -> std::uint32_t { return at < raw.size() ? raw[at] : 0; };
  for (std::uint32_t y = 0; y < layout.height; ++y) {
    for (std::size_t i = 0; i < per_row; ++i) {
      const std::uint64_t at = y * stride + i * 3;
      std::uint32_t v = std::endian::native == std::endian::little
                            ? byte(at) | byte(at + 1) << 8 | byte(at + 2) << 16
                            : byte(at) << 16 | byte(at + 1) << 8 | byte(at + 2);
      if constexpr (std::is_signed_v<T>) {
        // Bit 23 is the sign of a 24-bit number, so it is spread over the top byte to keep
        // negative values negative.
        if ((v & 0x800000u) != 0) {
          v |= 0xFF000000u;
        }
      }
      out[y * per_row + i] = static_cast<T>(v);
    }
  }
  return out;
}

std::vector<float> widen_halves(std::span<const std::uint8_t> raw, const TiffRawLayout& layout,
                                std::uint64_t stride) {
  const std::vector<std::uint16_t> halves = copy_rows<std::uint16_t>(raw, layout, stride);
  std::vector<float> out(halves.size());
  std::transform(halves.begin(), halves.end(), out.begin(), half_to_float);
  return out;
}

template <typename T>
std::vector<T> integer_plane(std::span<const std::uint8_t> raw, const TiffRawLayout& layout,
                             std::uint64_t stride) {
  // A full-width sample is a plain copy, and this test comes first because it is the cheapest
  // path. The 24-bit case must come before unpack_bits, which would read its bytes in the wrong
  // order on a little-endian machine.
  if (layout.bits == sizeof(T) * 8) {
    return copy_rows<T>(raw, layout, stride);
  }
  if (layout.bits == 24) {
    return unpack_host_24<T>(raw, layout, stride);
  }
  return unpack_bits<T>(raw, layout, stride);
}

}  // namespace

// This counts the full stored width, padding included, since that is what the raw chunk holds.
// unpack_tiff_samples also accepts less and fills up with zeros.
std::uint64_t tiff_raw_bytes_needed(const TiffRawLayout& layout) {
  return std::uint64_t{layout.height} * stride_bytes(layout.stored_width, layout.samples, layout.bits);
}

TiffSampleBuffer unpack_tiff_samples(std::vector<std::uint8_t>&& raw, const TiffRawLayout& layout) {
  const std::uint64_t stride = stride_bytes(layout.stored_width, layout.samples, layout.bits);
  const std::span<const std::uint8_t> bytes(raw);
  switch (layout.element) {
    case TiffElement::U8: {
      const std::uint64_t kept = stride_bytes(layout.width, layout.samples, layout.bits);
      // When cropping does not change the row length, the caller's vector is resized and handed on
      // without a copy. This can happen for a narrower width too: 9 and 16 one-bit pixels both
      // take 2 bytes. The leftover bits then stay in the padding, which readers of the row must
      // not look at.
      if (kept == stride) {
        raw.resize(static_cast<std::size_t>(kept * layout.height), 0);
        return std::move(raw);
      }
      // Byte elements are cropped by whole bytes and remain packed. A width of 10 out of 16 at 4
      // bits keeps 5 of 8 bytes per row, and tiff_chunk_to_rgba computes the same 5 to find its
      // rows.
      std::vector<std::uint8_t> out(static_cast<std::size_t>(kept * layout.height), 0);
      for (std::uint32_t y = 0; y < layout.height && y * stride < raw.size(); ++y) {
        const std::size_t n = std::min<std::uint64_t>(kept, raw.size() - y * stride);
        std::memcpy(out.data() + y * kept, raw.data() + y * stride, n);
      }
      return out;
    }
    case TiffElement::I8:
      return copy_rows<std::int8_t>(bytes, layout, stride);
    case TiffElement::U16:
      return integer_plane<std::uint16_t>(bytes, layout, stride);
    case TiffElement::I16:
      return integer_plane<std::int16_t>(bytes, layout, stride);
    case TiffElement::U32:
      return integer_plane<std::uint32_t>(bytes, layout, stride);
    case TiffElement::I32:
      return integer_plane<std::int32_t>(bytes, layout, stride);
    case TiffElement::U64:
      return copy_rows<std::uint64_t>(bytes, layout, stride);
    case TiffElement::I64:
      return copy_rows<std::int64_t>(bytes, layout, stride);
    case TiffElement::F32:
      // The element alone does not tell how a float is stored, so the bit count has to be asked:
      // 16 bits need widening, while 32 bits can be copied.
      if (layout.bits == 16) {
        return widen_halves(bytes, layout, stride);
      }
      return copy_rows<float>(bytes, layout, stride);
    case TiffElement::F64:
      return copy_rows<double>(bytes, layout, stride);
  }
  return std::vector<std::uint8_t>();
}

void invert_tiff_samples(TiffSampleBuffer& buffer, std::uint16_t bits) {
  std::visit(
      [bits](auto& values) {
        using T = typename std::decay_t<decltype(values)>::value_type;
        for (T& v : values) {
          if constexpr (std::is_floating_point_v<T>) {
            // Floating-point samples count as running from 0 to 1, so they are mirrored within
            // that range.
            v = T{1} - v;
          } else if constexpr (std::is_signed_v<T>) {
            // The complement equals -1 - v, which mirrors the full signed range without overflow:
            // -128 becomes 127 and 0 becomes -1.
            v = static_cast<T>(~v);
          } else if constexpr (std::is_same_v<T, std::uint8_t>) {
            // Packed samples below 8 bits invert with their byte; padding bits do not matter.
            v = static_cast<T>(~v);
          } else {
            // The largest value follows from the stored bits, not the element: a 12-bit 100 in a
            // 16-bit element becomes 4095 - 100 = 3995. A shift by 64 would be undefined, so that
            // width is handled apart. Values above the maximum are cut to it, or the subtraction
            // would wrap.
            const std::uint64_t max =
                bits >= 64 ? std::numeric_limits<std::uint64_t>::max() : (std::uint64_t{1} << bits) - 1;
            v = static_cast<T>(max - std::min<std::uint64_t>(v, max));
          }
        }
      },
      buffer);
}

namespace {

template <typename T>
std::uint8_t element_to_u8(T value, std::uint32_t bit_depth) {
  // Integers wider than 8 bits keep their top 8 bits, so a 12-bit 4095 is shifted by 4 and gives
  // 255. The cast keeps just the low byte, so the value must lie below 2 to the power of
  // bit_depth.
  const std::uint32_t shift = bit_depth >= 8 ? bit_depth - 8 : 0;
  const auto shifted = [shift](std::uint64_t v) -> std::uint8_t {
    return shift >= 64 ? 0 : static_cast<std::uint8_t>(v >> shift);
  };
  if constexpr (std::is_same_v<T, std::uint8_t>) {
    return value;
  } else if constexpr (std::is_same_v<T, std::int8_t>) {
    return static_cast<std::uint8_t>(value + 128);
  } else if constexpr (std::is_floating_point_v<T>) {
    // Floats are read as 0 to 1, and values outside that range are clamped before the cast.
    return saturating_cast<std::uint8_t>(std::clamp<T>(value * T{255}, T{0}, T{255}));
  } else if constexpr (std::is_signed_v<T>) {
    using U = std::make_unsigned_t<T>;
    constexpr U sign_bit = U{1} << (sizeof(T) * 8 - 1);
    // Flipping the sign bit moves the signed range up to start at 0 while keeping its order: for
    // 16-bit samples -32768 gives 0 and 0 gives 128.
    return shifted(static_cast<U>(static_cast<U>(value) ^ sign_bit));
  } else {
    return shifted(value);
  }
}

}  // namespace

// The position counts elements of the buffer, not pixels, and one past the end reads as 0. For
// samples packed below 8 bits it returns the whole byte, since byte elements pass through
// unchanged.
std::uint8_t sample_to_u8(const TiffSampleBuffer& buffer, std::size_t position, std::uint32_t bit_depth) {
  return std::visit(
      [&](const auto& values) -> std::uint8_t {
        return position < values.size() ? element_to_u8(values[position], bit_depth) : 0;
      },
      buffer);
}

namespace {

// In TIFF, extra sample 1 is premultiplied alpha and 2 is straight alpha. Other values say nothing
// about opacity, so such a sample is not used as alpha. The first entry alone is looked at.
bool alpha_extra(const TiffConversion& in) {
  return !in.extra_samples.empty() && (in.extra_samples[0] == 1 || in.extra_samples[0] == 2);
}

void put(std::uint8_t* p, std::uint32_t r, std::uint32_t g, std::uint32_t b, std::uint32_t a) {
  p[0] = static_cast<std::uint8_t>(r);
  p[1] = static_cast<std::uint8_t>(g);
  p[2] = static_cast<std::uint8_t>(b);
  p[3] = static_cast<std::uint8_t>(a);
}

void put_with_alpha(std::uint8_t* p, std::uint32_t r, std::uint32_t g, std::uint32_t b, std::uint32_t a,
                    bool premultiplied) {
  // Divides the alpha out again: 100 at alpha 128 becomes 199. A colour above its alpha would
  // exceed 255 and is cut, as with 200 at alpha 128. Alpha 0 would divide by zero, and 255 needs
  // no change, so both skip the step.
  if (premultiplied && a >= 1 && a <= 254) {
    r = std::min<std::uint32_t>(255, r * 255 / a);
    g = std::min<std::uint32_t>(255, g * 255 / a);
    b = std::min<std::uint32_t>(255, b * 255 / a);
  }
  put(p, r, g, b, a);
}

std::uint8_t clamp_float(float v) {
  return saturating_cast<std::uint8_t>(std::clamp(v, 0.0f, 255.0f));
}

// Fills every pixel by the colour type's rule; `sample(x, y, k)` gives sample k of pixel (x, y) as 8 bits.
template <typename Sample>
void convert_pixels(RgbaBuffer& out, const TiffConversion& in, const Sample& sample) {
  const auto each = [&out](auto&& body) {
    for (std::uint32_t y = 0; y < out.height; ++y) {
      std::uint8_t* p = out.pixel(0, y);
      for (std::uint32_t x = 0; x < out.width; ++x, p += 4) {
        body(p, x, y);
      }
    }
  };
  const bool premultiplied = in.premultiplied;
  switch (in.color.kind) {
    case TiffColorKind::Gray:
      each([&](std::uint8_t* p, std::uint32_t x, std::uint32_t y) {
        const std::uint8_t v = sample(x, y, 0);
        put(p, v, v, v, 255);
      });
      return;
    case TiffColorKind::Multiband:
      // Just the first sample is shown, as grey; the second serves as alpha when the extra samples
      // say so, and further bands are ignored.
      if (in.samples > 1 && alpha_extra(in)) {
        each([&](std::uint8_t* p, std::uint32_t x, std::uint32_t y) {
          const std::uint8_t v = sample(x, y, 0);
          put_with_alpha(p, v, v, v, sample(x, y, 1), premultiplied);
        });
      } else {
        each([&](std::uint8_t* p, std::uint32_t x, std::uint32_t y) {
          const std::uint8_t v = sample(x, y, 0);
          put(p, v, v, v, 255);
        });
      }
      return;
    case TiffColorKind::RGB:
      each([&](std::uint8_t* p, std::uint32_t x, std::uint32_t y) {
        put(p, sample(x, y, 0), sample(x, y, 1), sample(x, y, 2), 255);
      });
      return;
    case TiffColorKind::RGBA:
      if (alpha_extra(in)) {
        each([&](std::uint8_t* p, std::uint32_t x, std::uint32_t y) {
          put_with_alpha(p, sample(x, y, 0), sample(x, y, 1), sample(x, y, 2), sample(x, y, 3),
                         premultiplied);
        });
      } else {
        // A fourth sample that is not declared as alpha is dropped and the pixel made opaque;
        // using it as alpha could make the picture vanish.
        each([&](std::uint8_t* p, std::uint32_t x, std::uint32_t y) {
          put(p, sample(x, y, 0), sample(x, y, 1), sample(x, y, 2), 255);
        });
      }
      return;
    case TiffColorKind::CMYK:
    case TiffColorKind::CMYKA: {
      const bool with_alpha = in.color.kind == TiffColorKind::CMYKA;
      each([&](std::uint8_t* p, std::uint32_t x, std::uint32_t y) {
        // k is the light that the black ink lets through, and it scales each colour. Cyan 51 and
        // black 55 give k 200 and red 204 * 200 / 255 = 160.
        const std::uint32_t k = 255u - sample(x, y, 3);
        const std::uint32_t r = (255u - sample(x, y, 0)) * k / 255;
        const std::uint32_t g = (255u - sample(x, y, 1)) * k / 255;
        const std::uint32_t b = (255u - sample(x, y, 2)) * k / 255;
        if (with_alpha) {
          put_with_alpha(p, r, g, b, sample(x, y, 4), premultiplied);
        } else {
          put(p, r, g, b, 255);
        }
      });
      return;
    }
    case TiffColorKind::YCbCr:
      // With `jpeg` set the three samples are already RGB and pass straight through; converting
      // them again would distort the colours. convert_common_bytes relies on the same rule.
      if (in.jpeg) {
        each([&](std::uint8_t* p, std::uint32_t x, std::uint32_t y) {
          put(p, sample(x, y, 0), sample(x, y, 1), sample(x, y, 2), 255);
        });
        return;
      }
      each([&](std::uint8_t* p, std::uint32_t x, std::uint32_t y) {
        const float luma = sample(x, y, 0);
        // The two colour samples are centred on 128, so 128 in both gives pure grey. With luma
        // 100, cb 128 and cr 228 the sums are about 240.2, 28.6 and 100. Strong colours can leave
        // the byte range, which clamp_float catches.
        const float cb = static_cast<float>(sample(x, y, 1)) - 128.0f;
        const float cr = static_cast<float>(sample(x, y, 2)) - 128.0f;
        put(p, clamp_float(luma + 1.402f * cr), clamp_float((cb * -0.344136f + luma) + cr * -0.714136f),
            clamp_float(luma + 1.772f * cb), 255);
      });
      return;
    case TiffColorKind::Palette: {
      const std::uint32_t b = in.bit_depth;
      const std::uint64_t max_index = (std::uint64_t{1} << std::min<std::uint32_t>(b, 8)) - 1;
      // The map holds all reds, then all greens, then all blues, each m entries long. With 8 bits
      // m is 256, so index 5 reads entries 5, 261 and 517. Entries are 16 bits wide, and their
      // high byte is used.
      const std::uint64_t m = std::uint64_t{1} << std::min<std::uint32_t>(b, 16);
      const std::vector<std::uint16_t>* raw16 =
          in.planes.empty() ? nullptr : std::get_if<std::vector<std::uint16_t>>(&in.planes[0]);
      each([&](std::uint8_t* p, std::uint32_t x, std::uint32_t y) {
        if (!in.color_map) {
          put(p, 0, 0, 0, 255);
          return;
        }
        std::uint64_t index = 0;
        if (b <= 8) {
          // `sample` has already stretched the index to 0..255, so this undoes it with rounding.
          // For 4 bits, index 5 arrives as 85, and (85 * 15 + 127) / 255 gives 5 again.
          index = (sample(x, y, 0) * max_index + 127) / 255;
        } else if (raw16 != nullptr) {
          // Above 8 bits the 8-bit sample has lost the low bits of the index, so the unpacked
          // 16-bit element is read directly. Palette pixels have one sample, so the pixel number
          // is the position.
          const std::size_t at = std::size_t{y} * out.width + x;
          index = at < raw16->size() ? (*raw16)[at] : 0;
        }
        const auto& map = *in.color_map;
        const auto entry = [&map](std::uint64_t at) -> std::uint32_t {
          return at < map.size() ? map[at] >> 8 : 0;
        };
        put(p, entry(index), entry(index + m), entry(index + 2 * m), 255);
      });
      return;
    }
    case TiffColorKind::GrayA:
    case TiffColorKind::Lab:
      // Nothing is written for these kinds, so the pixels stay transparent black as the caller
      // filled them. tiff_samples_per_pixel refuses both.
      return;
  }
}

}  // namespace

namespace {

// Interleaved 8-bit grey and RGB, the samples of most pyramids, converted without per-sample dispatch.
bool convert_common_bytes(RgbaBuffer& out, const TiffConversion& in) {
  const bool rgb = in.color.kind == TiffColorKind::RGB || (in.color.kind == TiffColorKind::YCbCr && in.jpeg);
  const bool gray = in.color.kind == TiffColorKind::Gray;
  // Every refusal comes before the first write, so the caller can go on to the general path.
  // planes must not be empty, which the caller checks.
  if (in.bit_depth != 8 || in.planar || (!rgb && !gray)) {
    return false;
  }
  const auto* bytes = std::get_if<std::vector<std::uint8_t>>(&in.planes[0]);
  const std::size_t pixels = std::size_t{out.width} * out.height;
  // The loops below have no bounds checks, so a short buffer goes to the general path, which reads
  // missing samples as 0. They step 3 bytes per RGB pixel and 1 per grey pixel, which are the
  // sample counts tiff_color_type accepts for these kinds.
  if (bytes == nullptr || bytes->size() < pixels * in.samples) {
    return false;
  }
  const std::uint8_t* src = bytes->data();
  std::uint8_t* dst = out.data.data();
  if (rgb) {
    std::size_t i = 0;
    if constexpr (std::endian::native == std::endian::little) {
      // one 4-byte load per pixel (R, G, B and the next pixel's R), its last byte replaced by opaque alpha
      for (; i + 1 < pixels; ++i, src += 3, dst += 4) {
        std::uint32_t word;
        std::memcpy(&word, src, 4);
        word |= 0xFF000000u;
        std::memcpy(dst, &word, 4);
      }
    }
    // Finishes the last pixel on little-endian machines and does all the pixels on others, where
    // the alpha byte would not be the top byte of the word.
    for (; i < pixels; ++i, src += 3, dst += 4) {
      dst[0] = src[0];
      dst[1] = src[1];
      dst[2] = src[2];
      dst[3] = 255;
    }
  } else {
    for (std::size_t i = 0; i < pixels; ++i, ++src, dst += 4) {
      dst[0] = dst[1] = dst[2] = *src;
      dst[3] = 255;
    }
  }
  return true;
}

}  // namespace

RgbaBuffer tiff_chunk_to_rgba(std::uint32_t width, std::uint32_t height, const TiffConversion& in,
                              std::vector<std::uint8_t> storage) {
  // every pixel the common path writes; the others start transparent black
  storage.resize(std::size_t{width} * height * 4);
  RgbaBuffer out{width, height, std::move(storage)};
  const std::uint32_t s = in.samples;
  const std::uint32_t b = in.bit_depth;
  if (!in.planes.empty() && convert_common_bytes(out, in)) {
    return out;
  }
  // The storage passed in may still hold old pixels, so it is cleared here. This waits until the
  // common path has declined, because that path overwrites every pixel and would gain nothing from
  // it.
  std::fill(out.data.begin(), out.data.end(), 0);
  // no samples, or a bit depth of 0 that the decoder refuses before conversion
  if (in.planes.empty() || b == 0) {
    return out;
  }
  if (b < 8) {
    // Each row starts on a byte boundary. A planar row holds one sample per pixel, an interleaved
    // row holds s of them. `width` must be the cropped width used for unpacking, or the rows would
    // drift apart.
    const std::uint64_t row_bytes = in.planar ? stride_bytes(width, 1, b) : stride_bytes(width, s, b);
    const std::uint32_t mask = (1u << b) - 1;
    convert_pixels(out, in, [&](std::uint32_t x, std::uint32_t y, std::uint32_t k) -> std::uint8_t {
      const std::size_t plane = in.planar ? k : 0;
      if (plane >= in.planes.size()) {
        return 0;
      }
      const auto* bytes = std::get_if<std::vector<std::uint8_t>>(&in.planes[plane]);
      if (bytes == nullptr) {
        return 0;
      }
      const std::uint64_t position = in.planar ? x : std::uint64_t{x} * s + k;
      const std::uint64_t bit = position * b;
      const std::uint64_t at = y * row_bytes + bit / 8;
      const auto byte = [bytes](std::uint64_t i) -> std::uint32_t {
        return i < bytes->size() ? (*bytes)[i] : 0;
      };
      // A sample below 8 bits can cross into the next byte but no further, so two bytes are
      // enough. For 6 bits at bit 6 the shift is 16 - 6 - 6 = 4.
      const std::uint32_t word = byte(at) << 8 | byte(at + 1);
      const std::uint32_t v = (word >> (16 - bit % 8 - b)) & mask;
      // Scaling by 255 / mask makes the largest value full white: a 4-bit 15 gives 255 and 5 gives
      // 85, where a plain shift would stop at 240.
      return static_cast<std::uint8_t>(v * 255 / mask);
    });
    return out;
  }
  // The element type is settled once per chunk by the first plane, so the pixel loops run on a
  // known type without asking the variant for each sample.
  std::visit(
      [&](const auto& first) {
        using Vec = std::decay_t<decltype(first)>;
        if (!in.planar) {
          const std::size_t size = first.size();
          const auto* data = first.data();
          convert_pixels(out, in, [&](std::uint32_t x, std::uint32_t y, std::uint32_t k) -> std::uint8_t {
            // Interleaved samples lie side by side: at width 10 with 3 samples, sample 1 of pixel
            // (2, 1) is element (10 + 2) * 3 + 1 = 37.
            const std::size_t at = (std::size_t{y} * width + x) * s + k;
            return at < size ? element_to_u8(data[at], b) : 0;
          });
          return;
        }
        std::vector<const Vec*> planes;
        for (const TiffSampleBuffer& plane : in.planes) {
          // A plane whose element type differs from the first becomes a null pointer here, and its
          // samples then read as 0, like those of an absent plane.
          planes.push_back(std::get_if<Vec>(&plane));
        }
        convert_pixels(out, in, [&](std::uint32_t x, std::uint32_t y, std::uint32_t k) -> std::uint8_t {
          const Vec* plane = k < planes.size() ? planes[k] : nullptr;
          const std::size_t at = std::size_t{y} * width + x;
          return plane != nullptr && at < plane->size() ? element_to_u8((*plane)[at], b) : 0;
        });
      },
      in.planes[0]);
  return out;
}

}  // namespace corvane::wsi
