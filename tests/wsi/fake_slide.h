// A scripted slide reader for tests: every pixel encodes its level coordinates, reads are recorded, and a
// read can be made to fail or the reduced read to answer.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "wsi/model.h"

namespace corvane::testing {

struct FakeSlideScript {
  std::vector<wsi::RegionRect> reads;
  // The number of region reads, safe to watch from another thread.
  std::atomic<std::size_t> read_count = 0;
  std::optional<wsi::RegionRect> fail_at;
  std::function<Result<std::optional<RgbaBuffer>>(std::uint64_t, std::uint32_t, std::uint32_t)> scaled;
  std::function<Result<RgbaBuffer>(const std::string&)> associated;
};

// The pixel a fake reader returns at level coordinates (x, y): R, G from x, B from y, alpha 255.
inline std::array<std::uint8_t, 4> fake_pixel(std::uint64_t x, std::uint64_t y) {
  return {static_cast<std::uint8_t>(x & 255), static_cast<std::uint8_t>((x >> 8) & 255),
          static_cast<std::uint8_t>(y & 255), 255};
}

class FakeSlideBackend : public wsi::SlideBackend {
 public:
  explicit FakeSlideBackend(std::shared_ptr<FakeSlideScript> script) : script_(std::move(script)) {}

  Result<RgbaBuffer> read_region(std::uint64_t, const wsi::RegionRect& rect) override {
    script_->reads.push_back(rect);
    ++script_->read_count;
    if (script_->fail_at && *script_->fail_at == rect) {
      return fail(LocalizedText::verbatim("tile failed"));
    }
    auto out = RgbaBuffer::zeroed(rect.width, rect.height);
    for (std::uint32_t y = 0; y < rect.height; ++y) {
      for (std::uint32_t x = 0; x < rect.width; ++x) {
        const auto p = fake_pixel(rect.x + x, rect.y + y);
        std::copy(p.begin(), p.end(), out.pixel(x, y));
      }
    }
    return out;
  }
  Result<RgbaBuffer> associated_image(const std::string& name) override {
    if (script_->associated) {
      return script_->associated(name);
    }
    return fail(LocalizedText::verbatim("no associated image"));
  }
  Result<std::optional<RgbaBuffer>> read_level_scaled(std::uint64_t level, std::uint32_t width,
                                                           std::uint32_t height,
                                                           const CancelCheck&) override {
    if (script_->scaled) {
      return script_->scaled(level, width, height);
    }
    return wsi::no_level_scaled_read();
  }

 private:
  std::shared_ptr<FakeSlideScript> script_;
};

inline wsi::Slide fake_slide(std::vector<std::pair<std::uint32_t, std::uint32_t>> sizes,
                             std::shared_ptr<FakeSlideScript> script) {
  wsi::Slide slide;
  slide.format_name = "Fake";
  for (auto [w, h] : sizes) {
    slide.levels.push_back(wsi::SlideLevel{1.0, 1.0, w, h});
  }
  slide.backend = std::make_unique<FakeSlideBackend>(std::move(script));
  return slide;
}

}  // namespace corvane::testing
