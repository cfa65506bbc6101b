// Repaint requests for the shell's frame loop, from any thread, at once or after a delay: the earliest
// deadline wins, and a request that moves it earlier wakes the loop from its wait for events.
#pragma once

#include <algorithm>
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>

namespace corvane::platform::gui {

class RepaintScheduler {
 public:
  using Clock = std::chrono::steady_clock;

  // `wake` interrupts the loop's wait; it is called under the scheduler's lock, never after `disable`.
  explicit RepaintScheduler(std::function<void()> wake) : wake_(std::move(wake)) {}

  void request() { request_after(Clock::duration::zero()); }
  void request_after(Clock::duration delay);

  // The earliest pending deadline.
  std::optional<Clock::time_point> deadline() const;
  // True, and the deadline cleared, when it has come by `now`.
  bool take_due(Clock::time_point now);

  // Requests are still recorded afterwards, but nothing wakes the loop any more.
  void disable();

 private:
  mutable std::mutex mutex_;
  std::function<void()> wake_;
  std::optional<Clock::time_point> deadline_;
};

}  // namespace corvane::platform::gui
