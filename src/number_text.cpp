// Shortest round-trip number text through std::to_chars.
// The two forms differ only in the forced decimal point and the exponent range.
#include "number_text.h"

#include <charconv>
#include <cmath>

namespace corvane {

namespace {

// Expects a value that is not finite. NaN is tested first because it compares false with 0 and
// would otherwise come out as "inf".
std::string special(double value) {
  if (std::isnan(value)) {
    return "NaN";
  }
  return value < 0 ? "-inf" : "inf";
}

template <typename Real>
std::string to_chars_text(Real value, std::chars_format format) {
  // Without a precision `to_chars` writes the shortest round-trip digits. The longest fixed form
  // of a double needs fewer than 330 characters, so the buffer always suffices.
  char buffer[400];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, format);
  return std::string(buffer, result.ptr);
}

}  // namespace

std::string format_real(double value) {
  if (!std::isfinite(value)) {
    return special(value);
  }
  return to_chars_text(value, std::chars_format::fixed);
}

namespace {

// The type stays `Real` up to `to_chars`, because widening the float 0.1 first would print
// 0.10000000149011612. The double `magnitude` only selects the form.
template <typename Real>
std::string decimal_form(Real value) {
  if (!std::isfinite(value)) {
    return special(value);
  }
  const double magnitude = std::fabs(static_cast<double>(value));
  // Zero needs its own test, as it lies below 1e-4 but is written "0.0".
  if (magnitude == 0.0 || (magnitude >= 1e-4 && magnitude < 1e16)) {
    std::string text = to_chars_text(value, std::chars_format::fixed);
    // Whole numbers come without a point, so 125 becomes "125.0".
    if (text.find('.') == std::string::npos) {
      text += ".0";
    }
    return text;
  }
  // "1.5e+16" becomes "1.5e16" and "1e-05" becomes "1e-5".
  const std::string text = to_chars_text(value, std::chars_format::scientific);
  const std::string_view view = text;
  const std::size_t e = view.find('e');
  std::string_view exponent = view.substr(e + 1);
  const bool negative = !exponent.empty() && exponent.front() == '-';
  if (!exponent.empty() && (exponent.front() == '+' || exponent.front() == '-')) {
    exponent.remove_prefix(1);
  }
  // Stops at one digit, so an exponent of "00" would still leave "0".
  while (exponent.size() > 1 && exponent.front() == '0') {
    exponent.remove_prefix(1);
  }
  std::string out(view.substr(0, e));
  out += negative ? "e-" : "e";
  out += exponent;
  return out;
}

}  // namespace

std::string format_real_decimal(double value) { return decimal_form(value); }
std::string format_real_decimal(float value) { return decimal_form(value); }

}  // namespace corvane
