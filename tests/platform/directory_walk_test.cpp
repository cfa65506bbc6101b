// The directory walk: name order with directories first, link loops and broken links as errors, special
// files.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "platform/directory_walk.h"

namespace corvane::platform {
namespace {

namespace fs = std::filesystem;

// Gives each test an empty folder named after the process, so test processes running at the same
// time do not share one.
class WalkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("corvane-walk-" + std::to_string(::getpid()));
    // Clears what a run that ended early under the same process number may have left.
    fs::remove_all(root_);
    fs::create_directories(root_);
  }
  void TearDown() override { fs::remove_all(root_); }
  // The parent folder must exist already. The temporary stream closes at the end of the statement,
  // so the file is complete before a walk starts.
  void touch(const fs::path& relative) { std::ofstream(root_ / relative) << "x"; }

  // Each entry as its path relative to the root, "!" for errors, "/" after directories, "?" for other kinds.
  std::vector<std::string> walk(const fs::path& start, int stop_after = -1) {
    std::vector<std::string> seen;
    walk_directory(start, [&](Result<WalkEntry>&& entry) {
      if (!entry) {
        seen.push_back("!");
      } else {
        // The root relative to itself is ".", which is why the walks from the root begin with
        // "./".
        std::string name = entry->path.lexically_relative(root_).string();
        if (entry->kind == WalkEntry::Kind::Directory)
          name += "/";
        if (entry->kind == WalkEntry::Kind::Other)
          name += "?";
        seen.push_back(name);
      }
      // Returning false ends the walk. A limit of 3 counts down to 0 on the third entry, while the
      // default -1 moves away from 0 and lets the walk finish.
      return --stop_after != 0;
    });
    return seen;
  }

  fs::path root_;
};

// Capitals sort before small letters by byte value, so "B.dcm" precedes "a.dcm". A directory is
// reported before its contents, and a start that is a file yields just itself.
TEST_F(WalkTest, DepthFirstInByteOrderOfNames) {
  touch("B.dcm");
  touch("a.dcm");
  fs::create_directories(root_ / "A" / "sub");
  touch("A/z");
  touch("A/sub/1");
  EXPECT_EQ(walk(root_),
            (std::vector<std::string>{"./", "A/", "A/sub/", "A/sub/1", "A/z", "B.dcm", "a.dcm"}));
  EXPECT_EQ(walk(root_, 3), (std::vector<std::string>{"./", "A/", "A/sub/"}));
  EXPECT_EQ(walk(root_ / "a.dcm"), (std::vector<std::string>{"a.dcm"}));
}

// Inside "d" the order is broken, f, loop, which gives error, file, error. "e" leads to the same
// folder and repeats that pattern under its own name; the walk goes on after each error.
TEST_F(WalkTest, LinksAreFollowedLoopsAndBrokenLinksAreErrors) {
  fs::create_directories(root_ / "d");
  touch("d/f");
  fs::create_directory_symlink(root_, root_ / "d" / "loop");
  fs::create_symlink(root_ / "missing", root_ / "d" / "broken");
  fs::create_directory_symlink(root_ / "d", root_ / "e");
  ASSERT_EQ(::mkfifo((root_ / "fifo").c_str(), 0600), 0);
  EXPECT_EQ(walk(root_),
            (std::vector<std::string>{"./", "d/", "!", "d/f", "!", "e/", "!", "e/f", "!", "fifo?"}));
  // A walk from the link itself follows it.
  EXPECT_EQ(walk(root_ / "e")[0], "e/");
  // A missing start is reported as one error, not as an empty walk.
  EXPECT_EQ(walk(root_ / "nothing"), (std::vector<std::string>{"!"}));
}

}  // namespace
}  // namespace corvane::platform
