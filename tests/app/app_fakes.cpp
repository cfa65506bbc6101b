// The recording loader's requests and its queue of injected events.
#include "app_fakes.h"

namespace corvane::app::testing {

source::RequestStamp FakeLoader::request_open(std::optional<fs::path> path) {
  log_->opens.push_back(std::move(path));
  // A new open restarts the view count at zero, so {3, 2} becomes {4, 0} and stamps handed out
  // earlier stop matching the newest one.
  log_->stamp = {log_->stamp.open_generation + 1, 0};
  return log_->stamp;
}

source::RequestStamp FakeLoader::request_view(source::ViewRequest request) {
  log_->views.push_back(std::move(request));
  ++log_->stamp.view_generation;
  return log_->stamp;
}

std::optional<source::LoaderMessage> FakeLoader::try_receive() {
  if (log_->waiting.empty()) {
    return std::nullopt;
  }
  // The message is moved out first because pop_front destroys the front element.
  auto message = std::move(log_->waiting.front());
  log_->waiting.pop_front();
  return message;
}

}  // namespace corvane::app::testing
