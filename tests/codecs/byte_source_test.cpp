// Memory byte sources at their edges: an empty span (no bytes behind a null pointer) and reads past the end.
#include "codecs/byte_source.h"

#include <gtest/gtest.h>

#include <array>
#include <span>

namespace corvane::codecs {
namespace {

TEST(ByteSourceMemory, EmptyAndShortReads) {
  std::array<std::uint8_t, 4> out{};
  ByteSource empty = ByteSource::memory(std::span<const std::uint8_t>());
  EXPECT_EQ(empty.read(out.data(), out.size()), 0u);

  const std::array<std::uint8_t, 3> bytes{1, 2, 3};
  ByteSource source = ByteSource::memory(bytes);
  EXPECT_EQ(source.read(out.data(), 2), 2u);
  EXPECT_EQ(source.read(out.data(), 4), 1u);
  EXPECT_EQ(out[0], 3);
  EXPECT_EQ(source.read(out.data(), 4), 0u);
}

}  // namespace
}  // namespace corvane::codecs
