// Posting requests and testing staleness. The mutex is held only for a few field reads and writes, never
// across file work or a send.
#include "source/requests.h"

namespace corvane::source {

// Lets one thread replace the work of another without a queue. Posting overwrites the single
// pending slot and raises a generation under the mutex, then wakes the waiting thread; the
// returned stamp lets later results be matched to the post.
RequestStamp request_open(LoaderShared& shared, std::optional<std::filesystem::path> path) {
  RequestStamp stamp;
  {
    std::lock_guard lock(shared.mutex);
    shared.open_generation += 1;
    // Stamps stay distinct after this reset because the open generation has just risen: {3, 5} is
    // followed by {4, 0}.
    shared.view_generation = 0;
    shared.pending_path = std::move(path);
    shared.pending_view.reset();
    stamp = {shared.open_generation, 0};
  }
  // Notifying after the lock is released lets the woken thread take the mutex at once.
  shared.wake.notify_one();
  return stamp;
}

RequestStamp request_view(LoaderShared& shared, ViewRequest request) {
  RequestStamp stamp;
  {
    std::lock_guard lock(shared.mutex);
    shared.view_generation += 1;
    shared.pending_view = std::move(request);
    stamp = {shared.open_generation, shared.view_generation};
  }
  shared.wake.notify_one();
  return stamp;
}

void stop_loader(LoaderShared& shared) {
  {
    std::lock_guard lock(shared.mutex);
    shared.stop = true;
  }
  shared.wake.notify_one();
}

bool is_open_cancelled(const LoaderJob& job) {
  std::lock_guard lock(job.shared->mutex);
  return job.shared->stop || job.shared->open_generation != job.stamp.open_generation;
}

bool is_view_stale(const LoaderJob& job) {
  std::lock_guard lock(job.shared->mutex);
  return job.shared->stop || job.shared->open_generation != job.stamp.open_generation ||
         job.shared->view_generation != job.stamp.view_generation;
}

}  // namespace corvane::source
