// The loader thread with scripted readers: the request protocol, stale drops on both sides, the channel
// bound, cancellation, the slide sequence with thumbnails, and the contexts of the open chain.
#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <new>
#include <stdexcept>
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
  // Announces the arrival before sleeping, so a test in wait_arrival knows the reader is inside
  // its call. Both flags stay set once raised: a reader that comes after open() passes straight
  // through.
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
    // Reader and test wait on the same condition variable for different flags, so all waiters are
    // woken.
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
  // Installs readers that log each call and then answer by file name. An empty optional means "not
  // my format" and passes the path on, from slide to raster to DICOM scan; an error or an
  // exception ends the open. The lambdas hold `this`, so the thread must end before the harness
  // does.
  LoaderHarness() {
    seams_.readers.open_slide = [this](const fs::path& path) -> Result<std::optional<wsi::Slide>> {
      record("slide " + path.filename().string());
      if (path.stem() == "throws") {
        throw std::runtime_error("reader threw");
      }
      if (path.extension() != ".svs") {
        return std::optional<wsi::Slide>();
      }
      // The gate comes after the extension check, so only .svs files wait at it.
      if (slide_gate) {
        slide_gate->wait();
      }
      // 1000 x 600 pixels make 4 columns by 3 rows of 256 pixel tiles, the 12 that the read counts
      // below build on.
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
      image.image = RgbaBuffer::zeroed(2, 2);
      return std::optional<raster::RasterImage>(std::move(image));
    };
    seams_.readers.scan_dicom =
        [this](const fs::path& path,
               const CancelCheck& cancel) -> Result<std::shared_ptr<const dicom::DicomScan>> {
      record("scan " + path.filename().string());
      if (scan_gate) {
        scan_gate->wait();
        // The cancel check is asked only after the gate opens, which gives a test time to post a
        // newer request while the scan is held.
        if (cancel()) {
          return fail(cancelled_error());
        }
      }
      // A folder without a prepared `scan` yields an empty one; a plain file is refused, which
      // ends the chain of readers.
      if (fs::is_directory(path)) {
        return scan ? scan : std::make_shared<const dicom::DicomScan>();
      }
      return fail(LocalizedText::verbatim("not dicom"));
    };
    seams_.decode_frame = [this](dicom::PixelObjectCache&,
                                 const dicom::FrameRecord& record) -> Result<dicom::DecodedFrame> {
      // Logged before the outcome is known, so failed decodes appear in decodes() as well. The
      // syntax is dereferenced next, so each scripted frame needs one.
      record_decode(record.frame);
      if (*record.transfer_syntax == "undecodable") {
        return fail(LocalizedText::verbatim("no decoder"));
      }
      auto frame = std::make_shared<dicom::RgbFrame>();
      frame->width = 4;
      frame->height = 4;
      return dicom::DecodedFrame(std::shared_ptr<const dicom::RgbFrame>(std::move(frame)));
    };
    seams_.lacks_pixel_decoder = [](std::string_view syntax) { return syntax == "undecodable"; };
    // Keeps the thread's body instead of running it, so a test can queue requests and know that
    // none has been looked at before start().
    seams_.start_thread = [this](std::function<void()> body) -> Result<void> {
      body_ = std::move(body);
      return {};
    };
    seams_.on_thread_end = [this] { ended_.set_value(); };
  }
  // The handle is dropped first because that is what makes the thread end; joining before it would
  // wait forever. After finish() both steps have nothing left to do.
  ~LoaderHarness() {
    loader_.reset();
    if (thread_.joinable()) {
      thread_.join();
    }
  }

  Loader& loader() {
    // Spawned on first use, which leaves a test free to fill in the script, gates and names
    // beforehand.
    if (!loader_) {
      auto spawned = spawn_loader(repaint_, seams_);
      EXPECT_TRUE(spawned);
      loader_.emplace(std::move(*spawned));
    }
    return *loader_;
  }
  // loader() must have been called first, since spawning is what fills `body_`.
  void start() { thread_ = std::thread(std::move(body_)); }
  // Drops the handle before the thread starts, then runs the thread to its end.
  void start_after_stop() {
    // Both the stop and the queued requests are in place before the thread takes its first look.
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
      // As the notification is sent without this mutex, it can be missed; the short limit makes
      // the loop look again.
      std::unique_lock lock(repaint_state_->mutex);
      repaint_state_->changed.wait_for(lock, std::chrono::milliseconds(20));
    }
  }
  // The next event, or none when the loader sends nothing within `limit`.
  std::optional<LoaderMessage> next_within(std::chrono::milliseconds limit) {
    // Used to show that nothing arrives, or to fail instead of hanging. The last wait may run past
    // the deadline by up to 20 ms.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
      if (auto message = loader().try_receive()) {
        return message;
      }
      std::unique_lock lock(repaint_state_->mutex);
      repaint_state_->changed.wait_for(lock, std::chrono::milliseconds(20));
    }
    return std::nullopt;
  }
  // Drops the loader handle and waits until the thread has released everything.
  void finish() {
    // Once the thread is joined, the script's records can be read without a lock and can no longer
    // change.
    loader_.reset();
    ended_.get_future().wait();
    thread_.join();
  }
  std::vector<std::string> calls() {
    std::lock_guard lock(calls_mutex_);
    return calls_;
  }
  std::vector<std::uint32_t> decodes() {
    std::lock_guard lock(calls_mutex_);
    return decodes_;
  }
  // Waits until the loader has made `count` decode calls.
  void wait_decodes(std::size_t count) {
    // Counts every decode since the start, prefetches and failures included. It returns when the
    // call is logged, before the frame has been sent or cached.
    std::unique_lock lock(calls_mutex_);
    decoded_.wait(lock, [&] { return decodes_.size() >= count; });
  }

  // The thread reads these fields without a lock, so tests set them before start().
  std::shared_ptr<testing::FakeSlideScript> script = std::make_shared<testing::FakeSlideScript>();
  std::vector<std::string> associated_names;
  std::shared_ptr<Gate> slide_gate;
  std::shared_ptr<Gate> scan_gate;
  std::shared_ptr<const dicom::DicomScan> scan;
  testing::TempFolder folder;

 private:
  void record(std::string call) {
    std::lock_guard lock(calls_mutex_);
    calls_.push_back(std::move(call));
  }
  void record_decode(std::uint32_t frame) {
    std::lock_guard lock(calls_mutex_);
    decodes_.push_back(frame);
    decoded_.notify_all();
  }
  struct RepaintState {
    std::mutex mutex;
    std::condition_variable changed;
  };
  // Declared before `repaint_`, whose initializer copies this pointer.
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
  std::vector<std::uint32_t> decodes_;
  std::condition_variable decoded_;
};

// One study, one series, one stack whose frames use the given transfer syntaxes, frame i from file
// "f<i>.dcm".
std::shared_ptr<const dicom::DicomScan> stack_scan(const std::vector<std::string>& syntaxes,
                                                   bool reference = false) {
  std::vector<dicom::FrameRecord> frames;
  for (std::size_t i = 0; i < syntaxes.size(); ++i) {
    dicom::FrameRecord record;
    // The frame number equals the position in the stack, so decodes() can be read directly as
    // stack positions.
    record.frame = static_cast<std::uint32_t>(i);
    record.transfer_syntax = std::make_shared<const std::string>(syntaxes[i]);
    record.path = std::make_shared<const fs::path>("/study/f" + std::to_string(i) + ".dcm");
    frames.push_back(std::move(record));
  }
  const LocalizedText label = LocalizedText::verbatim("");
  std::vector<dicom::DicomStack> stacks;
  stacks.push_back(dicom::DicomStack{{}, std::move(frames), label, label, std::nullopt, reference});
  std::vector<dicom::DicomSeries> series;
  series.push_back(dicom::DicomSeries{"1.2", std::move(stacks), label, std::nullopt, nullptr, {}});
  auto scan = std::make_shared<dicom::DicomScan>();
  scan->studies.push_back(dicom::DicomStudy{"1", std::move(series), label});
  return scan;
}

// The event of the expected kind; another kind throws, which fails the test.
template <typename Event>
const Event& as(const LoaderMessage& message) {
  // The reference points into `message`. On a temporary it is good only until the end of the
  // statement, so tests that look at an event twice name the message first.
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
  // A stamp holds the number of the open, then the number of views posted since it. Two opens and
  // one view give {2, 1}.
  EXPECT_EQ(h.loader().request_view(MainRequest{}), (RequestStamp{2, 1}));
  h.start();
  const LoaderMessage opened = h.next();
  // The open carries the view's number too, because both were waiting when the loader first
  // looked.
  EXPECT_EQ(opened.stamp, (RequestStamp{2, 1}));
  EXPECT_EQ(as<ImageOpened>(opened).image.image.width, 2u);
  h.finish();
  // "first.png" reached no reader at all: the second open replaced it before the thread ran.
  EXPECT_EQ(h.calls(), (std::vector<std::string>{"slide second.png", "raster second.png"}));
}

// A view refers to the document open when it was posted, so a later open makes it meaningless and
// it must not be applied to the new slide.
TEST(Loader, AViewBeforeAnOpenIsDiscarded) {
  LoaderHarness h;
  h.loader().request_view(TilesRequest{{wsi::TileKey{0, 0, 0}}});
  h.loader().request_open(h.folder.write("s.svs", "x"));
  h.start();
  EXPECT_TRUE(std::holds_alternative<SlideOpened>(h.next().event));
  EXPECT_TRUE(std::holds_alternative<SlideOverview>(h.next().event));
  h.finish();
  // The overview reads all 4 x 3 tiles of the level; a served tile request would have made it 13.
  EXPECT_EQ(h.script->reads.size(), 12u) << "only the overview's tiles were read";
}

TEST(Loader, SlideSequenceAndTiles) {
  LoaderHarness h;
  // "broken" fails while its thumbnail is made and is passed over without an event, so "macro"
  // follows "label" directly.
  h.associated_names = {"label", "broken", "macro"};
  h.script->associated = [](const std::string& name) -> Result<RgbaBuffer> {
    if (name == "broken") {
      return fail(LocalizedText::verbatim("unreadable"));
    }
    return name == "label" ? RgbaBuffer::zeroed(100, 50) : RgbaBuffer::zeroed(1000, 10);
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
  // 100 x 50 grows by 320 / 100 = 3.2, the smaller of 3.2 and 240 / 50 = 4.8, to 320 x 160. The
  // macro shrinks by 0.32, and its height of 3.2 is cut to 3.
  EXPECT_EQ(as<AssociatedThumbnail>(label).image.width, 320u);
  EXPECT_EQ(as<AssociatedThumbnail>(label).image.height, 160u);
  const LoaderMessage macro = h.next();
  EXPECT_EQ(as<AssociatedThumbnail>(macro).name, "macro");
  EXPECT_EQ(as<AssociatedThumbnail>(macro).image.height, 3u);

  // Columns run from 0 to 3. Column 3 starts at 768 and is 1000 - 768 = 232 pixels wide; column 4
  // does not exist and must come back as an error in its own tile event, not as a failed request.
  const RequestStamp view = h.loader().request_view(TilesRequest{{{0, 3, 2}, {0, 4, 0}}});
  const LoaderMessage inner = h.next();
  EXPECT_EQ(inner.stamp, view);
  EXPECT_EQ(as<SlideTile>(inner).key, (wsi::TileKey{0, 3, 2}));
  EXPECT_EQ(as<SlideTile>(inner).tile->width, 232u);
  const LoaderMessage outside = h.next();
  ASSERT_FALSE(as<SlideTile>(outside).tile);
  EXPECT_EQ(english(as<SlideTile>(outside).tile.error()), "Tile is outside the slide bounds");

  // The image that was silently passed over during the open does report its error when asked for
  // by name.
  h.loader().request_view(AssociatedRequest{"broken"});
  EXPECT_EQ(english(as<RequestFailed>(h.next()).error), "unreadable");
  h.finish();
}

TEST(Loader, AViewDuringAnOpenLeavesTheOpensEventsCurrent) {
  LoaderHarness h;
  h.slide_gate = std::make_shared<Gate>();
  h.loader().request_open(h.folder.write("s.svs", "x"));
  h.start();
  // The view has to be posted while the reader is inside the open, neither before it nor after its
  // events.
  h.slide_gate->wait_arrival();
  const RequestStamp view = h.loader().request_view(TilesRequest{{wsi::TileKey{0, 0, 0}}});
  h.slide_gate->open();
  // These events belong to the open, so the newer view does not make the loader drop them; the
  // tile comes last, under the view's stamp.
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
  // Atomic because the callback runs on the loader thread.
  std::atomic<int> associated_reads = 0;
  h.script->associated = [&](const std::string&) -> Result<RgbaBuffer> {
    ++associated_reads;
    return RgbaBuffer::zeroed(4, 4);
  };
  h.loader().request_open(h.folder.write("s.svs", "x"));
  h.start();
  h.slide_gate->wait_arrival();
  // Posted while the first slide is held in its reader, so that slide is already out of date when
  // the reader returns it.
  h.loader().request_open(h.folder.write("p.png", "x"));
  h.slide_gate->open();
  // The first event to arrive belongs to the second open: the outdated slide sent neither its
  // opening nor an overview.
  const LoaderMessage message = h.next();
  EXPECT_EQ(message.stamp, (RequestStamp{2, 0}));
  EXPECT_TRUE(std::holds_alternative<ImageOpened>(message.event));
  h.finish();
  EXPECT_EQ(associated_reads, 0);
}

TEST(Loader, ShellDropsStaleEvents) {
  LoaderMessage overview{{3, 1}, SlideOverview{RgbaBuffer{}}};
  LoaderMessage tile{{3, 1}, SlideTile{{}, RgbaBuffer{}}};
  LoaderMessage failed{{3, 0}, RequestFailed{Error(LocalizedText::verbatim("x"))}};
  // An overview needs only the same open number, so it survives a newer view. A tile needs both
  // numbers to match, since a newer view asks for other tiles.
  EXPECT_TRUE(shell_accepts({3, 2}, overview));
  EXPECT_FALSE(shell_accepts({3, 2}, tile));
  EXPECT_TRUE(shell_accepts({3, 1}, tile));
  EXPECT_FALSE(shell_accepts({4, 0}, overview));
  // The failure carries view 0 and the shell is at view 1, so it is judged like a tile, by both
  // numbers.
  EXPECT_FALSE(shell_accepts({3, 1}, failed)) << "a failed open is dropped once a view was posted";
}

TEST(Loader, CancellationReachesALongScanAndStopWinsOverPendingWork) {
  LoaderHarness h;
  h.scan_gate = std::make_shared<Gate>();
  h.loader().request_open(h.folder.path());
  h.start();
  h.scan_gate->wait_arrival();
  // The newer open must be posted before the gate opens, since the scripted scan asks for
  // cancellation just once, right after it.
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
  // An empty log shows that the stop is looked at before the pending open and view.
  EXPECT_TRUE(h.calls().empty());
}

TEST(Loader, FullChannelBlocksAndADroppedReceiverReleasesIt) {
  LoaderHarness h;
  h.loader().request_open(h.folder.write("s.svs", "x"));
  h.start();
  EXPECT_TRUE(std::holds_alternative<SlideOpened>(h.next().event));
  EXPECT_TRUE(std::holds_alternative<SlideOverview>(h.next().event));
  std::vector<wsi::TileKey> keys;
  // Walks the 4 x 3 grid row by row: i = 5 gives column 1, row 1. All 12 tiles exist, so nothing
  // but the full channel can hold the loader back.
  for (std::uint32_t i = 0; i < 12; ++i) {
    keys.push_back({0, i % 4, i / 4});
  }
  h.loader().request_view(TilesRequest{keys});
  // The loader fills the channel and blocks; dropping the handle releases it and the thread ends.
  while (h.script->read_count < 12 + 9) {
    std::this_thread::yield();
  }
  h.finish();
  // Read only after finish(), when the loader thread can no longer add to it.
  EXPECT_EQ(h.script->reads.size(), 12u + 9u) << "8 tiles sent, the ninth blocked, nothing more read";
}

TEST(Loader, OpenFailuresCarryTheChainsContexts) {
  LoaderHarness h;
  // None of the scripted readers takes this name, so the scan's "not dicom" is the last error. The
  // upper-case slide extension still earns the hint about companion files in front of it.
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
  // A FIFO exists but is neither a regular file nor a folder, so it passes the access check and is
  // turned away by kind.
  const fs::path fifo = h.folder.file("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  h.loader().request_open(fifo);
  EXPECT_EQ(english(as<RequestFailed>(h.next()).error), "Choose an image file or a DICOM study folder");
  h.finish();
}

std::string chinese(const Error& error) {
  // Language 0 gives the Chinese text and 1 the English; the same Error object can be rendered in
  // either.
  LanguageScope scope(0);
  return error.long_form();
}

TEST(Loader, AReaderExceptionIsReportedAndOnlyAnOpenOneDropsTheDocument) {
  LoaderHarness h;
  // `associated_names` stays empty, so the open itself reads no associated image and the exception
  // can only come from the view request below.
  h.script->associated = [](const std::string&) -> Result<RgbaBuffer> { throw std::bad_alloc(); };
  h.loader().request_open(h.folder.write("s.svs", "x"));
  h.start();
  EXPECT_TRUE(std::holds_alternative<SlideOpened>(h.next().event));
  EXPECT_TRUE(std::holds_alternative<SlideOverview>(h.next().event));

  // A view request that throws fails alone; the slide still answers the next one.
  const RequestStamp view = h.loader().request_view(AssociatedRequest{"label"});
  const LoaderMessage failed = h.next();
  EXPECT_EQ(failed.stamp, view);
  EXPECT_EQ(english(as<RequestFailed>(failed).error),
            "The loader failed while serving the view request: std::bad_alloc");
  EXPECT_EQ(chinese(as<RequestFailed>(failed).error), "加载线程处理视图请求时出错: std::bad_alloc");
  h.loader().request_view(TilesRequest{{wsi::TileKey{0, 0, 0}}});
  // Waits with a limit, so a lost slide shows up as a failed assertion rather than a test that
  // never ends.
  const auto tile = h.next_within(std::chrono::seconds(10));
  ASSERT_TRUE(tile) << "the slide was dropped after the failed view request";
  EXPECT_TRUE(as<SlideTile>(*tile).tile);

  // An open that throws leaves no document.
  const fs::path throws = h.folder.write("throws.svs", "x");
  h.loader().request_open(throws);
  const LoaderMessage open_failed = h.next();
  const Error& open_error = as<RequestFailed>(open_failed).error;
  EXPECT_EQ(english(open_error), "The loader failed while opening " + throws.string() + ": reader threw");
  EXPECT_EQ(chinese(open_error), "打开 " + throws.string() + " 时加载线程出错: reader threw");
  // With no document left there is nothing to serve and no error to send, so the test expects 300
  // ms of silence. The earlier slide must not answer either.
  h.loader().request_view(TilesRequest{{wsi::TileKey{0, 0, 0}}});
  EXPECT_FALSE(h.next_within(std::chrono::milliseconds(300)));
  h.finish();
}

TEST(Loader, FrameSearchSkipsSyntaxesWithoutADecoderAndPrefetchesNeighbours) {
  LoaderHarness h;
  // Frame 0 fails and marks its syntax, frames 1 to 4 are passed over without a decode call, and
  // frame 5 is the first to succeed.
  h.scan = stack_scan({"undecodable", "undecodable", "undecodable", "undecodable", "undecodable", "native"});
  h.loader().request_open(h.folder.path());
  h.start();
  EXPECT_TRUE(std::holds_alternative<StudyOpened>(h.next().event));
  const RequestStamp stamp = h.loader().request_view(FrameRequest{true, 0, 0, 0, 0});
  const LoaderMessage found = h.next();
  EXPECT_EQ(found.stamp, stamp);
  EXPECT_EQ(as<StudyFrame>(found).index, (FrameIndex{0, 0, 0, 5}));
  // Frames 1 to 4 share frame 0's syntax and are skipped; the prefetch tries frame 4 (no frame 6 exists).
  h.wait_decodes(3);
  // Waiting for the prefetch first fixes the order of the decodes; a request posted sooner could
  // overtake it.
  h.loader().request_view(FrameRequest{false, 0, 0, 0, 5});
  EXPECT_EQ(as<StudyFrame>(h.next()).index.frame, 5u);
  // The fourth decode is the repeated prefetch of frame 4; frame 5 itself adds none.
  h.wait_decodes(4);
  h.finish();
  // The second request is served from the cache; frame 4 failed and is tried again, since errors are never
  // kept.
  EXPECT_EQ(h.decodes(), (std::vector<std::uint32_t>{0, 5, 4, 4}));
}

TEST(Loader, FrameSearchReportsTheFirstErrorWhenNoFrameDecodes) {
  LoaderHarness h;
  // The second argument marks the stack as a reference stack, which changes "Image" to "Reference
  // image" in the error text.
  h.scan = stack_scan({"undecodable", "undecodable", "undecodable"}, true);
  h.loader().request_open(h.folder.path());
  h.start();
  EXPECT_TRUE(std::holds_alternative<StudyOpened>(h.next().event));
  h.loader().request_view(FrameRequest{true, 0, 0, 0, 0});
  const LoaderMessage message = h.next();
  const StudyFrameFailed& failed = as<StudyFrameFailed>(message);
  // The event names the frame the search started from and carries its error, not that of the last
  // frame passed over.
  EXPECT_EQ(failed.index, (FrameIndex{0, 0, 0, 0}));
  EXPECT_EQ(english(failed.error), "Reference image 1 (f0.dcm): no decoder");
  // Indices outside the scan are ignored: nothing is decoded and nothing is sent.
  h.loader().request_view(FrameRequest{true, 0, 0, 1, 0});
  h.loader().request_view(FrameRequest{true, 0, 0, 0, 3});
  h.loader().request_view(FrameRequest{false, 0, 0, 0, 1});
  EXPECT_EQ(english(as<StudyFrameFailed>(h.next()).error), "Reference image 2 (f1.dcm): no decoder");
  h.finish();
  // Frame 0's failure put the syntax in the request's failed set, so frames 1 and 2 were skipped; the set
  // starts empty again for the next request.
  EXPECT_EQ(h.decodes(), (std::vector<std::uint32_t>{0, 1}));
}

TEST(Loader, FrameWithoutSearchTriesOnlyThatFrameAndPrefetchesTheNext) {
  LoaderHarness h;
  h.scan = stack_scan({"native", "native", "native"});
  h.loader().request_open(h.folder.path());
  h.start();
  EXPECT_TRUE(std::holds_alternative<StudyOpened>(h.next().event));
  h.loader().request_view(FrameRequest{false, 0, 0, 0, 0});
  EXPECT_EQ(as<StudyFrame>(h.next()).index.frame, 0u);
  // Frame 0 has no earlier neighbour, so the prefetch adds only frame 1. Waiting for it keeps
  // finish() from stopping the loader first.
  h.wait_decodes(2);
  h.finish();
  EXPECT_EQ(h.decodes(), (std::vector<std::uint32_t>{0, 1}));
}

TEST(Loader, ThreadCreationFailureAndThumbnailSizes) {
  LoaderSeams seams = program_loader_seams();
  // The error from starting the thread must come back from spawn_loader unchanged, with no context
  // added.
  seams.start_thread = [](std::function<void()>) -> Result<void> {
    return fail(Error::plain("failed to spawn thread"));
  };
  auto loader = spawn_loader(std::make_shared<RepaintHandle>(nullptr), seams);
  ASSERT_FALSE(loader);
  EXPECT_EQ(loader.error().long_form(), "failed to spawn thread");
  // The scale is the smaller of 320 / width and 240 / height, and the result is cut to whole
  // pixels: 10 x 1000 shrinks by 0.24 to 2.4, hence 2. A height of 0.0032 for 100000 x 1 is raised
  // to 1, so that no side becomes zero.
  EXPECT_EQ(thumbnail_size(100, 50), std::make_pair(320u, 160u));
  EXPECT_EQ(thumbnail_size(1000, 10), std::make_pair(320u, 3u));
  EXPECT_EQ(thumbnail_size(10, 1000), std::make_pair(2u, 240u));
  EXPECT_EQ(thumbnail_size(100000, 1), std::make_pair(320u, 1u));
}

}  // namespace
}  // namespace corvane::source
