// The one-shot channel of a workstation job: the job sends exactly one value, the user-interface thread
// polls without waiting, and a job that ends without sending leaves the channel closed.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <variant>

namespace corvane::workstation {

template <typename T>
struct OneShotState {
  std::mutex mutex;
  std::optional<T> value;
  bool sender_gone = false;
  bool receiver_gone = false;
};

// Move-only: dropping the last sender closes the channel.
template <typename T>
class OneShotSender {
 public:
  explicit OneShotSender(std::shared_ptr<OneShotState<T>> state) : state_(std::move(state)) {}
  OneShotSender(OneShotSender&&) noexcept = default;
  OneShotSender& operator=(OneShotSender&&) = delete;
  OneShotSender(const OneShotSender&) = delete;
  OneShotSender& operator=(const OneShotSender&) = delete;
  ~OneShotSender() {
    if (state_) {
      std::lock_guard lock(state_->mutex);
      state_->sender_gone = true;
    }
  }

  // False when the receiver is gone; the value is then dropped here.
  bool send(T value) {
    std::unique_lock lock(state_->mutex);
    if (state_->receiver_gone) {
      lock.unlock();
      return false;
    }
    state_->value.emplace(std::move(value));
    return true;
  }

 private:
  std::shared_ptr<OneShotState<T>> state_;
};

// What a poll finds: nothing yet, the value, or a channel closed without one.
struct ChannelClosed {};
template <typename T>
using OneShotPoll = std::variant<std::monostate, T, ChannelClosed>;

template <typename T>
class OneShotReceiver {
 public:
  explicit OneShotReceiver(std::shared_ptr<OneShotState<T>> state) : state_(std::move(state)) {}
  OneShotReceiver(OneShotReceiver&&) noexcept = default;
  OneShotReceiver& operator=(OneShotReceiver&& other) noexcept {
    release();
    state_ = std::move(other.state_);
    return *this;
  }
  OneShotReceiver(const OneShotReceiver&) = delete;
  OneShotReceiver& operator=(const OneShotReceiver&) = delete;
  ~OneShotReceiver() { release(); }

  OneShotPoll<T> try_receive() {
    std::optional<T> value;
    {
      std::lock_guard lock(state_->mutex);
      if (!state_->value) {
        if (state_->sender_gone) {
          return ChannelClosed{};
        }
        return std::monostate{};
      }
      value.swap(state_->value);
    }
    return OneShotPoll<T>(std::in_place_index<1>, std::move(*value));
  }

 private:
  void release() {
    if (!state_) {
      return;
    }
    std::optional<T> dropped;
    std::lock_guard lock(state_->mutex);
    state_->receiver_gone = true;
    dropped.swap(state_->value);
  }
  std::shared_ptr<OneShotState<T>> state_;
};

template <typename T>
std::pair<OneShotSender<T>, OneShotReceiver<T>> make_one_shot() {
  auto state = std::make_shared<OneShotState<T>>();
  return {OneShotSender<T>(state), OneShotReceiver<T>(state)};
}

// The user-interface side of a running job: its channel and its cancel flag, which releasing the handle
// sets, so dropping or replacing a job cancels it.
template <typename T>
class JobHandle {
 public:
  JobHandle(OneShotReceiver<T> receiver, std::shared_ptr<std::atomic<bool>> cancel)
      : receiver_(std::move(receiver)), cancel_(std::move(cancel)) {}
  JobHandle(JobHandle&&) noexcept = default;
  JobHandle& operator=(JobHandle&& other) noexcept {
    cancel();
    receiver_ = std::move(other.receiver_);
    cancel_ = std::move(other.cancel_);
    return *this;
  }
  ~JobHandle() { cancel(); }

  OneShotPoll<T> try_receive() { return receiver_.try_receive(); }
  const std::shared_ptr<std::atomic<bool>>& cancel_flag() const { return cancel_; }

 private:
  void cancel() {
    if (cancel_) {
      cancel_->store(true, std::memory_order_relaxed);
    }
  }
  OneShotReceiver<T> receiver_;
  std::shared_ptr<std::atomic<bool>> cancel_;
};

}  // namespace corvane::workstation
