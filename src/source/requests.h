// The request slot shared by the shell and the loader thread: open and view generations, the pending open
// path and view request, the stop flag, and the staleness tests both sides make against a request's stamp.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "wsi/model.h"

namespace corvane::source {

struct RequestStamp {
  std::uint64_t open_generation = 0;
  std::uint64_t view_generation = 0;
  bool operator==(const RequestStamp&) const = default;
};

// What the shell asks about the open document.
struct TilesRequest {
  std::vector<wsi::TileKey> tiles;
};
struct FrameRequest {
  bool search_forward = false;
  std::uint64_t study = 0;
  std::uint64_t series = 0;
  std::uint64_t stack = 0;
  std::uint64_t frame = 0;
};
struct AssociatedRequest {
  std::string name;
};
struct MainRequest {};
using ViewRequest = std::variant<TilesRequest, FrameRequest, AssociatedRequest, MainRequest>;

struct LoaderShared {
  std::mutex mutex;
  std::condition_variable wake;
  std::optional<std::filesystem::path> pending_path;
  std::optional<ViewRequest> pending_view;
  std::uint64_t open_generation = 0;
  std::uint64_t view_generation = 0;
  bool stop = false;
};

// The loader's record of the request it serves.
struct LoaderJob {
  LoaderShared* shared;
  RequestStamp stamp;
};

// Posts an open (or, without a path, a close): drops any unserved path and view request.
RequestStamp request_open(LoaderShared& shared, std::optional<std::filesystem::path> path);
// Posts a view request, replacing an unserved one.
RequestStamp request_view(LoaderShared& shared, ViewRequest request);
// Sets the stop flag for good and wakes the loader.
void stop_loader(LoaderShared& shared);

bool is_open_cancelled(const LoaderJob& job);
bool is_view_stale(const LoaderJob& job);

}  // namespace corvane::source
