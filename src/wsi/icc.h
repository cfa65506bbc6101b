// Colour transforms from an embedded ICC profile to sRGB (Little CMS 2), applied in place to RGBA pictures.
// RGB profiles convert RGBA keeping alpha; grey profiles convert the R channel to RGB.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "error.h"
#include "wsi/model.h"

namespace corvane::wsi {

class IccTransform {
 public:
  IccTransform(bool gray_input, void* transform) : gray_input_(gray_input), transform_(transform) {}
  IccTransform(IccTransform&& other) noexcept;
  IccTransform& operator=(IccTransform&& other) noexcept;
  IccTransform(const IccTransform&) = delete;
  IccTransform& operator=(const IccTransform&) = delete;
  ~IccTransform();

  bool gray_input() const { return gray_input_; }
  void* handle() const { return transform_; }

 private:
  bool gray_input_;
  void* transform_;
};

Result<IccTransform> make_icc_transform(std::span<const std::uint8_t> profile);
// Converts the pixels in place; does nothing without a transform.
void apply_icc_transform(const IccTransform* transform, RgbaBuffer& buffer);
inline void apply_icc_transform(const std::optional<IccTransform>& transform, RgbaBuffer& buffer) {
  apply_icc_transform(transform ? &*transform : nullptr, buffer);
}

}  // namespace corvane::wsi
