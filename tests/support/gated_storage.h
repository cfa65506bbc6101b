// A storage thread on a harness's context that makes its context current only once the test opens its
// gate, so that requests submitted before are certainly not made yet.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "platform/gui/headless_context.h"
#include "platform/gui/storage_thread.h"

namespace corvane::testing {

class GatedStorage {
 public:
  // `current`: whether the thread then gets its context; false stands for a context that cannot be made
  // current there. `thread` is null when the context cannot be shared.
  explicit GatedStorage(const platform::gui::HeadlessContext& context, bool current = true) {
    auto shared = context.share();
    EXPECT_TRUE(shared) << shared.error().long_form();
    if (!shared) {
      return;
    }
    thread =
        platform::gui::StorageThread::start({[gate = gate_, current, make_current = shared->make_current] {
                                               gate->wait();
                                               return current && make_current();
                                             },
                                             [releases = releases_, release = shared->release] {
                                               release();
                                               ++*releases;
                                             }});
  }
  ~GatedStorage() {
    open();
    if (thread != nullptr) {
      thread->stop();
    }
  }
  GatedStorage(const GatedStorage&) = delete;
  GatedStorage& operator=(const GatedStorage&) = delete;

  void open() { gate_->open(); }
  // How often the thread has given its context up.
  int releases() const { return *releases_; }

  std::shared_ptr<platform::gui::StorageThread> thread;

 private:
  struct Gate {
    std::mutex mutex;
    std::condition_variable opened;
    bool is_open = false;
    void wait() {
      std::unique_lock lock(mutex);
      opened.wait(lock, [this] { return is_open; });
    }
    void open() {
      {
        const std::lock_guard lock(mutex);
        is_open = true;
      }
      opened.notify_all();
    }
  };
  std::shared_ptr<Gate> gate_ = std::make_shared<Gate>();
  std::shared_ptr<std::atomic<int>> releases_ = std::make_shared<std::atomic<int>>(0);
};

}  // namespace corvane::testing
