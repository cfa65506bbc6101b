// The bridge to the OpenSlide library: loading it at run time, opening a slide with it, and serving the
// slide's regions and associated pictures as straight sRGB RGBA.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "error.h"
#include "platform/library.h"
#include "wsi/icc.h"
#include "wsi/model.h"

namespace corvane::wsi {

// The slide and cache handles of the library, opaque to the viewer.
struct OpenSlideHandle;
struct OpenSlideCache;

// A loaded OpenSlide library and its entry points. The twelve of every version are always present; the
// seven of version 4 (ICC profiles and tile caches) are either all present or all null.
struct OpenSlideApi {
  platform::Library library;

  const char* (*openslide_detect_vendor)(const char* filename) = nullptr;
  OpenSlideHandle* (*openslide_open)(const char* filename) = nullptr;
  void (*openslide_close)(OpenSlideHandle* osr) = nullptr;
  const char* (*openslide_get_error)(OpenSlideHandle* osr) = nullptr;
  std::int32_t (*openslide_get_level_count)(OpenSlideHandle* osr) = nullptr;
  void (*openslide_get_level_dimensions)(OpenSlideHandle* osr, std::int32_t level, std::int64_t* w,
                                         std::int64_t* h) = nullptr;
  double (*openslide_get_level_downsample)(OpenSlideHandle* osr, std::int32_t level) = nullptr;
  const char* (*openslide_get_property_value)(OpenSlideHandle* osr, const char* name) = nullptr;
  void (*openslide_read_region)(OpenSlideHandle* osr, std::uint32_t* dest, std::int64_t x, std::int64_t y,
                                std::int32_t level, std::int64_t w, std::int64_t h) = nullptr;
  const char* const* (*openslide_get_associated_image_names)(OpenSlideHandle* osr) = nullptr;
  void (*openslide_get_associated_image_dimensions)(OpenSlideHandle* osr, const char* name, std::int64_t* w,
                                                    std::int64_t* h) = nullptr;
  void (*openslide_read_associated_image)(OpenSlideHandle* osr, const char* name,
                                          std::uint32_t* dest) = nullptr;

  std::int64_t (*openslide_get_icc_profile_size)(OpenSlideHandle* osr) = nullptr;
  void (*openslide_read_icc_profile)(OpenSlideHandle* osr, void* dest) = nullptr;
  std::int64_t (*openslide_get_associated_image_icc_profile_size)(OpenSlideHandle* osr,
                                                                  const char* name) = nullptr;
  void (*openslide_read_associated_image_icc_profile)(OpenSlideHandle* osr, const char* name,
                                                      void* dest) = nullptr;
  OpenSlideCache* (*openslide_cache_create)(std::size_t capacity) = nullptr;
  void (*openslide_set_cache)(OpenSlideHandle* osr, OpenSlideCache* cache) = nullptr;
  void (*openslide_cache_release)(OpenSlideCache* cache) = nullptr;

  explicit OpenSlideApi(platform::Library loaded) : library(std::move(loaded)) {}
  // True when the library has the ICC and cache entry points.
  bool has_version4() const { return openslide_get_icc_profile_size != nullptr; }
};

// Where the library is looked for: the program's folder, then names the system loader resolves.
struct OpenSlideLocation {
  std::filesystem::path program_dir;
  std::vector<std::filesystem::path> system_names;
};

// The program's folder (from its executable path) and the system's libopenslide.so.1, then libopenslide.so.0.
Result<OpenSlideLocation> program_openslide_location();
// In order: program_dir/bin/libopenslide.so.1, program_dir/libopenslide.so.1, then the system names.
std::vector<std::filesystem::path> openslide_candidates(const OpenSlideLocation& location);
// The first candidate that loads and resolves the twelve entry points and all or none of the seven.
Result<std::unique_ptr<OpenSlideApi>> load_openslide(const OpenSlideLocation& location);

// The backend of a slide opened by the library; it keeps the library loaded while it lives.
class OpenSlideReader : public SlideBackend {
 public:
  OpenSlideReader(std::unique_ptr<OpenSlideApi> api, OpenSlideHandle* osr)
      : api_(std::move(api)), osr_(osr) {}
  OpenSlideReader(const OpenSlideReader&) = delete;
  OpenSlideReader& operator=(const OpenSlideReader&) = delete;
  ~OpenSlideReader() override { close_openslide_reader(); }

  Result<RgbaBuffer> read_region(std::uint64_t level, const RegionRect& rect) override {
    return read_openslide_region(level, rect);
  }
  Result<RgbaBuffer> associated_image(const std::string& name) override {
    return read_openslide_associated_image(name);
  }
  Result<std::optional<RgbaBuffer>> read_level_scaled(std::uint64_t, std::uint32_t, std::uint32_t,
                                                      const CancelCheck&) override {
    return no_level_scaled_read();
  }

  const OpenSlideApi& api() const { return *api_; }
  OpenSlideHandle* handle() const { return osr_; }

 private:
  friend Result<std::optional<Slide>> open_openslide_in(const OpenSlideLocation& location,
                                                        const std::filesystem::path& path);

  Result<RgbaBuffer> read_openslide_region(std::uint64_t level, const RegionRect& rect);
  Result<RgbaBuffer> read_openslide_associated_image(const std::string& name);
  // Closes the slide handle, then frees the library, the levels and the colour transform, in that order.
  void close_openslide_reader();

  std::unique_ptr<OpenSlideApi> api_;
  OpenSlideHandle* osr_;
  std::vector<SlideLevel> levels_;
  std::optional<IccTransform> colour_transform_;
};

// The slide; none when the library does not recognise the file; or the error. Loads the library afresh from
// the program's location on every call.
Result<std::optional<Slide>> open_openslide(const std::filesystem::path& path);
// The same with the library looked for at `location`.
Result<std::optional<Slide>> open_openslide_in(const OpenSlideLocation& location,
                                               const std::filesystem::path& path);

// None, or "OpenSlide：" and the library's message when the handle is in error.
Result<void> openslide_check_error(const OpenSlideApi& api, OpenSlideHandle* osr);
// The colour transform of the slide's profile, or of the named associated picture's; none without a profile
// or when the library has no ICC entry points.
Result<std::optional<IccTransform>> openslide_read_icc(const OpenSlideReader& reader,
                                                       const std::optional<std::string>& name);
// The property's value (invalid UTF-8 replaced), or none when it is absent.
std::optional<std::string> openslide_property(const OpenSlideApi& api, OpenSlideHandle* osr,
                                              const char* name);
// Both texts as whole decimal numbers, both finite and above 0; else none.
std::optional<std::pair<double, double>> parse_openslide_mpp(const std::string& x, const std::string& y);

}  // namespace corvane::wsi
