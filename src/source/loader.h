// The background loader: one detached thread that opens whatever path the shell posts, keeps the open slide
// or DICOM scan, and answers view requests with stamped events on a channel of 8.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "error.h"
#include "source/channel.h"
#include "source/events.h"
#include "source/frame_cache.h"
#include "source/open_input.h"
#include "source/repaint.h"
#include "source/requests.h"

namespace corvane::source {

inline constexpr std::size_t kEventChannelCapacity = 8;

// What the loader thread calls besides the request slot: the program uses `program_loader_seams`; tests
// replace readers and watch the thread end.
struct LoaderSeams {
  OpenReaders readers;
  // The frame decoder behind the frame cache, and the registry test that fills a frame search's failed set.
  FrameCache::Decoder decode_frame;
  std::function<bool(std::string_view)> lacks_pixel_decoder;
  // Starts the thread body; the default starts a detached std::thread and fails when it cannot be created.
  std::function<Result<void>(std::function<void()>)> start_thread;
  // Called by the thread last, after it has released everything it held.
  std::function<void()> on_thread_end;
};
LoaderSeams program_loader_seams();

// The shell's handle. Dropping it stops the loader, which is never joined.
class Loader {
 public:
  Loader(std::shared_ptr<LoaderShared> shared, Receiver<LoaderMessage> events)
      : shared_(std::move(shared)), events_(std::move(events)) {}
  Loader(Loader&&) noexcept = default;
  Loader& operator=(Loader&&) noexcept = default;
  ~Loader() {
    if (shared_) {
      stop_loader(*shared_);
    }
  }

  RequestStamp request_open(std::optional<std::filesystem::path> path) {
    return source::request_open(*shared_, std::move(path));
  }
  RequestStamp request_view(ViewRequest request) {
    return source::request_view(*shared_, std::move(request));
  }
  // The oldest waiting event, without blocking.
  std::optional<LoaderMessage> try_receive() { return events_.try_receive(); }

 private:
  std::shared_ptr<LoaderShared> shared_;
  Receiver<LoaderMessage> events_;
};

// Starts the loader thread. Fails with "failed to spawn thread" when the system refuses a thread.
Result<Loader> spawn_loader(std::shared_ptr<RepaintHandle> repaint,
                            LoaderSeams seams = program_loader_seams());

// The thumbnail size of an associated picture: fitted into 320 x 240, enlarged when smaller.
std::pair<std::uint32_t, std::uint32_t> thumbnail_size(std::uint32_t width, std::uint32_t height);

}  // namespace corvane::source
