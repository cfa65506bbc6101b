// The storage thread: a queue of requests under one lock, each made in the thread's context and fenced,
// and handed over to the polling thread once the fence has signalled.
#include "platform/gui/storage_thread.h"

#include <GL/glcorearb.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <system_error>
#include <utility>

#include "platform/gui/texture_storage.h"

namespace corvane::platform::gui {

namespace {

enum class Stage {
  Queued,     // waiting for the thread
  Making,     // the thread is making the storage
  Made,       // made and fenced, not yet handed over
  Failed,     // the thread could not make it
  Unstarted,  // the thread ended before it began; the polling thread makes it
  Abandoned,  // the pending texture went first; whoever holds the storage deletes it
  Handed,     // handed over to the polling thread
};

Error storage_error() {
  return Error(LocalizedText::localized("后台线程未能创建纹理存储",
                                        "The storage thread could not make the texture's storage"));
}

void delete_storage(GLuint name, GLsync fence) {
  if (fence != nullptr) {
    glDeleteSync(fence);
  }
  if (name != 0) {
    glDeleteTextures(1, &name);
  }
}

}  // namespace

struct StorageThread::Request {
  TextureDescriptor descriptor;
  Stage stage = Stage::Queued;
  GLuint name = 0;
  GLsync fence = nullptr;
  std::optional<Error> error;
};

struct StorageThread::Queue {
  std::mutex mutex;
  std::condition_variable wake;
  std::deque<std::shared_ptr<Request>> waiting;
  bool stopping = false;
  bool ended = false;
};

class StorageThread::Pending final : public PendingTexture {
 public:
  Pending(std::shared_ptr<Queue> queue, std::shared_ptr<Request> request)
      : queue_(std::move(queue)), request_(std::move(request)) {}

  ~Pending() override {
    const std::lock_guard lock(queue_->mutex);
    Request& request = *request_;
    if (request.stage == Stage::Made) {
      delete_storage(request.name, request.fence);
    } else if (request.stage == Stage::Queued || request.stage == Stage::Making) {
      request.stage = Stage::Abandoned;
    }
  }

  std::optional<Result<std::shared_ptr<Texture>>> poll() override {
    std::unique_lock lock(queue_->mutex);
    Request& request = *request_;
    switch (request.stage) {
      case Stage::Queued:
      case Stage::Making:
        return std::nullopt;
      case Stage::Made:
        return take_made(request);
      case Stage::Unstarted: {
        request.stage = Stage::Handed;
        lock.unlock();
        auto name = make_texture_storage(request.descriptor);
        if (!name) {
          return fail(std::move(name.error()));
        }
        return adopt(*name, request.descriptor);
      }
      case Stage::Failed:
      case Stage::Abandoned:
      case Stage::Handed:
        break;
    }
    request.stage = Stage::Handed;
    if (request.error) {
      return fail(std::move(*request.error));
    }
    return fail(storage_error().context(texture_failure(request.descriptor)));
  }

 private:
  static std::optional<Result<std::shared_ptr<Texture>>> take_made(Request& request) {
    const GLenum waited = glClientWaitSync(request.fence, 0, 0);
    if (waited == GL_TIMEOUT_EXPIRED) {
      return std::nullopt;
    }
    glDeleteSync(request.fence);
    request.fence = nullptr;
    request.stage = Stage::Handed;
    if (waited == GL_WAIT_FAILED) {
      delete_storage(request.name, nullptr);
      return fail(storage_error().context(texture_failure(request.descriptor)));
    }
    return adopt(request.name, request.descriptor);
  }

  std::shared_ptr<Queue> queue_;
  std::shared_ptr<Request> request_;
};

StorageThread::StorageThread() : queue_(std::make_shared<Queue>()) {}

std::shared_ptr<StorageThread> StorageThread::start(SharedContext context) {
  auto held = std::make_shared<SharedContext>(std::move(context));
  std::shared_ptr<StorageThread> storage(new StorageThread());
  try {
    storage->thread_ = std::thread([queue = storage->queue_, held] { run(*queue, *held); });
  } catch (const std::system_error&) {
    held->release();
    return nullptr;
  }
  return storage;
}

StorageThread::~StorageThread() {
  stop();
}

void StorageThread::stop() {
  {
    const std::lock_guard lock(queue_->mutex);
    queue_->stopping = true;
  }
  queue_->wake.notify_all();
  if (thread_.joinable()) {
    thread_.join();
  }
}

std::unique_ptr<PendingTexture> StorageThread::submit(const TextureDescriptor& descriptor) {
  auto request = std::make_shared<Request>();
  request->descriptor = descriptor;
  {
    const std::lock_guard lock(queue_->mutex);
    if (queue_->stopping || queue_->ended) {
      return nullptr;
    }
    queue_->waiting.push_back(request);
  }
  queue_->wake.notify_one();
  return std::make_unique<Pending>(queue_, std::move(request));
}

std::shared_ptr<Texture> StorageThread::adopt(std::uint32_t name, const TextureDescriptor& descriptor) {
  return std::shared_ptr<Texture>(new Texture(name, descriptor));
}

void StorageThread::run(Queue& queue, SharedContext& context) {
  try {
    if (context.make_current()) {
      while (true) {
        std::shared_ptr<Request> request;
        {
          std::unique_lock lock(queue.mutex);
          queue.wake.wait(lock, [&queue] { return queue.stopping || !queue.waiting.empty(); });
          if (queue.stopping) {
            break;
          }
          request = std::move(queue.waiting.front());
          queue.waiting.pop_front();
          if (request->stage == Stage::Abandoned) {
            continue;
          }
          request->stage = Stage::Making;
        }
        // Made without the lock: the polling thread keeps polling meanwhile.
        GLuint name = 0;
        GLsync fence = nullptr;
        std::optional<Error> error;
        try {
          if (auto made = make_texture_storage(request->descriptor)) {
            name = *made;
            fence = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
            glFlush();
          } else {
            error = std::move(made.error());
          }
        } catch (...) {
        }
        const std::lock_guard lock(queue.mutex);
        if (request->stage == Stage::Abandoned || fence == nullptr) {
          delete_storage(name, fence);
          request->stage = request->stage == Stage::Abandoned ? Stage::Abandoned : Stage::Failed;
          request->error = std::move(error);
        } else {
          request->stage = Stage::Made;
          request->name = name;
          request->fence = fence;
        }
      }
    }
  } catch (...) {
  }
  try {
    const std::lock_guard lock(queue.mutex);
    queue.ended = true;
    for (const auto& request : queue.waiting) {
      if (request->stage == Stage::Queued) {
        request->stage = Stage::Unstarted;
      }
    }
    queue.waiting.clear();
  } catch (...) {
  }
  try {
    context.release();
  } catch (...) {
  }
}

}  // namespace corvane::platform::gui
