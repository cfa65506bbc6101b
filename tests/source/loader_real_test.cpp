// The loader with the program's own readers on real files: slides with overview, tiles and thumbnails, a
// picture, a DICOM folder with a frame that fails, and the open failures users meet.
#include <gtest/gtest.h>

#include <condition_variable>
#include <fstream>
#include <future>
#include <iterator>
#include <thread>

#include "dicom/toolkit.h"
#include "source/loader.h"
#include "support/files.h"
#include "support/temp_folder.h"
#include "support/testdata.h"

namespace corvane::source {
namespace {

namespace fs = std::filesystem;

// A loader on the program's seams, with frame decodes counted and the thread's end awaited.
class RealLoader {
 public:
  RealLoader() {
    dicom::initialize_dicom_toolkit();
    LoaderSeams seams = program_loader_seams();
    // The count goes up before the decode runs, so wait_decodes returns once a decode has begun,
    // not once it has finished. Failed decodes count too.
    seams.decode_frame = [this](dicom::PixelObjectCache& cache, const dicom::FrameRecord& record) {
      {
        std::lock_guard lock(state_->mutex);
        ++state_->decodes;
      }
      state_->changed.notify_all();
      return dicom::decode_dicom_frame(cache, record);
    };
    seams.on_thread_end = [ended = ended_] { ended->set_value(); };
    auto spawned = spawn_loader(
        std::make_shared<RepaintHandle>([state = state_] { state->changed.notify_all(); }), std::move(seams));
    EXPECT_TRUE(spawned);
    loader_.emplace(std::move(*spawned));
  }
  // Dropping the handle ends the thread, and the wait must follow it: the decode seam reaches
  // `state_` through `this`, so no member may be destroyed while the thread can still decode.
  ~RealLoader() {
    loader_.reset();
    ended_->get_future().wait();
  }

  Loader& loader() { return *loader_; }
  LoaderMessage next() {
    while (true) {
      if (auto message = loader_->try_receive()) {
        return std::move(*message);
      }
      // The repaint callback notifies without holding the mutex, so a wake-up can fall between
      // try_receive and this wait. The 20 ms limit turns such a miss into a short delay instead of
      // a hang.
      std::unique_lock lock(state_->mutex);
      state_->changed.wait_for(lock, std::chrono::milliseconds(20));
    }
  }
  // `count` is the total since the loader was created, not since the last call.
  void wait_decodes(int count) {
    std::unique_lock lock(state_->mutex);
    state_->changed.wait(lock, [&] { return state_->decodes >= count; });
  }

 private:
  struct State {
    std::mutex mutex;
    std::condition_variable changed;
    int decodes = 0;
  };
  std::shared_ptr<State> state_ = std::make_shared<State>();
  std::shared_ptr<std::promise<void>> ended_ = std::make_shared<std::promise<void>>();
  std::optional<Loader> loader_;
};

std::string english(const Error& error) {
  // The language is chosen when the text is built, so the scope has to be alive during long_form.
  LanguageScope scope(1);
  return error.long_form();
}

TEST(LoaderRealFiles, SlideOverviewTilesAndThumbnails) {
  RealLoader l;
  l.loader().request_open(testing::testdata("wsi/real/CMU-1-Small-Region.svs"));
  // Copied out, because the message is a temporary that ends with this statement.
  const SlideInfo info = std::get<SlideOpened>(l.next().event).info;
  EXPECT_EQ(info.levels.front().width, 2220u);
  ASSERT_TRUE(std::get<SlideOverview>(l.next().event).overview);
  for (const std::string& name : info.associated_images) {
    const LoaderMessage thumbnail = l.next();
    const auto& event = std::get<AssociatedThumbnail>(thumbnail.event);
    EXPECT_EQ(event.name, name);
    // A thumbnail is scaled to touch a 320 x 240 box, so at least one side meets its limit.
    EXPECT_TRUE(event.image.width == 320 || event.image.height == 240) << name;
  }
  // Column 8 is the last one of a 2220 pixel wide level: it starts at 8 x 256 = 2048 and is only
  // 172 pixels wide.
  l.loader().request_view(TilesRequest{{wsi::TileKey{0, 8, 11}}});
  const LoaderMessage tile = l.next();
  ASSERT_TRUE(std::get<SlideTile>(tile.event).tile);
  EXPECT_EQ(std::get<SlideTile>(tile.event).tile->width, 2220u - 8 * 256);
}

// One loader serves all four opens in turn, so each failure must also leave it able to take the
// next request.
TEST(LoaderRealFiles, PictureAndOpenFailures) {
  RealLoader l;
  l.loader().request_open(testing::testdata("pictures/pngsuite/basn2c08.png"));
  EXPECT_EQ(std::get<ImageOpened>(l.next().event).image.image.width, 32u);
  testing::TempFolder folder;
  l.loader().request_open(folder.path());
  EXPECT_EQ(english(std::get<RequestFailed>(l.next().event).error),
            "No DICOM images found. Files scanned: 0");
  l.loader().request_open(folder.write("notes.txt", "just words"));
  EXPECT_EQ(
      english(std::get<RequestFailed>(l.next().event).error).rfind("Couldn\u2019t read the image file: ", 0),
      0u);
  l.loader().request_open(folder.file("missing.dcm"));
  EXPECT_EQ(english(std::get<RequestFailed>(l.next().event).error).rfind("Couldn\u2019t access ", 0), 0u);
}

TEST(LoaderRealFiles, FrameSearchSkipsAFailingFileAndPrefetches) {
  testing::TempFolder folder;
  // Copies a series file into the folder, dropping `cut` bytes from its end.
  const auto copy = [&](const char* name, std::size_t cut, char uid_digit) {
    std::string bytes = testing::read_file_text(testing::testdata(fs::path("dicom/series/GE") / name));
    bytes.resize(bytes.size() - cut);
    if (uid_digit != 0) {
      const std::size_t uid = bytes.find(std::string("\x08\x00\x18\x00UI", 6));
      bytes[uid + 8] = uid_digit;
    }
    folder.write(name, bytes);
  };
  copy("01.dcm", 0, 0);
  copy("02.dcm", 1000, 0);  // its pixel data cut short
  copy("03.dcm", 0, 0);
  RealLoader l;
  l.loader().request_open(folder.path());
  const auto scan = std::get<StudyOpened>(l.next().event).scan;
  const auto& frames = scan->studies.at(0).series.at(0).stacks.at(0).frames;
  ASSERT_EQ(frames.size(), 3u);
  // The scan decides the order of the frames, so the damaged file is looked up by name instead of
  // assuming position 1.
  std::uint64_t broken = 0;
  while (broken < 3 && frames[broken].path->filename() != "02.dcm") {
    ++broken;
  }
  ASSERT_LT(broken, 3u);
  // Without the search flag the failure itself is reported, with the image number counted from 1.
  l.loader().request_view(FrameRequest{false, 0, 0, 0, broken});
  const LoaderMessage failed = l.next();
  EXPECT_EQ(english(std::get<StudyFrameFailed>(failed.event).error)
                .rfind(fmt::format("Image {} (02.dcm): ", broken + 1), 0),
            0u);
  // A search from the damaged frame can only move on if another frame follows. The total includes
  // the decode of the request above: with `broken` at 0 it is 1 + 2 + 2 = 5, and at 1 there is no
  // later neighbour, so 4.
  if (broken < 2) {
    l.loader().request_view(FrameRequest{true, 0, 0, 0, broken});
    EXPECT_EQ(std::get<StudyFrame>(l.next().event).index.frame, broken + 1);
    // The failed frame, the next one, then its two neighbours (the failed one is tried again).
    l.wait_decodes(broken + 2 < 3 ? 5 : 4);
  }
  EXPECT_TRUE(dicom::lacks_pixel_decoder("1.2.840.10008.1.2.4.201"));
  EXPECT_FALSE(dicom::lacks_pixel_decoder("1.2.840.10008.1.2.1"));
}

}  // namespace
}  // namespace corvane::source
