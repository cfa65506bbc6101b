// ICC to sRGB through Little CMS 2: perceptual intent, built-in sRGB output, profiles closed after the
// transform is made. Little CMS's own error log is silenced once; failures carry fixed texts of ours.
#include "wsi/icc.h"

#include <algorithm>
#include <array>
#include <limits>
#include <mutex>

#include <lcms2.h>

namespace corvane::wsi {

namespace {

// Builds a colour transform from profile bytes and runs it over RGBA pixels in place.
// make_icc_transform hands out an IccTransform that owns the Little CMS handle and records whether
// the profile is grey. apply_icc_transform must branch on that flag, because the two kinds of
// transform are made for different pixel layouts.
constexpr const char* kEmptyCause = "Requested data is empty or does not exist.";
constexpr const char* kObjectCause =
    "Could not create the object.\nThe reason is not known, but it's usually caused by wrong input "
    "parameters.";

void silence_lcms() {
  static std::once_flag once;
  // The handler is global to the library, and call_once keeps concurrent first calls from setting
  // it twice.
  std::call_once(once, [] { cmsSetLogErrorHandler([](cmsContext, cmsUInt32Number, const char*) {}); });
}

Error invalid_profile(const char* cause) {
  return Error::plain(cause).context(LocalizedText::localized("ICC 配置无效", "Invalid ICC profile"));
}

}  // namespace

// The source is left with a null handle, so its destructor does not delete the transform a second
// time.
IccTransform::IccTransform(IccTransform&& other) noexcept
    : gray_input_(other.gray_input_), transform_(std::exchange(other.transform_, nullptr)) {}

IccTransform& IccTransform::operator=(IccTransform&& other) noexcept {
  // Without this test a self-assignment would delete the handle it is about to keep.
  if (this != &other) {
    if (transform_ != nullptr) {
      cmsDeleteTransform(transform_);
    }
    gray_input_ = other.gray_input_;
    transform_ = std::exchange(other.transform_, nullptr);
  }
  return *this;
}

IccTransform::~IccTransform() {
  if (transform_ != nullptr) {
    cmsDeleteTransform(transform_);
  }
}

Result<IccTransform> make_icc_transform(std::span<const std::uint8_t> profile) {
  silence_lcms();
  if (profile.empty()) {
    return fail(invalid_profile(kEmptyCause));
  }
  // The library takes a 32-bit length, and the cast below would cut a larger one short.
  if (profile.size() > std::numeric_limits<cmsUInt32Number>::max()) {
    return fail(invalid_profile(kObjectCause));
  }
  cmsHPROFILE input = cmsOpenProfileFromMem(profile.data(), static_cast<cmsUInt32Number>(profile.size()));
  if (input == nullptr) {
    return fail(invalid_profile(kObjectCause));
  }
  cmsHPROFILE srgb = cmsCreate_sRGBProfile();
  if (srgb == nullptr) {
    cmsCloseProfile(input);
    std::abort();
  }
  // Read while the input profile is still open; it picks the pixel formats and is stored with the
  // handle.
  const bool gray = cmsGetColorSpace(input) == cmsSigGrayData;
  cmsHTRANSFORM transform =
      gray
          ? cmsCreateTransform(input, TYPE_GRAY_8, srgb, TYPE_RGB_8, INTENT_PERCEPTUAL, 0)
          : cmsCreateTransform(input, TYPE_RGBA_8, srgb, TYPE_RGBA_8, INTENT_PERCEPTUAL, cmsFLAGS_COPY_ALPHA);
  // Closed before the null test, so a failed transform releases both profiles too.
  cmsCloseProfile(input);
  cmsCloseProfile(srgb);
  if (transform == nullptr) {
    return fail(
        Error::plain(kObjectCause)
            .context(LocalizedText::localized("无法转换 ICC 色彩空间", "ICC color conversion failed")));
  }
  return IccTransform(gray, transform);
}

void apply_icc_transform(const IccTransform* transform, RgbaBuffer& buffer) {
  if (transform == nullptr) {
    return;
  }
  const std::size_t pixels = buffer.data.size() / 4;
  if (!transform->gray_input()) {
    const auto count = static_cast<cmsUInt32Number>(
        std::min<std::size_t>(pixels, std::numeric_limits<cmsUInt32Number>::max()));
    cmsDoTransform(transform->handle(), buffer.data.data(), buffer.data.data(), count);
    return;
  }
  // Grey input goes through stack buffers in blocks of 1024 pixels, with three output bytes for
  // each. A picture of 2500 pixels takes runs of 1024, 1024 and 452.
  std::array<std::uint8_t, 1024> gray;
  std::array<std::uint8_t, 3072> rgb;
  for (std::size_t start = 0; start < pixels; start += gray.size()) {
    const std::size_t run = std::min(gray.size(), pixels - start);
    std::uint8_t* p = buffer.data.data() + start * 4;
    for (std::size_t i = 0; i < run; ++i) {
      gray[i] = p[i * 4];
    }
    cmsDoTransform(transform->handle(), gray.data(), rgb.data(), static_cast<cmsUInt32Number>(run));
    // Only the first three bytes of each pixel are written, so alpha keeps its value.
    for (std::size_t i = 0; i < run; ++i) {
      p[i * 4] = rgb[i * 3];
      p[i * 4 + 1] = rgb[i * 3 + 1];
      p[i * 4 + 2] = rgb[i * 3 + 2];
    }
  }
}

}  // namespace corvane::wsi
