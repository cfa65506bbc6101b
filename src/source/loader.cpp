// The loader thread's worker loop: wait for a request, take path and view request together, open the path
// through the one open chain, then serve the view request against the current document.
#include "source/loader.h"

#include <exception>
#include <set>
#include <thread>

#include "codecs/resample.h"
#include "numeric.h"
#include "paths.h"
#include "wsi/overview.h"

namespace corvane::source {

namespace {

// Runs one background worker that turns posted requests into stamped events. Each pass takes the
// pending path, the view request and both generations out of the shared slot under its mutex, then
// works without the lock, so newer posts can arrive at any time and are noticed by comparing
// stamps. The open document and the frame cache belong to the worker and are cleared when the open
// generation changes. Events leave through one send step that tests either the open generation or
// both. The spawning function ties the worker's lifetime to the thread body and gives the caller
// the receiving end.
enum class Test { Open, View };

class Worker {
 public:
  Worker(std::shared_ptr<LoaderShared> shared, Sender<LoaderMessage> sender,
         std::shared_ptr<RepaintHandle> repaint, const LoaderSeams& seams)
      : shared_(std::move(shared)),
        sender_(std::move(sender)),
        repaint_(std::move(repaint)),
        seams_(seams),
        frames_(seams.decode_frame) {}

  void run() {
    while (true) {
      std::optional<std::filesystem::path> path;
      std::optional<ViewRequest> view;
      LoaderJob job{shared_.get(), {}};
      {
        std::unique_lock lock(shared_->mutex);
        // The condition is tested before sleeping, so a post made while the worker was busy is not
        // missed. Comparing generations also catches a close, which leaves no pending path.
        shared_->wake.wait(lock, [&] {
          return shared_->stop || shared_->open_generation != served_generation_ || shared_->pending_view;
        });
        if (shared_->stop) {
          return;
        }
        path = std::exchange(shared_->pending_path, std::nullopt);
        view = std::exchange(shared_->pending_view, std::nullopt);
        // Read under the same lock as the requests, so the stamp matches exactly what was taken.
        // An open and a view posted before the worker wakes are served in one pass.
        job.stamp = {shared_->open_generation, shared_->view_generation};
      }
      // Must run before serve, so that a close or a failed open cannot leave the previous document
      // answering view requests. A pass with only a view request keeps the document and the cached
      // frames.
      if (job.stamp.open_generation != served_generation_) {
        document_ = std::monostate{};
        frames_.empty(std::nullopt);
        served_generation_ = job.stamp.open_generation;
      }
      serve(job, path, view);
    }
  }

 private:
  using Document = std::variant<std::monostate, wsi::Slide, std::shared_ptr<const dicom::DicomScan>>;

  // A reader that throws ends its phase with RequestFailed. A failed open leaves no document; a failed view
  // request leaves the document, so the next request is served.
  void serve(const LoaderJob& job, const std::optional<std::filesystem::path>& path,
             std::optional<ViewRequest>& view) {
    if (path) {
      if (auto failure = guarded([&] { open_phase(job, *path); })) {
        // open_phase may already have stored a scan when a later step throws, so the document is
        // cleared again here.
        document_ = std::monostate{};
        send(job,
             RequestFailed{std::move(*failure).context(localized_format(
                 "打开 {} 时加载线程出错", "The loader failed while opening {}", path_display(*path)))},
             Test::Open);
      }
    }
    if (view) {
      if (auto failure = guarded([&] { view_phase(job, *view); })) {
        send(job,
             RequestFailed{std::move(*failure).context(LocalizedText::localized(
                 "加载线程处理视图请求时出错", "The loader failed while serving the view request"))},
             Test::View);
      }
    }
  }

  // Runs one phase; an exception that leaves it becomes an error holding its text.
  template <typename Phase>
  static std::optional<Error> guarded(Phase&& phase) {
    try {
      phase();
      return std::nullopt;
    } catch (const std::exception& error) {
      return Error::plain(error.what());
    } catch (...) {
      // An exception that leaves a std::thread's function calls std::terminate, so types outside
      // std::exception are turned into an error too.
      return Error(LocalizedText::localized("未知异常", "unknown exception"));
    }
  }

  // Test, repaint, send, repaint; a stale event or a gone shell drops the event.
  void send(const LoaderJob& job, LoaderEvent&& event, Test test) {
    // Test::Open lets an event through despite a newer view request. A request posted just after
    // this test can still make the event stale, which the receiver sees from the stamp.
    const bool stale = test == Test::Open ? is_open_cancelled(job) : is_view_stale(job);
    if (stale) {
      return;
    }
    repaint_->request();
    if (sender_.send(LoaderMessage{job.stamp, std::move(event)})) {
      repaint_->request();
    }
  }

  void open_phase(const LoaderJob& job, const std::filesystem::path& path) {
    const CancelCheck cancel = [&job] { return is_open_cancelled(job); };
    auto opened = open_input(path, seams_.readers, cancel);
    if (!opened) {
      send(job, RequestFailed{std::move(opened.error())}, Test::Open);
      return;
    }
    if (auto* picture = std::get_if<raster::RasterImage>(&*opened)) {
      // document_ stays empty for a picture, so a view request made while it is open gets no
      // event.
      send(job, ImageOpened{std::move(*picture)}, Test::Open);
    } else if (auto* scan = std::get_if<std::shared_ptr<const dicom::DicomScan>>(&*opened)) {
      // Copies the shared pointer before the event takes the original, so worker and receiver
      // share one scan.
      document_ = *scan;
      send(job, StudyOpened{std::move(*scan)}, Test::Open);
    } else {
      wsi::Slide slide = std::move(std::get<wsi::Slide>(*opened));
      // Reads the slide by reference, so it must come before the move into document_. A view
      // request posted meanwhile waits for a later pass.
      slide_sequence(job, slide, cancel);
      document_ = std::move(slide);
    }
  }

  void slide_sequence(const LoaderJob& job, const wsi::Slide& slide, const CancelCheck& cancel) {
    send(job, SlideOpened{slide_info(slide)}, Test::Open);
    // The Result is sent either way, so an overview that returns an error reports it inside its
    // own event and the slide stays open.
    send(job, SlideOverview{wsi::render_slide_overview(slide, cancel)}, Test::Open);
    for (const std::string& name : slide.associated_images) {
      if (is_open_cancelled(job)) {
        return;
      }
      auto picture = slide.backend->associated_image(name);
      // thumbnail_size divides by both sides, so a zero side must not reach it. A picture that
      // cannot be read is skipped without an event.
      if (!picture || picture->width == 0 || picture->height == 0) {
        continue;
      }
      const auto [width, height] = thumbnail_size(picture->width, picture->height);
      send(job, AssociatedThumbnail{name, codecs::resize_area_average(*picture, width, height)}, Test::Open);
    }
  }

  // Pairs the request with the open document: frames need a scan, tiles and associated pictures
  // need a slide. Other pairings, and MainRequest, end without an event.
  void view_phase(const LoaderJob& job, ViewRequest& view) {
    if (is_view_stale(job)) {
      return;
    }
    if (auto* scan = std::get_if<std::shared_ptr<const dicom::DicomScan>>(&document_)) {
      if (auto* frame = std::get_if<FrameRequest>(&view)) {
        frame_search(job, **scan, *frame);
      }
      return;
    }
    auto* slide = std::get_if<wsi::Slide>(&document_);
    if (slide == nullptr) {
      return;
    }
    if (auto* tiles = std::get_if<TilesRequest>(&view)) {
      for (const wsi::TileKey& key : tiles->tiles) {
        // Saves reading the remaining tiles of a replaced request; send tests once more after each
        // read.
        if (is_view_stale(job)) {
          return;
        }
        send(job, SlideTile{key, wsi::slide_tile(*slide, key)}, Test::View);
      }
    } else if (auto* associated = std::get_if<AssociatedRequest>(&view)) {
      auto picture = slide->backend->associated_image(associated->name);
      if (picture) {
        send(job, AssociatedImage{associated->name, std::move(*picture)}, Test::View);
      } else {
        send(job, RequestFailed{std::move(picture.error())}, Test::View);
      }
    }
  }

  // The stack a frame request names; none when an index lies outside the scan.
  static const dicom::DicomStack* find_stack(const dicom::DicomScan& scan, const FrameRequest& request) {
    const dicom::DicomStack* stack = dicom::find_stack(scan, request.study, request.series, request.stack);
    // frame_search relies on this bound when it indexes the frames and adds 1 to the requested
    // one.
    return stack != nullptr && request.frame < stack->frames.size() ? stack : nullptr;
  }

  // The first frame at or after the requested one that decodes (only the requested one without
  // search_forward), then its two neighbours into the cache.
  void frame_search(const LoaderJob& job, const dicom::DicomScan& scan, const FrameRequest& request) {
    const dicom::DicomStack* stack = find_stack(scan, request);
    if (stack == nullptr) {
      return;
    }
    const StackIndex key{request.study, request.series, request.stack};
    // Cache entries are keyed by frame number alone, so without emptying, frame 3 of the previous
    // stack would be returned as frame 3 of this one.
    if (frames_.key() != key) {
      frames_.empty(key);
    }
    const std::uint64_t count = stack->frames.size();
    // For frame 4 of 10, a forward search tries 4 to 9; otherwise end is 5 and only frame 4 is
    // tried.
    const std::uint64_t end = request.search_forward ? count : request.frame + 1;
    std::set<std::string> failed_syntaxes;
    std::optional<std::pair<Error, std::uint64_t>> first_error;
    for (std::uint64_t i = request.frame; i < end; ++i) {
      if (is_view_stale(job)) {
        break;
      }
      const dicom::FrameRecord& record = stack->frames[i];
      const std::string syntax = record.transfer_syntax ? *record.transfer_syntax : std::string();
      if (failed_syntaxes.count(syntax)) {
        continue;
      }
      auto frame = frames_.decode_frame_cached(i, record);
      if (frame) {
        // The cache holds its own copy, so this one can be moved out. Sending before prefetch
        // keeps the requested frame from waiting for its neighbours.
        send(job, StudyFrame{std::move(*frame), FrameIndex{request.study, request.series, request.stack, i}},
             Test::View);
        prefetch(job, *stack, i);
        return;
      }
      // Only a syntax without a decoder rules out later frames. If 300 frames searched from the
      // first all share one, a single decode is tried and 299 are skipped.
      if (seams_.lacks_pixel_decoder && seams_.lacks_pixel_decoder(syntax)) {
        failed_syntaxes.insert(syntax);
      }
      // Keeps the first failure, which is sent only if no later frame decodes. The number in the
      // text counts from one, so index 0 reads as Image 1.
      if (!first_error) {
        const std::string name = record.path ? path_file_name(*record.path) : std::string();
        first_error.emplace(
            std::move(frame.error())
                .context(stack->reference
                             ? localized_format("参考图 {}（{}）", "Reference image {} ({})", i + 1, name)
                             : localized_format("图像 {}（{}）", "Image {} ({})", i + 1, name)),
            i);
      }
    }
    if (first_error) {
      send(job,
           StudyFrameFailed{std::move(first_error->first),
                            FrameIndex{request.study, request.series, request.stack, first_error->second}},
           Test::View);
    }
  }

  // Tries the next frame, then the previous: shown 5 gives 6 and 4, shown 0 gives only 1. Results
  // are ignored; a neighbour that failed is not cached, so a later request decodes it again and
  // reports the error.
  void prefetch(const LoaderJob& job, const dicom::DicomStack& stack, std::uint64_t shown) {
    std::vector<std::uint64_t> candidates{shown + 1};
    if (shown > 0) {
      candidates.push_back(shown - 1);
    }
    for (std::uint64_t i : candidates) {
      if (is_view_stale(job)) {
        return;
      }
      if (i < stack.frames.size()) {
        frames_.decode_frame_cached(i, stack.frames[i]);
      }
    }
  }

  std::shared_ptr<LoaderShared> shared_;
  Sender<LoaderMessage> sender_;
  std::shared_ptr<RepaintHandle> repaint_;
  // Refers to the seams held by the thread body, which must outlive the worker.
  const LoaderSeams& seams_;
  std::uint64_t served_generation_ = 0;
  Document document_;
  FrameCache frames_;
};

}  // namespace

std::pair<std::uint32_t, std::uint32_t> thumbnail_size(std::uint32_t width, std::uint32_t height) {
  // The smaller ratio makes both sides fit. 1000 x 500 gives 0.32 and so 320 x 160; 10000 x 10
  // gives 0.032, where the height rounds to 0 and is raised to 1.
  const double r = std::min(320.0 / width, 240.0 / height);
  const auto side = [r](std::uint32_t n) {
    return std::max<std::uint32_t>(saturating_round<std::uint32_t>(n * r), 1);
  };
  return {side(width), side(height)};
}

LoaderSeams program_loader_seams() {
  LoaderSeams seams;
  seams.readers = program_readers();
  seams.decode_frame = dicom::decode_dicom_frame;
  seams.lacks_pixel_decoder = dicom::lacks_pixel_decoder;
  seams.start_thread = [](std::function<void()> body) -> Result<void> {
    try {
      std::thread(std::move(body)).detach();
    } catch (const std::system_error&) {
      return fail(Error::plain("failed to spawn thread"));
    }
    return {};
  };
  return seams;
}

Result<Loader> spawn_loader(std::shared_ptr<RepaintHandle> repaint, LoaderSeams seams) {
  auto shared = std::make_shared<LoaderShared>();
  auto [sender, receiver] = make_channel<LoaderMessage>(kEventChannelCapacity);
  // Copied out first, because the body built next takes the rest of the seams with it.
  auto start = seams.start_thread;
  auto body = [shared, sender = std::move(sender), repaint = std::move(repaint),
               seams = std::move(seams)]() mutable {
    auto on_end = std::move(seams.on_thread_end);
    {
      // The inner scope destroys the worker, and with it the sender and the shared slot reference,
      // before the seams it refers to are reset. on_end was moved out earlier so that it survives
      // that reset and can run last.
      Worker worker(std::move(shared), std::move(sender), std::move(repaint), seams);
      worker.run();
    }
    seams = LoaderSeams{};
    if (on_end) {
      on_end();
    }
  };
  auto started = start(std::move(body));
  if (!started) {
    return fail(std::move(started.error()));
  }
  return Loader(std::move(shared), std::move(receiver));
}

}  // namespace corvane::source
