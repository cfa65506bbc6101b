// Saturating float-to-integer conversion and overflow-checked integer arithmetic.
// Every conversion of a computed real number to an integer in the viewer goes through these.
#pragma once

#include <cmath>
#include <concepts>
#include <limits>
#include <optional>
#include <utility>

namespace corvane {

// Converts to the integer type, truncating toward zero; NaN gives 0, values past either end give that end.
template <std::integral Int, std::floating_point Float>
constexpr Int saturating_cast(Float value) {
  if (std::isnan(value)) {
    return 0;
  }
  if (value <= static_cast<Float>(std::numeric_limits<Int>::min())) {
    return std::numeric_limits<Int>::min();
  }
  // The maximum of a 64-bit type rounds up when converted to a float: compare with >= so it saturates.
  if (value >= static_cast<Float>(std::numeric_limits<Int>::max())) {
    return std::numeric_limits<Int>::max();
  }
  return static_cast<Int>(value);
}

// Rounds half away from zero, then converts saturating.
template <std::integral Int, std::floating_point Float>
constexpr Int saturating_round(Float value) {
  return saturating_cast<Int>(std::round(value));
}

template <std::integral Int>
constexpr std::optional<Int> checked_add(Int a, Int b) {
  Int out;
  if (__builtin_add_overflow(a, b, &out)) {
    return std::nullopt;
  }
  return out;
}

template <std::integral Int>
constexpr std::optional<Int> checked_sub(Int a, Int b) {
  Int out;
  if (__builtin_sub_overflow(a, b, &out)) {
    return std::nullopt;
  }
  return out;
}

template <std::integral Int>
constexpr std::optional<Int> checked_mul(Int a, Int b) {
  Int out;
  if (__builtin_mul_overflow(a, b, &out)) {
    return std::nullopt;
  }
  return out;
}

// Converts between integer types when the value fits.
template <std::integral To, std::integral From>
constexpr std::optional<To> checked_cast(From value) {
  if (!std::in_range<To>(value)) {
    return std::nullopt;
  }
  return static_cast<To>(value);
}

}  // namespace corvane
