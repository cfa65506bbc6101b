// A stand-in for the OpenSlide library in tests. The "slide" file it is given is a script of what to answer:
// one "key value" line each, for instance "vendor fake", "level 1000 500 1.0", "error_in region bad tile".
#include <openslide/openslide.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Level {
  std::int64_t width = 0;
  std::int64_t height = 0;
  double downsample = 1.0;
};

struct Associated {
  std::string name;
  std::int64_t width = 0;
  std::int64_t height = 0;
};

// Shared between its creator and the slides it is set on. The count starts at 1 for the creator.
struct FakeCache {
  std::size_t capacity = 0;
  int references = 1;
};

// Whoever gives up the last reference deletes the cache, so the creator and the slides may let go
// in either order.
void release_cache(FakeCache* cache) {
  if (--cache->references == 0) {
    delete cache;
  }
}

// A file that cannot be opened gives an empty string, which later counts as no profile.
std::string file_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

// The type behind the openslide_t handle. It holds the answers read from the script and the state
// of one open slide.
struct _openslide {
  std::string vendor;
  bool detected = false;
  bool open_fails = false;
  std::string error_stage;
  std::string error_message;
  std::string error;
  std::string log_path;
  std::vector<Level> levels;
  // Kept apart from the list of levels so that a script can claim a count that does not match the
  // levels it describes.
  std::optional<std::int32_t> level_count;
  std::vector<std::pair<std::string, std::string>> properties;
  std::vector<Associated> associated;
  // Points into the name strings of the associated images, so that list must not change once these
  // pointers are taken.
  std::vector<const char*> names;
  bool names_null = true;
  std::uint32_t argb = 0xFF000000;
  std::string icc;
  std::int64_t icc_size = 0;
  std::string associated_icc;
  std::int64_t associated_icc_size = 0;
  FakeCache* cache = nullptr;

  void log(const std::string& line) const {
    if (log_path.empty()) {
      return;
    }
    // Opened for appending and closed again for each line, so a test can read the log while the
    // slide is still open, and several slides can share it.
    std::ofstream out(log_path, std::ios::app);
    out << line << '\n';
  }
  // The handle enters its error state after the scripted stage runs.
  void ran(const char* stage) {
    // The first error stays for the life of the handle. With "error_in region bad tile" the stage
    // is "region" and the message "bad tile"; a script without a message leaves the handle free of
    // errors.
    if (error.empty() && error_stage == stage) {
      error = error_message;
    }
  }
  const Associated* find(const char* name) const {
    for (const Associated& a : associated) {
      if (a.name == name) {
        return &a;
      }
    }
    return nullptr;
  }
};

namespace {

// Fails only when the file cannot be opened. Lines with an unknown key are ignored, and for keys
// with a single value a later line replaces an earlier one.
bool read_script(const char* filename, _openslide& slide) {
  std::ifstream in(filename);
  if (!in) {
    return false;
  }
  std::string line;
  while (std::getline(in, line)) {
    // Splits at the first space: "level 1000 500 1.0" gives the key "level" and the rest "1000 500
    // 1.0". Without a space the whole line is the key and the rest is empty.
    const std::size_t space = line.find(' ');
    const std::string key = line.substr(0, space);
    const std::string rest = space == std::string::npos ? std::string() : line.substr(space + 1);
    std::istringstream words(rest);
    if (key == "vendor") {
      slide.vendor = rest;
      slide.detected = true;
    } else if (key == "open") {
      slide.open_fails = rest == "fail";
    } else if (key == "error_in") {
      words >> slide.error_stage;
      // Skips the space after the stage, then takes the remaining words as one message.
      std::getline(words >> std::ws, slide.error_message);
    } else if (key == "log") {
      slide.log_path = rest;
    } else if (key == "level") {
      Level level;
      std::string downsample;
      words >> level.width >> level.height >> downsample;
      // strtod also accepts words such as "nan" and "inf", which reading a double from the stream
      // would refuse. A missing number becomes 0, not the default of 1.0.
      level.downsample = std::strtod(downsample.c_str(), nullptr);
      slide.levels.push_back(level);
    } else if (key == "level_count") {
      slide.level_count = std::stoi(rest);
    } else if (key == "property") {
      const std::size_t split = rest.find(' ');
      slide.properties.emplace_back(rest.substr(0, split), rest.substr(split + 1));
    } else if (key == "associated") {
      Associated a;
      words >> a.name >> a.width >> a.height;
      slide.associated.push_back(a);
      slide.names_null = false;
    } else if (key == "argb") {
      slide.argb = static_cast<std::uint32_t>(std::stoul(rest, nullptr, 16));
    } else if (key == "icc_file") {
      slide.icc = file_bytes(rest);
      // The size follows the file, so an icc_size line has to come after icc_file to claim a
      // different size.
      slide.icc_size = static_cast<std::int64_t>(slide.icc.size());
    } else if (key == "icc_size") {
      slide.icc_size = std::stoll(rest);
    } else if (key == "associated_icc_file") {
      slide.associated_icc = file_bytes(rest);
      slide.associated_icc_size = static_cast<std::int64_t>(slide.associated_icc.size());
    }
  }
  // Afterwards the count is set in each slide that was read, which openslide_get_level_count
  // relies on.
  if (!slide.level_count) {
    slide.level_count = static_cast<std::int32_t>(slide.levels.size());
  }
  // Done after the loop because adding an associated image can move the strings and leave earlier
  // pointers dangling.
  for (const Associated& a : slide.associated) {
    slide.names.push_back(a.name.c_str());
  }
  // Callers find the end of the list by this null pointer.
  slide.names.push_back(nullptr);
  return true;
}

}  // namespace

extern "C" {

const char* openslide_detect_vendor(const char* filename) {
  // The returned pointer has to outlive the local slide. It stays valid until this thread detects
  // a vendor again.
  static thread_local std::string vendor;
  _openslide slide;
  if (!read_script(filename, slide) || !slide.detected) {
    return nullptr;
  }
  vendor = slide.vendor;
  return vendor.c_str();
}

openslide_t* openslide_open(const char* filename) {
  auto* slide = new _openslide;
  // "open fail" gives no handle at all, while "error_in open" gives a handle that is already in
  // its error state; callers have to deal with both.
  if (!read_script(filename, *slide) || slide->open_fails) {
    delete slide;
    return nullptr;
  }
  slide->ran("open");
  return slide;
}

// Logs how many references to its cache remain besides the slide's own.
void openslide_close(openslide_t* osr) {
  // Logged before the slide gives up its own reference. If the creator still holds the cache the
  // line is "close 1", otherwise "close 0", as it is without a cache.
  osr->log("close " + std::to_string(osr->cache == nullptr ? 0 : osr->cache->references - 1));
  if (osr->cache != nullptr) {
    release_cache(osr->cache);
  }
  delete osr;
}

const char* openslide_get_error(openslide_t* osr) {
  // Null means that no error has occurred.
  return osr->error.empty() ? nullptr : osr->error.c_str();
}

int32_t openslide_get_level_count(openslide_t* osr) {
  return *osr->level_count;
}

void openslide_get_level_dimensions(openslide_t* osr, int32_t level, int64_t* w, int64_t* h) {
  // Checked against the levels described, not the claimed count. For a level that was not
  // described the outputs are left as the caller set them.
  if (level >= 0 && static_cast<std::size_t>(level) < osr->levels.size()) {
    *w = osr->levels[level].width;
    *h = osr->levels[level].height;
  }
  osr->ran("level_dimensions");
}

double openslide_get_level_downsample(openslide_t* osr, int32_t level) {
  if (level >= 0 && static_cast<std::size_t>(level) < osr->levels.size()) {
    return osr->levels[level].downsample;
  }
  // A negative value reports a level that was not described.
  return -1.0;
}

const char* openslide_get_property_value(openslide_t* osr, const char* name) {
  for (const auto& [key, value] : osr->properties) {
    if (key == name) {
      return value.c_str();
    }
  }
  return nullptr;
}

void openslide_read_region(openslide_t* osr, uint32_t* dest, int64_t x, int64_t y, int32_t level, int64_t w,
                           int64_t h) {
  osr->log("read_region " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(level) + " " +
           std::to_string(w) + " " + std::to_string(h));
  // The buffer is filled even when the region stage is scripted to fail, so a caller must ask for
  // the error and cannot judge by the pixels.
  for (int64_t i = 0; i < w * h; ++i) {
    dest[i] = osr->argb;
  }
  osr->ran("region");
}

const char* const* openslide_get_associated_image_names(openslide_t* osr) {
  // Without associated images the result is a null pointer, not a list that holds only the end
  // mark.
  return osr->names_null ? nullptr : osr->names.data();
}

void openslide_get_associated_image_dimensions(openslide_t* osr, const char* name, int64_t* w, int64_t* h) {
  if (const Associated* a = osr->find(name)) {
    *w = a->width;
    *h = a->height;
  }
  osr->ran("associated_dimensions");
}

void openslide_read_associated_image(openslide_t* osr, const char* name, uint32_t* dest) {
  // An unknown name leaves the buffer untouched, but the scripted stage still runs below.
  if (const Associated* a = osr->find(name)) {
    for (int64_t i = 0; i < a->width * a->height; ++i) {
      dest[i] = osr->argb;
    }
  }
  osr->ran("associated_read");
}

#ifdef FAKE_OPENSLIDE_ICC
}  // extern "C"

namespace {

void fill_profile(const std::string& profile, std::int64_t size, void* dest) {
  // Copies only if the claimed size equals the real one. With a claim of 10 bytes for a profile of
  // 500 the buffer stays as it was, so the copy cannot run past what the caller allocated.
  if (!profile.empty() && static_cast<std::size_t>(size) == profile.size()) {
    std::memcpy(dest, profile.data(), profile.size());
  }
}

}  // namespace

extern "C" {

int64_t openslide_get_icc_profile_size(openslide_t* osr) {
  // The stage runs first, but the size is returned all the same; the failure shows only through
  // openslide_get_error.
  osr->ran("icc_size");
  return osr->icc_size;
}

void openslide_read_icc_profile(openslide_t* osr, void* dest) {
  fill_profile(osr->icc, osr->icc_size, dest);
  osr->ran("icc_read");
}

// The name is ignored: the associated images of a slide share one profile.
int64_t openslide_get_associated_image_icc_profile_size(openslide_t* osr, const char*) {
  osr->ran("associated_icc_size");
  return osr->associated_icc_size;
}

void openslide_read_associated_image_icc_profile(openslide_t* osr, const char*, void* dest) {
  fill_profile(osr->associated_icc, osr->associated_icc_size, dest);
  osr->ran("associated_icc_read");
}
#endif

#ifdef FAKE_OPENSLIDE_CACHE
void* openslide_cache_create(size_t capacity) {
  // Only the capacity is given, so the count keeps its initial 1, the creator's reference.
  return new FakeCache{capacity};
}

void openslide_set_cache(openslide_t* osr, void* cache) {
  osr->cache = static_cast<FakeCache*>(cache);
  // The slide takes a reference of its own, so the creator may release the cache right after this
  // call and it lives until the slide is closed.
  ++osr->cache->references;
  osr->log("set_cache " + std::to_string(osr->cache->capacity));
}

void openslide_cache_release(void* cache) {
  // Gives up the creator's reference; slides that still use the cache keep it alive.
  release_cache(static_cast<FakeCache*>(cache));
}
#endif
}
