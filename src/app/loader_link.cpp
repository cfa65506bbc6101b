// The loader link of the program: a thin forwarder to the loader's handle.
#include "app/loader_link.h"

#include <utility>

namespace corvane::app {

namespace {

class RunningLoader final : public LoaderLink {
 public:
  explicit RunningLoader(source::Loader loader) : loader_(std::move(loader)) {}
  source::RequestStamp request_open(std::optional<std::filesystem::path> path) override {
    return loader_.request_open(std::move(path));
  }
  source::RequestStamp request_view(source::ViewRequest request) override {
    return loader_.request_view(std::move(request));
  }
  std::optional<source::LoaderMessage> try_receive() override { return loader_.try_receive(); }

 private:
  source::Loader loader_;
};

}  // namespace

std::unique_ptr<LoaderLink> loader_link(source::Loader loader) {
  return std::make_unique<RunningLoader>(std::move(loader));
}

}  // namespace corvane::app
