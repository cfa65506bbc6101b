// The rescale pass of the grayscale pipeline, written as selects rather than branches and built without
// trapping floating-point math so its loops vectorize; with GCC on x86-64 each also has an AVX2 version.
#include "dicom/gray_samples.h"

#include <algorithm>
#include <cmath>

// Clang makes no clones of templates.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__)
#define CORVANE_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define CORVANE_VECTOR_CLONES
#endif

namespace corvane::dicom {

namespace {

constexpr float not_a_number = std::numeric_limits<float>::quiet_NaN();

// Integer slopes up to 256 and intercepts up to 2^24 over stored values of at most 17 bits: the product is
// exact in float and the sum rounds once, as the sum in double rounds once to float.
bool exact_in_float(const RescaleSamples& r) {
  return r.slope == std::trunc(r.slope) && std::abs(r.slope) <= 256 &&
         r.intercept == std::trunc(r.intercept) && std::abs(r.intercept) <= 16777216;
}

// Stored values lie within +-65536: padding moved 2^30 away never decides either bound.
constexpr std::int32_t padding_distance = 0x40000000;

StoredRange checked_range(std::int32_t low, std::int32_t high, StoredRange range) {
  return low > high ? range : StoredRange{low, high};
}

// InFloat when exact_in_float holds; otherwise in double, where values beyond the float range are invalid.
template <bool Signed, bool InFloat, typename Sample>
CORVANE_VECTOR_CLONES StoredRange rescale_block(const RescaleSamples& r, std::span<const Sample> samples,
                                                float* __restrict out, StoredRange range) {
  constexpr double largest = std::numeric_limits<float>::max();
  const std::uint32_t raise = r.raise;
  const std::uint32_t lower = r.lower;
  const double slope = r.slope;
  const double intercept = r.intercept;
  const auto float_slope = static_cast<float>(r.slope);
  const auto float_intercept = static_cast<float>(r.intercept);
  const std::int32_t padding_low = r.padding_low;
  const std::int32_t padding_high = r.padding_high;
  const Sample* __restrict in = samples.data();
  const std::size_t count = samples.size();
  std::int32_t low = range.low;
  std::int32_t high = range.high;
  for (std::size_t i = 0; i < count; ++i) {
    const std::int32_t v = stored_value<Signed>(in[i], raise, lower);
    const std::int32_t padded = (v >= padding_low) & (v <= padding_high);
    if constexpr (InFloat) {
      out[i] = padded ? not_a_number : static_cast<float>(v) * float_slope + float_intercept;
    } else {
      const double d = static_cast<double>(v) * slope + intercept;
      // Clamped first, so the conversion is defined whichever value the select keeps.
      const double clamped = d < -largest ? -largest : (d > largest ? largest : d);
      out[i] = (!padded & (d >= -largest) & (d <= largest)) ? static_cast<float>(clamped) : not_a_number;
    }
    const std::int32_t away = -padded & padding_distance;
    low = std::min(low, v + away);
    high = std::max(high, v - away);
  }
  return checked_range(low, high, range);
}

template <typename Sample>
StoredRange rescale(const RescaleSamples& r, std::span<const Sample> samples, float* out, StoredRange range) {
  if (exact_in_float(r)) {
    return r.is_signed ? rescale_block<true, true>(r, samples, out, range)
                       : rescale_block<false, true>(r, samples, out, range);
  }
  return r.is_signed ? rescale_block<true, false>(r, samples, out, range)
                     : rescale_block<false, false>(r, samples, out, range);
}

}  // namespace

StoredRange rescale_samples(const RescaleSamples& rescale_with, std::span<const std::uint8_t> samples,
                            float* out, StoredRange range) {
  return rescale(rescale_with, samples, out, range);
}
StoredRange rescale_samples(const RescaleSamples& rescale_with, std::span<const std::uint16_t> samples,
                            float* out, StoredRange range) {
  return rescale(rescale_with, samples, out, range);
}

}  // namespace corvane::dicom
