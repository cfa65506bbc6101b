// The loader thread with scripted readers: the request protocol, stale drops on both sides, the channel
// bound, cancellation, the slide sequence with thumbnails, and the contexts of the open chain.
#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <thread>

#include "source/loader.h"
#include "support/temp_folder.h"
#include "wsi/fake_slide.h"

namespace corvane::source {
namespace {

namespace fs = std::filesystem;

// A gate a scripted reader waits at until the test opens it.
class Gate {
 public:
  void wait() {
    std::unique_lock lock(mutex_);
    arrived_ = true;
    changed_.notify_all();
    changed_.wait(lock, [&] { return open_; });
  }
  void wait_arrival() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return arrived_; });
  }
  void open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool arrived_ = false;
  bool open_ = false;
};

// Runs a loader whose thread starts only when the test says so, with scripted readers.
class LoaderHarness {
 public:
  LoaderHarness() {
    seams_.readers.open_slide = [this](const fs::path& path) -> Result<std::optional<wsi::Slide>> {
      record("slide " + path.filename().string());
      if (path.extension() != ".svs") {
        return std::optional<wsi::Slide>();
      }
      if (slide_gate) {
        slide_gate->wait();
      }
      wsi::Slide slide = testing::fake_slide({{1000, 600}}, script);
      slide.associated_images = associated_names;
      return std::optional<wsi::Slide>(std::move(slide));
    };
    seams_.readers.open_raster = [this](const fs::path& path) -> Result<std::optional<raster::RasterImage>> {
      record("raster " + path.filename().string());
      if (path.extension() != ".png") {
        return std::optional<raster::RasterImage>();
      }
      raster::RasterImage image;
      image.image = wsi::RgbaBuffer::zeroed(2, 2);
      return std::optional<raster::RasterImage>(std::move(image));
    };
    seams_.readers.scan_dicom =
        [this](const fs::path& path,
               const CancelCheck* cancel) -> Result<std::shared_ptr<const dicom::DicomScan>> {
      record("scan " + path.filename().string());
      if (scan_gate) {
        scan_gate->wait();
        if (cancel && (*cancel)()) {
          return fail(cancelled_error());
        }
      }
      if (fs::is_directory(path)) {
        return std::make_shared<const dicom::DicomScan>();
      }
      return fail(LocalizedText::verbatim("not dicom"));
    };
    seams_.start_thread = [this](std::function<void()> body) -> Result<void> {
      body_ = std::move(body);
      return {};
    };
    seams_.on_thread_end = [this] { ended_.set_value(); };
  }
  ~LoaderHarness() {
    loader_.reset();
    if (thread_.joinable()) {
      thread_.join();
    }
  }

  Loader& loader() {
    if (!loader_) {
      auto spawned = spawn_loader(repaint_, seams_);
      EXPECT_TRUE(spawned);
      loader_.emplace(std::move(*spawned));
    }
    return *loader_;
  }
  void start() { thread_ = std::thread(std::move(body_)); }
  // Drops the handle before the thread starts, then runs the thread to its end.
  void start_after_stop() {
    loader_.reset();
    start();
    ended_.get_future().wait();
    thread_.join();
  }

  // The next event, waiting for the loader to send one.
  LoaderMessage next() {
    while (true) {
      if (auto message = loader().try_receive()) {
        return std::move(*message);
      }
      std::unique_lock lock(repaint_state_->mutex);
      repaint_state_->changed.wait_for(lock, std::chrono::milliseconds(20));
    }
  }
  // Drops the loader handle and waits until the thread has released everything.
  void finish() {
    loader_.reset();
    ended_.get_future().wait();
    thread_.join();
  }
  std::vector<std::string> calls() {
    std::lock_guard lock(calls_mutex_);
    return calls_;
  }

  std::shared_ptr<testing::FakeSlideScript> script = std::make_shared<testing::FakeSlideScript>();
  std::vector<std::string> associated_names;
  std::shared_ptr<Gate> slide_gate;
  std::shared_ptr<Gate> scan_gate;
  testing::TempFolder folder;

 private:
  void record(std::string call) {
    std::lock_guard lock(calls_mutex_);
    calls_.push_back(std::move(call));
  }
  struct RepaintState {
    std::mutex mutex;
    std::condition_variable changed;
  };
  std::shared_ptr<RepaintState> repaint_state_ = std::make_shared<RepaintState>();
  std::shared_ptr<RepaintHandle> repaint_ =
      std::make_shared<RepaintHandle>([state = repaint_state_] { state->changed.notify_all(); });
  LoaderSeams seams_;
  std::function<void()> body_;
  std::thread thread_;
  std::promise<void> ended_;
  std::optional<Loader> loader_;
  std::mutex calls_mutex_;
  std::vector<std::string> calls_;
};

// The event of the expected kind; another kind throws, which fails the test.
template <typename Event>
const Event& as(const LoaderMessage& message) {
  return std::get<Event>(message.event);
}

std::string english(const Error& error) {
  LanguageScope scope(1);
  return error.long_form();
}

TEST(Loader, OnlyTheLatestOpenIsServedAndAViewAfterItIsTakenWithIt) {
  LoaderHarness h;
  const fs::path first = h.folder.write("first.png", "x");
  const fs::path second = h.folder.write("second.png", "x");
  h.loader().request_open(first);
  h.loader().request_open(second);
  EXPECT_EQ(h.loader().request_view(MainRequest{}), (RequestStamp{2, 1}));
  h.start();
  const LoaderMessage opened = h.next();
  EXPECT_EQ(opened.stamp, (RequestStamp{2, 1}));
  EXPECT_EQ(as<ImageOpened>(opened).image.image.width, 2u);
  h.finish();
  EXPECT_EQ(h.calls(), (std::vector<std::string>{"slide second.png", "raster second.png"}));
}

TEST(Loader, AViewBeforeAnOpenIsDiscarded) {
  LoaderHarness h;
  h.loader().request_view(TilesRequest{{wsi::TileKey{0, 0, 0}}});
  h.loader().request_open(h.folder.write("s.svs", "x"));
  h.start();
  EXPECT_TRUE(std::holds_alternative<SlideOpened>(h.next().event));
  EXPECT_TRUE(std::holds_alternative<SlideOverview>(h.next().event));
  h.finish();
  EXPECT_EQ(h.script->reads.size(), 12u) << "only the overview's tiles were read";
}

TEST(Loader, SlideSequenceAndTiles) {
  LoaderHarness h;
  h.associated_names = {"label", "broken", "macro"};
  h.script->associated = [](const std::string& name) -> Result<wsi::RgbaBuffer> {
    if (name == "broken") {
      return fail(LocalizedText::verbatim("unreadable"));
    }
    return name == "label" ? wsi::RgbaBuffer::zeroed(100, 50) : wsi::RgbaBuffer::zeroed(1000, 10);
  };
  h.loader().request_open(h.folder.write("s.svs", "x"));
  h.start();
  const SlideInfo info = as<SlideOpened>(h.next()).info;
  EXPECT_EQ(info.format_name, "Fake");
  EXPECT_EQ(info.levels.size(), 1u);
  const LoaderMessage overview = h.next();
  ASSERT_TRUE(as<SlideOverview>(overview).overview);
  EXPECT_EQ(as<SlideOverview>(overview).overview->width, 1000u);
  const LoaderMessage label = h.next();
  EXPECT_EQ(as<AssociatedThumbnail>(label).name, "label");
  EXPECT_EQ(as<AssociatedThumbnail>(label).image.width, 320u);
  EXPECT_EQ(as<AssociatedThumbnail>(label).image.height, 160u);
  const LoaderMessage macro = h.next();
  EXPECT_EQ(as<AssociatedThumbnail>(macro).name, "macro");
  EXPECT_EQ(as<AssociatedThumbnail>(macro).image.height, 3u);

  const RequestStamp view = h.loader().request_view(TilesRequest{{{0, 3, 2}, {0, 4, 0}}});
  const LoaderMessage inner = h.next();
  EXPECT_EQ(inner.stamp, view);
  EXPECT_EQ(as<SlideTile>(inner).key, (wsi::TileKey{0, 3, 2}));
  EXPECT_EQ(as<SlideTile>(inner).tile->width, 232u);
  const LoaderMessage outside = h.next();
  ASSERT_FALSE(as<SlideTile>(outside).tile);
  EXPECT_EQ(english(as<SlideTile>(outside).tile.error()), "Tile is outside the slide bounds");

  h.loader().request_view(AssociatedRequest{"broken"});
  EXPECT_EQ(english(as<RequestFailed>(h.next()).error), "unreadable");
  h.finish();
}

TEST(Loader, AViewDuringAnOpenLeavesTheOpensEventsCurrent) {
  LoaderHarness h;
  h.slide_gate = std::make_shared<Gate>();
  h.loader().request_open(h.folder.write("s.svs", "x"));
  h.start();
  h.slide_gate->wait_arrival();
  const RequestStamp view = h.loader().request_view(TilesRequest{{wsi::TileKey{0, 0, 0}}});
  h.slide_gate->open();
  EXPECT_TRUE(std::holds_alternative<SlideOpened>(h.next().event));
  EXPECT_TRUE(std::holds_alternative<SlideOverview>(h.next().event));
  const LoaderMessage tile = h.next();
  EXPECT_EQ(tile.stamp, view);
  EXPECT_TRUE(std::holds_alternative<SlideTile>(tile.event));
  h.finish();
}

TEST(Loader, ASlideOpenedStaleBeforeItIsSentReadsNoThumbnail) {
  LoaderHarness h;
  h.slide_gate = std::make_shared<Gate>();
  h.associated_names = {"label"};
  std::atomic<int> associated_reads = 0;
  h.script->associated = [&](const std::string&) -> Result<wsi::RgbaBuffer> {
    ++associated_reads;
    return wsi::RgbaBuffer::zeroed(4, 4);
  };
  h.loader().request_open(h.folder.write("s.svs", "x"));
  h.start();
  h.slide_gate->wait_arrival();
  h.loader().request_open(h.folder.write("p.png", "x"));
  h.slide_gate->open();
  const LoaderMessage message = h.next();
  EXPECT_EQ(message.stamp, (RequestStamp{2, 0}));
  EXPECT_TRUE(std::holds_alternative<ImageOpened>(message.event));
  h.finish();
  EXPECT_EQ(associated_reads, 0);
}

TEST(Loader, ShellDropsStaleEvents) {
  LoaderMessage overview{{3, 1}, SlideOverview{wsi::RgbaBuffer{}}};
  LoaderMessage tile{{3, 1}, SlideTile{{}, wsi::RgbaBuffer{}}};
  LoaderMessage failed{{3, 0}, RequestFailed{Error(LocalizedText::verbatim("x"))}};
  EXPECT_TRUE(shell_accepts({3, 2}, overview));
  EXPECT_FALSE(shell_accepts({3, 2}, tile));
  EXPECT_TRUE(shell_accepts({3, 1}, tile));
  EXPECT_FALSE(shell_accepts({4, 0}, overview));
  EXPECT_FALSE(shell_accepts({3, 1}, failed)) << "a failed open is dropped once a view was posted";
}

TEST(Loader, CancellationReachesALongScanAndStopWinsOverPendingWork) {
  LoaderHarness h;
  h.scan_gate = std::make_shared<Gate>();
  h.loader().request_open(h.folder.path());
  h.start();
  h.scan_gate->wait_arrival();
  h.loader().request_open(h.folder.write("p.png", "x"));
  h.scan_gate->open();
  // The cancelled scan's failure is never sent; the newer open is.
  const LoaderMessage message = h.next();
  EXPECT_EQ(message.stamp, (RequestStamp{2, 0}));
  EXPECT_TRUE(std::holds_alternative<ImageOpened>(message.event));
  h.finish();
}

TEST(Loader, StopWinsOverPendingWork) {
  LoaderHarness h;
  h.loader().request_open(h.folder.write("p.png", "x"));
  h.loader().request_view(MainRequest{});
  h.start_after_stop();
  EXPECT_TRUE(h.calls().empty());
}

TEST(Loader, FullChannelBlocksAndADroppedReceiverReleasesIt) {
  LoaderHarness h;
  h.loader().request_open(h.folder.write("s.svs", "x"));
  h.start();
  EXPECT_TRUE(std::holds_alternative<SlideOpened>(h.next().event));
  EXPECT_TRUE(std::holds_alternative<SlideOverview>(h.next().event));
  std::vector<wsi::TileKey> keys;
  for (std::uint32_t i = 0; i < 12; ++i) {
    keys.push_back({0, i % 4, i / 4});
  }
  h.loader().request_view(TilesRequest{keys});
  // The loader fills the channel and blocks; dropping the handle releases it and the thread ends.
  while (h.script->read_count < 12 + 9) {
    std::this_thread::yield();
  }
  h.finish();
  EXPECT_EQ(h.script->reads.size(), 12u + 9u) << "8 tiles sent, the ninth blocked, nothing more read";
}

TEST(Loader, OpenFailuresCarryTheChainsContexts) {
  LoaderHarness h;
  h.loader().request_open(h.folder.write("slide.MRXS", "x"));
  h.start();
  EXPECT_EQ(
      english(as<RequestFailed>(h.next()).error),
      "Unrecognized slide format. Check that the main slide file and its companion files are in the same "
      "folder: not dicom");
  h.loader().request_open(h.folder.file("missing"));
  EXPECT_EQ(english(as<RequestFailed>(h.next()).error)
                .rfind("Couldn\u2019t access " + h.folder.file("missing").string(), 0),
            0u);
  const fs::path fifo = h.folder.file("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  h.loader().request_open(fifo);
  EXPECT_EQ(english(as<RequestFailed>(h.next()).error), "Choose an image file or a DICOM study folder");
  h.finish();
}

TEST(Loader, ThreadCreationFailureAndThumbnailSizes) {
  LoaderSeams seams = program_loader_seams();
  seams.start_thread = [](std::function<void()>) -> Result<void> {
    return fail(Error::plain("failed to spawn thread"));
  };
  auto loader = spawn_loader(std::make_shared<RepaintHandle>(nullptr), seams);
  ASSERT_FALSE(loader);
  EXPECT_EQ(loader.error().long_form(), "failed to spawn thread");
  EXPECT_EQ(thumbnail_size(100, 50), std::make_pair(320u, 160u));
  EXPECT_EQ(thumbnail_size(1000, 10), std::make_pair(320u, 3u));
  EXPECT_EQ(thumbnail_size(10, 1000), std::make_pair(2u, 240u));
  EXPECT_EQ(thumbnail_size(100000, 1), std::make_pair(320u, 1u));
}

}  // namespace
}  // namespace corvane::source
