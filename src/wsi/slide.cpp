// The OpenSlide bridge: the library is looked for and loaded on every open, the slide's levels, pixel size,
// associated pictures and colour profile are checked and copied, and regions are turned into straight sRGB.
#include "wsi/slide.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

#include <fmt/format.h>

#include "numeric.h"
#include "paths.h"

namespace corvane::wsi {

namespace {

// The cache holds 48 MiB and a profile may take up to 16 MiB. kSizeLimit is the first value that
// no longer fits 32 unsigned bits, so it is compared with >=.
constexpr std::size_t kOpenSlideCacheBytes = 50331648;
constexpr std::uint64_t kMaxIccProfileBytes = 16777216;
constexpr std::int64_t kSizeLimit = std::int64_t{1} << 32;

Error too_large_error() {
  return Error::plain("number too large to fit in target type");
}

Error too_small_error() {
  return Error::plain("number too small to fit in target type");
}

// A text handed to the library must not hold a NUL byte, which would cut it short.
Result<void> check_no_nul(std::string_view text) {
  const std::size_t nul = text.find('\0');
  if (nul != std::string_view::npos) {
    return fail(Error::plain(fmt::format("nul byte found in provided data at position: {}", nul)));
  }
  return {};
}

// Fn is deduced from the field passed in, and nothing checks the symbol against that type, so the
// declarations in OpenSlideApi must match the library's own. A missing symbol leaves the entry
// null, which has_version4 depends on.
template <typename Fn>
bool resolve(const platform::Library& library, const char* name, Fn& entry) {
  entry = reinterpret_cast<Fn>(library.symbol(name));
  return entry != nullptr;
}

// The twelve entry points every version has, in the order of the interface.
bool resolve_base(OpenSlideApi& api) {
  const platform::Library& l = api.library;
  // The chain stops at the first missing symbol and leaves the later entries null, so a table that
  // fails here must be thrown away, as load_openslide does.
  return resolve(l, "openslide_detect_vendor", api.openslide_detect_vendor) &&
         resolve(l, "openslide_open", api.openslide_open) &&
         resolve(l, "openslide_close", api.openslide_close) &&
         resolve(l, "openslide_get_error", api.openslide_get_error) &&
         resolve(l, "openslide_get_level_count", api.openslide_get_level_count) &&
         resolve(l, "openslide_get_level_dimensions", api.openslide_get_level_dimensions) &&
         resolve(l, "openslide_get_level_downsample", api.openslide_get_level_downsample) &&
         resolve(l, "openslide_get_property_value", api.openslide_get_property_value) &&
         resolve(l, "openslide_read_region", api.openslide_read_region) &&
         resolve(l, "openslide_get_associated_image_names", api.openslide_get_associated_image_names) &&
         resolve(l, "openslide_get_associated_image_dimensions",
                 api.openslide_get_associated_image_dimensions) &&
         resolve(l, "openslide_read_associated_image", api.openslide_read_associated_image);
}

// The seven entry points of version 4: true when all or none resolve; with none, every one stays null.
bool resolve_version4(OpenSlideApi& api) {
  const platform::Library& l = api.library;
  // The results are added rather than joined with &&, so that all seven lookups run and the count
  // can tell none from some. A partial set is refused because has_version4 tests a single pointer
  // and thereby vouches for the other six.
  const int found = resolve(l, "openslide_get_icc_profile_size", api.openslide_get_icc_profile_size) +
                    resolve(l, "openslide_read_icc_profile", api.openslide_read_icc_profile) +
                    resolve(l, "openslide_get_associated_image_icc_profile_size",
                            api.openslide_get_associated_image_icc_profile_size) +
                    resolve(l, "openslide_read_associated_image_icc_profile",
                            api.openslide_read_associated_image_icc_profile) +
                    resolve(l, "openslide_cache_create", api.openslide_cache_create) +
                    resolve(l, "openslide_set_cache", api.openslide_set_cache) +
                    resolve(l, "openslide_cache_release", api.openslide_cache_release);
  return found == 0 || found == 7;
}

// Negative values must be ruled out beforehand, since the cast would wrap them: open_openslide_in
// refuses sizes of 0 or less, and picture_extent refuses those below 0. 4294967295 passes and
// 4294967296 is an error.
Result<std::uint32_t> level_extent(std::int64_t value) {
  if (value >= kSizeLimit) {
    return fail(too_large_error());
  }
  return static_cast<std::uint32_t>(value);
}

Result<std::uint32_t> picture_extent(std::int64_t value) {
  if (value < 0) {
    return fail(too_small_error());
  }
  return level_extent(value);
}

// from_chars ignores the locale, so the decimal point is always a dot, and it skips no leading
// spaces. Requiring it to stop at the very end refuses trailing text: "0.25" gives 0.25, while
// "0.25 um" and an empty text give none.
std::optional<double> parse_whole_real(const std::string& text) {
  double value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, ec] = std::from_chars(text.data(), end, value, std::chars_format::general);
  if (ec != std::errc() || stop != end) {
    return std::nullopt;
  }
  return value;
}

}  // namespace

Result<OpenSlideLocation> program_openslide_location() {
  auto exe = platform::executable_path();
  if (!exe) {
    return fail(std::move(exe.error()));
  }
  // An empty path or a bare root names no file, so there is no program folder to derive from it.
  if (!exe->has_relative_path()) {
    return fail(
        LocalizedText::localized("无法获取应用目录", "Couldn\u2019t locate the application directory"));
  }
  return OpenSlideLocation{exe->parent_path(), {"libopenslide.so.1", "libopenslide.so.0"}};
}

std::vector<std::filesystem::path> openslide_candidates(const OpenSlideLocation& location) {
  std::vector<std::filesystem::path> candidates{location.program_dir / "bin" / "libopenslide.so.1",
                                                location.program_dir / "libopenslide.so.1"};
  // A copy in the program's folder wins over the system's, because load_openslide takes the first
  // candidate that works.
  candidates.insert(candidates.end(), location.system_names.begin(), location.system_names.end());
  return candidates;
}

Result<std::unique_ptr<OpenSlideApi>> load_openslide(const OpenSlideLocation& location) {
  std::string failures;
  for (const std::filesystem::path& candidate : openslide_candidates(location)) {
    // The loop comes round again only after a failure, so the separator falls between two entries:
    // "first: reason | second: reason".
    if (!failures.empty()) {
      failures += " | ";
    }
    auto library = platform::Library::open(candidate);
    if (!library) {
      failures += fmt::format("{}: {}", path_display(candidate), library.error().long_form());
      continue;
    }
    // The library moves into the table before any lookup, so the function pointers and the code
    // they point to share one lifetime. A candidate that lacks symbols is dropped together with
    // its table at the end of this pass, and the next one is tried.
    auto api = std::make_unique<OpenSlideApi>(std::move(*library));
    if (resolve_base(*api) && resolve_version4(*api)) {
      return api;
    }
    failures += fmt::format("{}: dlsym failed", path_display(candidate));
  }
  return fail(localized_format("无法加载 OpenSlide 4：{}", "Couldn\u2019t load OpenSlide 4: {}", failures));
}

// An OpenSlide error is sticky: once a call has failed, the handle stays in error and later calls
// on it do no useful work. Callers can therefore make several calls and check once afterwards, but
// a handle that has failed cannot be used again.
Result<void> openslide_check_error(const OpenSlideApi& api, OpenSlideHandle* osr) {
  const char* message = api.openslide_get_error(osr);
  if (message == nullptr) {
    return {};
  }
  return fail(LocalizedText::verbatim("OpenSlide\uFF1A" + lossy_utf8(message)));
}

std::optional<std::string> openslide_property(const OpenSlideApi& api, OpenSlideHandle* osr,
                                              const char* name) {
  const char* value = api.openslide_get_property_value(osr, name);
  if (value == nullptr) {
    return std::nullopt;
  }
  return lossy_utf8(value);
}

std::optional<std::pair<double, double>> parse_openslide_mpp(const std::string& x, const std::string& y) {
  const auto px = parse_whole_real(x);
  const auto py = parse_whole_real(y);
  // from_chars also accepts "inf" and "nan", and a NaN would pass the <= 0 tests, hence isfinite.
  // One bad axis discards both: "0.25" with "0" gives none.
  if (!px || !py || !std::isfinite(*px) || !std::isfinite(*py) || *px <= 0 || *py <= 0) {
    return std::nullopt;
  }
  return std::pair{*px, *py};
}

Result<std::optional<IccTransform>> openslide_read_icc(const OpenSlideReader& reader,
                                                       const std::optional<std::string>& name) {
  const OpenSlideApi& api = reader.api();
  OpenSlideHandle* osr = reader.handle();
  if (!api.has_version4()) {
    return std::optional<IccTransform>();
  }
  const std::int64_t size = name ? api.openslide_get_associated_image_icc_profile_size(osr, name->c_str())
                                 : api.openslide_get_icc_profile_size(osr);
  // The error is checked before the size is judged, because a failed query returns a negative size
  // and would otherwise be reported as an invalid length.
  if (auto checked = openslide_check_error(api, osr); !checked) {
    return fail(std::move(checked.error()));
  }
  if (size == 0) {
    return std::optional<IccTransform>();
  }
  // A negative size compares as huge.
  if (static_cast<std::uint64_t>(size) > kMaxIccProfileBytes) {
    return fail(
        LocalizedText::localized("OpenSlide ICC 配置长度无效", "Invalid OpenSlide ICC profile length"));
  }
  // The read calls take no length and write as many bytes as the size call reported, so the buffer
  // must have that length.
  std::vector<std::uint8_t> profile(static_cast<std::size_t>(size), 0);
  if (name) {
    api.openslide_read_associated_image_icc_profile(osr, name->c_str(), profile.data());
  } else {
    api.openslide_read_icc_profile(osr, profile.data());
  }
  if (auto checked = openslide_check_error(api, osr); !checked) {
    return fail(std::move(checked.error()));
  }
  auto transform = make_icc_transform(profile);
  if (!transform) {
    return fail(std::move(transform.error()));
  }
  return std::optional<IccTransform>(std::move(*transform));
}

Result<RgbaBuffer> OpenSlideReader::read_openslide_region(std::uint64_t level, const RegionRect& rect) {
  // At most 256 levels are accepted at open, so an index that passes this test also fits the
  // 32-bit level argument of the library call.
  if (level >= levels_.size()) {
    return fail(LocalizedText::localized("WSI 层级不存在", "Slide pyramid level not found"));
  }
  // The budget is checked before the allocation, so an oversized request is turned down without
  // reserving memory for it.
  if (auto budget = check_region_budget(rect.width, rect.height); !budget) {
    return fail(std::move(budget.error()));
  }
  std::vector<std::uint32_t> words(std::size_t{rect.width} * rect.height, 0);
  const SlideLevel& info = levels_[level];
  // OpenSlide takes the corner in level 0 pixels but the width and height in pixels of the level
  // read, so just the corner is scaled. With a downsample of 4, x 256 becomes 1024 while a width
  // of 256 stays 256.
  const auto x0 = saturating_round<std::int64_t>(info.downsample_x * rect.x);
  const auto y0 = saturating_round<std::int64_t>(info.downsample_y * rect.y);
  api_->openslide_read_region(osr_, words.data(), x0, y0, static_cast<std::int32_t>(level), rect.width,
                              rect.height);
  if (auto checked = openslide_check_error(*api_, osr_); !checked) {
    return fail(std::move(checked.error()));
  }
  // The library delivers premultiplied ARGB words. They are turned into straight RGBA first, so
  // that the colour transform works on the real colours and not on ones darkened by alpha.
  RgbaBuffer out = argb_words_to_rgba(rect.width, rect.height, std::move(words));
  apply_icc_transform(colour_transform_, out);
  return out;
}

Result<RgbaBuffer> OpenSlideReader::read_openslide_associated_image(const std::string& name) {
  // This check also covers the later openslide_read_icc call, which passes the same name on
  // without checking it.
  if (auto text = check_no_nul(name); !text) {
    return fail(std::move(text.error()));
  }
  std::int64_t w = 0;
  std::int64_t h = 0;
  api_->openslide_get_associated_image_dimensions(osr_, name.c_str(), &w, &h);
  if (auto checked = openslide_check_error(*api_, osr_); !checked) {
    return fail(std::move(checked.error()));
  }
  // The sizes come from the library as signed 64-bit numbers. Both must be narrowed and held
  // against the budget before their product sizes the buffer.
  auto width = picture_extent(w);
  if (!width) {
    return fail(std::move(width.error()));
  }
  auto height = picture_extent(h);
  if (!height) {
    return fail(std::move(height.error()));
  }
  if (auto budget = check_region_budget(*width, *height); !budget) {
    return fail(std::move(budget.error()));
  }
  std::vector<std::uint32_t> words(std::size_t{*width} * *height, 0);
  api_->openslide_read_associated_image(osr_, name.c_str(), words.data());
  if (auto checked = openslide_check_error(*api_, osr_); !checked) {
    return fail(std::move(checked.error()));
  }
  RgbaBuffer out = argb_words_to_rgba(*width, *height, std::move(words));
  // An associated picture is converted with its own profile, read anew on each call; the slide's
  // colour_transform_ is not used for it. A profile that cannot be read fails the whole picture.
  auto transform = openslide_read_icc(*this, name);
  if (!transform) {
    return fail(std::move(transform.error()));
  }
  apply_icc_transform(*transform, out);
  return out;
}

void OpenSlideReader::close_openslide_reader() {
  // A null api_ marks a reader that is already closed, which makes a second call harmless. The
  // order below matters: openslide_close is code inside the library, so the handle has to go
  // before api_ releases it. After this, api() must not be called.
  if (api_ == nullptr) {
    return;
  }
  api_->openslide_close(osr_);
  osr_ = nullptr;
  api_.reset();
  levels_ = {};
  colour_transform_.reset();
}

Result<std::optional<Slide>> open_openslide_in(const OpenSlideLocation& location,
                                               const std::filesystem::path& path) {
  auto api = load_openslide(location);
  if (!api) {
    return fail(std::move(api.error()));
  }
  const std::string& file_name = path.native();
  if (!is_valid_utf8(file_name)) {
    return fail(LocalizedText::localized("OpenSlide 需要可表示为 UTF-8 的 Windows 路径",
                                         "OpenSlide requires a Windows path that can be encoded as UTF-8"));
  }
  if (auto text = check_no_nul(file_name); !text) {
    return fail(std::move(text.error()));
  }

  // does the library recognise the file at all
  const char* vendor_text = (*api)->openslide_detect_vendor(file_name.c_str());
  // An unrecognised file is an empty result and not an error, so the caller can tell a foreign
  // file from a broken slide.
  if (vendor_text == nullptr) {
    return std::optional<Slide>();
  }
  const std::string vendor = lossy_utf8(vendor_text);
  OpenSlideHandle* osr = (*api)->openslide_open(file_name.c_str());
  // openslide_open can fail in two ways. Null is handled here; a handle that is already in error
  // is caught by the check further down, once the reader owns it and can close it.
  if (osr == nullptr) {
    return fail(localized_format("OpenSlide 无法打开 {} 切片或其配套文件",
                                 "OpenSlide couldn\u2019t open the {} slide or its companion files", vendor));
  }
  // From here on the reader closes the handle and frees the library on every way out.
  auto reader = std::make_unique<OpenSlideReader>(std::move(*api), osr);
  const OpenSlideApi& lib = reader->api();
  if (auto checked = openslide_check_error(lib, osr); !checked) {
    return fail(std::move(checked.error()));
  }

  // the pyramid: 1 to 256 levels, each with a positive size that fits 32 bits and a finite downsample >= 1
  const std::int32_t count = lib.openslide_get_level_count(osr);
  if (count < 1 || count > 256) {
    return fail(LocalizedText::localized("OpenSlide 层级数量无效", "Invalid OpenSlide pyramid level count"));
  }
  for (std::int32_t i = 0; i < count; ++i) {
    std::int64_t w = 0;
    std::int64_t h = 0;
    lib.openslide_get_level_dimensions(osr, i, &w, &h);
    const double downsample = lib.openslide_get_level_downsample(osr, i);
    if (auto checked = openslide_check_error(lib, osr); !checked) {
      return fail(std::move(checked.error()));
    }
    // A NaN downsample would slip past the < 1.0 test, so isfinite is needed too. With sizes of 0
    // or less stopped here, level_extent has just the upper limit left to test.
    if (w <= 0 || !std::isfinite(downsample) || downsample < 1.0 || h <= 0) {
      return fail(LocalizedText::localized("OpenSlide 层级尺寸或下采样倍率无效",
                                           "Invalid OpenSlide level dimensions or downsampling factor"));
    }
    auto width = level_extent(w);
    if (!width) {
      return fail(std::move(width.error()));
    }
    auto height = level_extent(h);
    if (!height) {
      return fail(std::move(height.error()));
    }
    // OpenSlide reports one factor per level, so both axes get the same value.
    reader->levels_.push_back(SlideLevel{downsample, downsample, *width, *height});
  }

  // a tile cache of our own size, when the library lets us choose one
  if (lib.has_version4()) {
    // openslide_set_cache takes its own reference, so ours is released at once and the cache lives
    // as long as the handle uses it. When creation returns null the library's default cache stays
    // in place.
    if (OpenSlideCache* cache = lib.openslide_cache_create(kOpenSlideCacheBytes); cache != nullptr) {
      lib.openslide_set_cache(osr, cache);
      lib.openslide_cache_release(cache);
    }
  }

  Slide slide;
  const auto mpp_x = openslide_property(lib, osr, "openslide.mpp-x");
  const auto mpp_y = openslide_property(lib, osr, "openslide.mpp-y");
  // The scale stays unset unless both properties exist and parse.
  if (mpp_x && mpp_y) {
    slide.microns_per_pixel = parse_openslide_mpp(*mpp_x, *mpp_y);
  }
  if (const char* const* names = lib.openslide_get_associated_image_names(osr); names != nullptr) {
    // The array ends with a null pointer, and it and its strings belong to the library, so each
    // name is copied into a string of the slide.
    for (; *names != nullptr; ++names) {
      slide.associated_images.push_back(lossy_utf8(*names));
    }
  }

  // the slide's colour profile; an unusable one fails the open
  auto transform = openslide_read_icc(*reader, std::nullopt);
  if (!transform) {
    return fail(std::move(transform.error()));
  }
  reader->colour_transform_ = std::move(*transform);

  slide.format_name = "OpenSlide \u00b7 " + vendor;
  // The slide gets a copy of the levels, while the reader keeps the list that its reads are
  // checked against. The reader is moved into the slide last, because these lines still read from
  // it.
  slide.levels = reader->levels_;
  slide.has_icc = reader->colour_transform_.has_value();
  slide.backend = std::move(reader);
  return std::optional<Slide>(std::move(slide));
}

Result<std::optional<Slide>> open_openslide(const std::filesystem::path& path) {
  auto location = program_openslide_location();
  if (!location) {
    return fail(std::move(location.error()));
  }
  return open_openslide_in(*location, path);
}

}  // namespace corvane::wsi
