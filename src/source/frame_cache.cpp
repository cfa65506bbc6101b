// Lookup, insertion and eviction of the decoded-frame cache. A frame over the byte budget first empties the
// cache and is then returned without being kept.
#include "source/frame_cache.h"

namespace corvane::source {

void FrameCache::empty(std::optional<StackIndex> key) {
  entries_.clear();
  objects_ = dicom::PixelObjectCache();
  total_bytes_ = 0;
  key_ = key;
}

Result<dicom::DecodedFrame> FrameCache::decode_frame_cached(std::uint64_t index,
                                                            const dicom::FrameRecord& record) {
  for (auto it = entries_.begin(); it != entries_.end(); ++it) {
    if (it->first == index) {
      auto entry = std::move(*it);
      entries_.erase(it);
      entries_.push_back(std::move(entry));
      return entries_.back().second;
    }
  }
  auto frame = decode_(objects_, record);
  if (!frame) {
    return frame;
  }
  const std::uint64_t size = dicom::decoded_frame_bytes(*frame);
  while (!entries_.empty() &&
         (entries_.size() > kFrameCacheEntries || total_bytes_ + size > kFrameCacheBytes)) {
    total_bytes_ -= dicom::decoded_frame_bytes(entries_.front().second);
    entries_.pop_front();
  }
  if (size <= kFrameCacheBytes) {
    entries_.emplace_back(index, *frame);
    total_bytes_ += size;
  }
  return frame;
}

std::vector<std::uint64_t> FrameCache::indices() const {
  std::vector<std::uint64_t> out;
  for (const auto& entry : entries_) {
    out.push_back(entry.first);
  }
  return out;
}

}  // namespace corvane::source
