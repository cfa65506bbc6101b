// The decoded-frame cache: count and byte budget, least recently used out first, errors never kept, and the
// byte size of grey frames with a VOI lookup table.
#include <gtest/gtest.h>

#include "source/frame_cache.h"

namespace corvane::source {
namespace {

// A decoder whose frame i is an RGB frame of sizes[i] bytes (width x height x 4, no pixels held); a size of 0
// fails. Each call is recorded.
struct ScriptedDecoder {
  std::vector<std::uint64_t> sizes;
  std::vector<std::uint32_t> calls;

  // The returned function keeps a pointer to this object, so the ScriptedDecoder has to outlive
  // the cache that calls it. The tests declare it first for that reason.
  FrameCache::Decoder decoder() {
    return [this](dicom::PixelObjectCache&, const dicom::FrameRecord& record) -> Result<dicom::DecodedFrame> {
      calls.push_back(record.frame);
      const std::uint64_t bytes = sizes.at(record.frame);
      if (bytes == 0) {
        return fail(LocalizedText::verbatim("broken"));
      }
      auto frame = std::make_shared<dicom::RgbFrame>();
      frame->width = 1024;
      // A row takes 1024 x 4 = 4096 bytes, so 1 MiB becomes 256 rows. Sizes must be multiples of
      // 4096, or the division loses the remainder and the totals no longer match.
      frame->height = static_cast<std::uint32_t>(bytes / 4096);
      return dicom::DecodedFrame(std::shared_ptr<const dicom::RgbFrame>(std::move(frame)));
    };
  }
};

dicom::FrameRecord record(std::uint32_t frame) {
  dicom::FrameRecord r;
  r.frame = frame;
  return r;
}

constexpr std::uint64_t MiB = 1048576;

// Each case replays `requests` and compares the frames left, oldest first, with `kept`. In the
// second case 0 to 5 leave 1 to 5, the hit turns that into 2, 3, 4, 5, 1, and frame 6 then pushes
// out 2. The 100 MiB pair reaches 200 MiB, over the 128 MiB budget, so the older frame goes.
TEST(FrameCache, BudgetsAndOrder) {
  struct Case {
    const char* name;
    std::vector<std::uint64_t> sizes;
    std::vector<std::uint32_t> requests;
    std::vector<std::uint64_t> kept;
    std::uint64_t total;
  } cases[] = {
      {"six frames of 1 MiB keep the last five",
       std::vector<std::uint64_t>(7, MiB),
       {0, 1, 2, 3, 4, 5},
       {1, 2, 3, 4, 5},
       5 * MiB},
      {"a hit moves a frame to the newest end",
       std::vector<std::uint64_t>(7, MiB),
       {0, 1, 2, 3, 4, 5, 1, 6},
       {3, 4, 5, 1, 6},
       5 * MiB},
      {"two frames of 100 MiB exceed the budget", {100 * MiB, 100 * MiB}, {0, 1}, {1}, 100 * MiB},
      {"a frame of 200 MiB empties the cache and is not kept", {MiB, 200 * MiB}, {0, 1}, {}, 0},
      {"exactly 128 MiB is kept", {128 * MiB}, {0}, {0}, 128 * MiB},
  };
  for (Case& c : cases) {
    ScriptedDecoder decoder{c.sizes, {}};
    FrameCache cache(decoder.decoder());
    cache.empty(StackIndex{0, 0, 0});
    for (std::uint32_t i : c.requests) {
      // The decode must succeed even for the 200 MiB frame: being too large to keep does not stop
      // it from being handed to the caller.
      ASSERT_TRUE(cache.decode_frame_cached(i, record(i))) << c.name;
    }
    EXPECT_EQ(cache.indices(), c.kept) << c.name;
    EXPECT_EQ(cache.total_bytes(), c.total) << c.name;
  }
}

TEST(FrameCache, ErrorsAreNotKeptAndEmptyingDropsEverything) {
  ScriptedDecoder decoder{{0, MiB}, {}};
  FrameCache cache(decoder.decoder());
  cache.empty(StackIndex{1, 2, 3});
  EXPECT_FALSE(cache.decode_frame_cached(0, record(0)));
  EXPECT_FALSE(cache.decode_frame_cached(0, record(0)));
  ASSERT_TRUE(cache.decode_frame_cached(1, record(1)));
  ASSERT_TRUE(cache.decode_frame_cached(1, record(1)));
  // Frame 0 failed and was decoded on both requests; frame 1 was decoded once and its second
  // request was a hit.
  EXPECT_EQ(decoder.calls, (std::vector<std::uint32_t>{0, 0, 1}));
  EXPECT_EQ(cache.key(), (StackIndex{1, 2, 3}));
  // Emptying with no stack clears the key as well as the frames and the byte count.
  cache.empty(std::nullopt);
  EXPECT_FALSE(cache.key());
  EXPECT_TRUE(cache.indices().empty());
  EXPECT_EQ(cache.total_bytes(), 0u);
}

TEST(FrameCache, GrayFramesCountSamplesAndLookupTableEntries) {
  auto gray = std::make_shared<dicom::GrayFrame>();
  gray->pixels.resize(512 * 512);
  dicom::DicomLut lut;
  lut.data.resize(4096);
  gray->voi_lut = lut;
  // 512 x 512 samples at 4 bytes make 1048576, and 4096 table entries at 2 bytes make 8192.
  EXPECT_EQ(dicom::decoded_frame_bytes(dicom::DecodedFrame(std::shared_ptr<const dicom::GrayFrame>(gray))),
            1048576u + 8192u);
}

}  // namespace
}  // namespace corvane::source
