// A bounded channel between two threads: a full channel blocks the sender until the receiver takes an
// element, and a dropped receiver releases a blocked sender, whose send then fails.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace corvane::source {

template <typename T>
class ChannelState {
 public:
  explicit ChannelState(std::size_t capacity) : capacity_(capacity) {}

  bool send(T&& value) {
    std::unique_lock lock(mutex_);
    space_.wait(lock, [&] { return receiver_gone_ || queue_.size() < capacity_; });
    if (receiver_gone_) {
      return false;
    }
    queue_.push_back(std::move(value));
    return true;
  }

  std::optional<T> try_receive() {
    std::optional<T> value;
    {
      std::lock_guard lock(mutex_);
      if (queue_.empty()) {
        return value;
      }
      value.emplace(std::move(queue_.front()));
      queue_.pop_front();
    }
    space_.notify_one();
    return value;
  }

  void drop_receiver() {
    std::deque<T> dropped;
    {
      std::lock_guard lock(mutex_);
      receiver_gone_ = true;
      dropped.swap(queue_);
    }
    space_.notify_all();
  }

 private:
  const std::size_t capacity_;
  std::mutex mutex_;
  std::condition_variable space_;
  std::deque<T> queue_;
  bool receiver_gone_ = false;
};

template <typename T>
class Sender {
 public:
  explicit Sender(std::shared_ptr<ChannelState<T>> state) : state_(std::move(state)) {}
  // Blocks while the channel is full; false when the receiver is gone (the value is then dropped).
  bool send(T value) { return state_->send(std::move(value)); }

 private:
  std::shared_ptr<ChannelState<T>> state_;
};

template <typename T>
class Receiver {
 public:
  explicit Receiver(std::shared_ptr<ChannelState<T>> state) : state_(std::move(state)) {}
  Receiver(Receiver&&) noexcept = default;
  Receiver& operator=(Receiver&&) noexcept = default;
  Receiver(const Receiver&) = delete;
  Receiver& operator=(const Receiver&) = delete;
  ~Receiver() {
    if (state_) {
      state_->drop_receiver();
    }
  }
  // The oldest waiting element, without blocking.
  std::optional<T> try_receive() { return state_->try_receive(); }

 private:
  std::shared_ptr<ChannelState<T>> state_;
};

template <typename T>
std::pair<Sender<T>, Receiver<T>> make_channel(std::size_t capacity) {
  auto state = std::make_shared<ChannelState<T>>(capacity);
  return {Sender<T>(state), Receiver<T>(state)};
}

}  // namespace corvane::source
