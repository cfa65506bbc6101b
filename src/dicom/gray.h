// The grayscale frame pipeline: one MONOCHROME1/MONOCHROME2 frame decoded into modality values as floats
// (NaN for padding and invalid samples), with its value range, windows, VOI lookup table and CT presets.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dicom/header.h"
#include "dicom/lut.h"
#include "error.h"

namespace corvane::dicom {

class PixelObject;

// How a view turns a sample value v into a display value y in 0..1 (then 1 - y when inverted). The numbers
// reach the shaders unchanged.
enum class VoiFunction : std::uint32_t {
  // DICOM LINEAR: d = v - (c - 0.5); w <= 1 gives a step at d > 0, else y = d / (w - 1) + 0.5.
  Linear = 0,
  // DICOM LINEAR_EXACT: y = (v - c) / w + 0.5.
  LinearExact = 1,
  // DICOM SIGMOID: y = 1 / (1 + exp(-4 (v - c) / w)).
  Sigmoid = 2,
  // The frame's VOI LUT at round(v - first_mapped), clamped, over its max_value; centre and width unused.
  Lut = 3,
};

struct WindowPreset {
  LocalizedText label;
  VoiFunction function = VoiFunction::Linear;
  float center = 0;
  float width = 1;

  bool operator==(const WindowPreset&) const = default;
};

// An allocator that leaves floats unset when a vector is sized: a frame's storage is written whole by the
// decoder, then converted, before anything reads it.
template <typename T>
struct UnsetValueAllocator : std::allocator<T> {
  template <typename U>
  struct rebind {
    using other = UnsetValueAllocator<U>;
  };
  UnsetValueAllocator() = default;
  template <typename U>
  UnsetValueAllocator(const UnsetValueAllocator<U>&) noexcept {}
  template <typename U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <typename U, typename... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
};

// The modality values of one frame.
using FrameValues = std::vector<float, UnsetValueAllocator<float>>;

// One decoded grayscale frame, immutable once built.
struct GrayFrame {
  // columns x rows modality values, rows top to bottom; NaN marks padding and invalid samples.
  FrameValues pixels;
  // The file's windows, "Auto window", "DICOM VOI LUT" when there is one, then the CT presets for HU data.
  std::vector<WindowPreset> windows;
  // The unit of the values ("HU"); none when unstated and not inferred.
  std::optional<std::string> rescale_type;
  std::optional<DicomLut> voi_lut;
  // The finite range of the values; 0 and 1 when the frame has none.
  float min = 0;
  float max = 1;
  // The window a view starts with.
  VoiFunction default_function = VoiFunction::LinearExact;
  float default_center = 0.5f;
  float default_width = 1;
  std::uint32_t columns = 0;
  std::uint32_t rows = 0;
  std::uint16_t bits_stored = 0;
  // Pixel Representation 1.
  bool is_signed = false;
  // The displayed output is 1 - y.
  bool invert = false;
};

// Where the stored bits sit in a sample: v = (sample >> shift) & mask.
struct BitDepth {
  std::uint16_t shift = 0;
  std::uint32_t mask = 0;
  bool operator==(const BitDepth&) const = default;
};
// Bits Allocated 1, 8 or 16; 1 <= Bits Stored <= Bits Allocated; Bits Stored - 1 <= High Bit < Bits
// Allocated.
Result<BitDepth> check_bit_depth(std::uint16_t allocated, std::uint16_t stored, std::uint16_t high);

// Decodes frame `record.frame` of the object (any frame, any order). Of the record only `frame` and
// `modality` are used; everything else comes from the object.
Result<GrayFrame> decode_gray_frame(PixelObject& object, const FrameRecord& record);

// The index-th component of the text split at every backslash, empty components included.
std::optional<std::string> nth_backslash_value(std::string_view text, std::size_t index);

}  // namespace corvane::dicom
