// The shell's repaint request as the loader and other background threads hold it: callable from any
// thread, and switched off for good before the window goes.
#pragma once

#include <functional>
#include <mutex>

namespace corvane::source {

// The shell's repaint request, callable from any thread. `disable` makes it a no-op for good, under the same
// lock, so a loader that outlives the window never calls into it.
class RepaintHandle {
 public:
  explicit RepaintHandle(std::function<void()> repaint) : repaint_(std::move(repaint)) {}
  void request() {
    std::lock_guard lock(mutex_);
    if (repaint_) {
      repaint_();
    }
  }
  void disable() {
    std::lock_guard lock(mutex_);
    repaint_ = nullptr;
  }

 private:
  std::mutex mutex_;
  std::function<void()> repaint_;
};

}  // namespace corvane::source
