// The application's side of the background loader: posting open and view requests and taking the stamped
// events without waiting, behind an interface so that tests can record requests and inject events.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>

#include "source/events.h"
#include "source/loader.h"
#include "source/requests.h"

namespace corvane::app {

class LoaderLink {
 public:
  virtual ~LoaderLink() = default;
  // Opens the path, or without one closes the document; the stamp of the new open generation.
  virtual source::RequestStamp request_open(std::optional<std::filesystem::path> path) = 0;
  virtual source::RequestStamp request_view(source::ViewRequest request) = 0;
  // The oldest waiting event; none when the channel is empty.
  virtual std::optional<source::LoaderMessage> try_receive() = 0;
};

// The link over the running loader; dropping it stops the loader.
std::unique_ptr<LoaderLink> loader_link(source::Loader loader);

}  // namespace corvane::app
