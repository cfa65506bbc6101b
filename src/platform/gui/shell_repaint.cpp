// The repaint deadline shared by the frame loop and every thread that asks for a frame.
#include "platform/gui/shell_repaint.h"

namespace corvane::platform::gui {

void RepaintScheduler::request_after(Clock::duration delay) {
  const Clock::time_point at = Clock::now() + std::max(delay, Clock::duration::zero());
  std::lock_guard lock(mutex_);
  if (deadline_ && *deadline_ <= at) {
    return;
  }
  deadline_ = at;
  if (wake_) {
    wake_();
  }
}

std::optional<RepaintScheduler::Clock::time_point> RepaintScheduler::deadline() const {
  std::lock_guard lock(mutex_);
  return deadline_;
}

bool RepaintScheduler::take_due(Clock::time_point now) {
  std::lock_guard lock(mutex_);
  if (!deadline_ || *deadline_ > now) {
    return false;
  }
  deadline_.reset();
  return true;
}

void RepaintScheduler::disable() {
  std::lock_guard lock(mutex_);
  wake_ = nullptr;
}

}  // namespace corvane::platform::gui
