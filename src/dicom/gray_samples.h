// The rescale pass of the grayscale pipeline over a block of 8- or 16-bit samples, kept in a file of its own
// so its loops vectorize: stored values, v * slope + intercept as floats, and the range of the kept values.
#pragma once

#include <cstdint>
#include <limits>
#include <span>

namespace corvane::dicom {

struct RescaleSamples {
  // The stored value of a sample: its High Bit moved to bit 31 (raise = 31 - High Bit), then shifted back by
  // lower = 32 - Bits Stored, arithmetically when the samples are signed.
  std::uint32_t raise = 0;
  std::uint32_t lower = 0;
  bool is_signed = false;
  double slope = 1;
  double intercept = 0;
  // Stored values in padding_low..padding_high are padding; the default range is empty.
  std::int32_t padding_low = 1;
  std::int32_t padding_high = 0;
};

template <bool Signed>
std::int32_t stored_value(std::uint32_t sample, std::uint32_t raise, std::uint32_t lower) {
  const std::uint32_t raised = sample << raise;
  return Signed ? static_cast<std::int32_t>(raised) >> lower : static_cast<std::int32_t>(raised >> lower);
}

inline std::int32_t stored_value(const RescaleSamples& rescale, std::uint32_t sample) {
  return rescale.is_signed ? stored_value<true>(sample, rescale.raise, rescale.lower)
                           : stored_value<false>(sample, rescale.raise, rescale.lower);
}

// The lowest and highest stored value of the samples that are not padding; low > high when there is none.
struct StoredRange {
  std::int32_t low = std::numeric_limits<std::int32_t>::max();
  std::int32_t high = std::numeric_limits<std::int32_t>::min();
};

// out[i] is the float value of sample i, NaN for padding and for values beyond the float range; returns
// `range` widened by the stored values of the samples that are not padding.
StoredRange rescale_samples(const RescaleSamples& rescale, std::span<const std::uint8_t> samples, float* out,
                            StoredRange range);
StoredRange rescale_samples(const RescaleSamples& rescale, std::span<const std::uint16_t> samples, float* out,
                            StoredRange range);

}  // namespace corvane::dicom
