// Positional reads: exact and short reads, the end of the file, missing files and read errors as values.
#include "platform/file_reader.h"

#include <gtest/gtest.h>

#include <fstream>
#include <vector>

#include "support/temp_folder.h"

namespace corvane::platform {
namespace {

TEST(FileReaderTest, ReadsAtOffsetsAndStopsAtTheEnd) {
  const testing::TempFolder folder;
  const auto path = folder.path() / "bytes.bin";
  std::ofstream(path, std::ios::binary) << "0123456789";
  auto reader = FileReader::open(path);
  ASSERT_TRUE(reader.has_value());
  EXPECT_EQ(reader->size(), 10u);

  struct Case {
    std::uint64_t offset;
    std::size_t count;
    std::string expected;
  };
  for (const Case& c : {Case{0, 4, "0123"}, Case{7, 8, "789"}, Case{10, 4, ""}, Case{1000, 4, ""}}) {
    std::vector<std::uint8_t> out(c.count);
    const auto got = reader->read_at(c.offset, out);
    ASSERT_TRUE(got.has_value()) << c.offset;
    EXPECT_EQ(std::string(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(*got)), c.expected);
  }
}

TEST(FileReaderTest, FailuresAreValues) {
  const testing::TempFolder folder;
  EXPECT_FALSE(FileReader::open(folder.path() / "missing").has_value());
  // A folder opens but every read fails with the system's error.
  auto reader = FileReader::open(folder.path());
  ASSERT_TRUE(reader.has_value());
  std::vector<std::uint8_t> out(4);
  EXPECT_FALSE(reader->read_at(0, out).has_value());
  auto proc = FileReader::open("/proc/self/clear_refs");
  if (proc) {
    EXPECT_FALSE(proc->read_at(0, out).has_value());
  }
}

}  // namespace
}  // namespace corvane::platform
