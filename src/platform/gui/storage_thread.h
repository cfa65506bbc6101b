// A thread with an OpenGL context of its own, sharing objects with the interface thread's, that makes the
// storage of textures there: a driver that clears large storage as it makes it then holds up no frame.
#pragma once

#include <functional>
#include <memory>
#include <thread>

#include "platform/gui/gpu.h"

namespace corvane::platform::gui {

// A context that shares objects with the interface thread's. Both are called on the storage thread:
// `make_current` first, `release` last whatever `make_current` answered (it gives the context up and may
// destroy it).
struct SharedContext {
  std::function<bool()> make_current;
  std::function<void()> release;
};

// Makes texture storage in the order it was asked for. A texture is handed over once the interface
// thread's context sees its storage (a fence). The thread lets nothing escape it; a request it never
// begins (it was stopped, or its context could not be made current) is made at the pending texture's
// next poll on the polling thread.
class StorageThread {
 public:
  // Null when no thread can be started; `release` has then been called on this thread.
  static std::shared_ptr<StorageThread> start(SharedContext context);
  ~StorageThread();
  StorageThread(const StorageThread&) = delete;
  StorageThread& operator=(const StorageThread&) = delete;

  // Ends the thread after the storage it is making, if any, and waits for it; the context is given up.
  // Interface thread only, before the shared context's window or display goes.
  void stop();
  // The texture of a checked descriptor, its storage to be made on the thread; null once it is stopping.
  std::unique_ptr<PendingTexture> submit(const TextureDescriptor& descriptor);

 private:
  struct Request;
  struct Queue;
  class Pending;
  StorageThread();
  static void run(Queue& queue, SharedContext& context);
  static std::shared_ptr<Texture> adopt(std::uint32_t name, const TextureDescriptor& descriptor);
  std::shared_ptr<Queue> queue_;
  std::thread thread_;
};

}  // namespace corvane::platform::gui
