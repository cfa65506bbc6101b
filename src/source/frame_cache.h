// The loader's cache of decoded frames of one stack: at most 5 frames and 128 MiB, least recently used out
// first, with the one-entry object cache the decoder reuses between frames of a file.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <utility>

#include "dicom/pixels.h"
#include "error.h"

namespace corvane::source {

// (study, series, stack) indices into the open scan.
using StackIndex = std::array<std::uint64_t, 3>;

inline constexpr std::size_t kFrameCacheEntries = 4;  // kept before a new frame is added
inline constexpr std::uint64_t kFrameCacheBytes = 134217728;

class FrameCache {
 public:
  using Decoder =
      std::function<Result<dicom::DecodedFrame>(dicom::PixelObjectCache&, const dicom::FrameRecord&)>;
  explicit FrameCache(Decoder decode = dicom::decode_dicom_frame) : decode_(std::move(decode)) {}

  const std::optional<StackIndex>& key() const { return key_; }
  // Drops every entry and the opened object; `key` names the stack whose frames come next.
  void empty(std::optional<StackIndex> key);
  // Frame `index` of the keyed stack, from the cache or decoded; errors are never cached.
  Result<dicom::DecodedFrame> decode_frame_cached(std::uint64_t index, const dicom::FrameRecord& record);

  // Frame indices from the least to the most recently used, and their bytes.
  std::vector<std::uint64_t> indices() const;
  std::uint64_t total_bytes() const { return total_bytes_; }

 private:
  Decoder decode_;
  std::optional<StackIndex> key_;
  std::deque<std::pair<std::uint64_t, dicom::DecodedFrame>> entries_;
  dicom::PixelObjectCache objects_;
  std::uint64_t total_bytes_ = 0;
};

}  // namespace corvane::source
