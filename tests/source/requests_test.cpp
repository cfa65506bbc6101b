// Posting requests: stamps, replacement of unserved requests and the staleness tests.
#include <gtest/gtest.h>

#include "source/requests.h"

namespace corvane::source {
namespace {

// Posts requests to a LoaderShared with no loader running, then checks the returned stamps, the
// pending slots and the staleness tests. A stamp pairs the number of opens with the number of
// views since the last open.
TEST(Requests, StampsCountOpensAndViewsSinceTheLastOpen) {
  LoaderShared shared;
  EXPECT_EQ(request_view(shared, MainRequest{}), (RequestStamp{0, 1}));
  EXPECT_EQ(request_open(shared, "/a"), (RequestStamp{1, 0}));
  // The open dropped the view posted before it.
  EXPECT_FALSE(shared.pending_view);
  EXPECT_EQ(request_view(shared, AssociatedRequest{"label"}), (RequestStamp{1, 1}));
  EXPECT_EQ(request_view(shared, MainRequest{}), (RequestStamp{1, 2}));
  // There is one slot for views, so the main request replaced the "label" one.
  EXPECT_TRUE(std::holds_alternative<MainRequest>(*shared.pending_view));
  EXPECT_EQ(request_open(shared, "/b"), (RequestStamp{2, 0}));
  EXPECT_EQ(shared.pending_path, std::filesystem::path("/b"));
  EXPECT_EQ(request_open(shared, std::nullopt), (RequestStamp{3, 0}));
  // An open without a path still counts, and it clears the unserved "/b".
  EXPECT_FALSE(shared.pending_path);
}

TEST(Requests, StalenessFollowsNewerRequestsAndStop) {
  LoaderShared shared;
  const LoaderJob job{&shared, request_view(shared, MainRequest{})};
  request_open(shared, "/a");
  const LoaderJob opened{&shared, {1, 0}};
  EXPECT_TRUE(is_open_cancelled(job));
  EXPECT_FALSE(is_open_cancelled(opened));
  EXPECT_FALSE(is_view_stale(opened));
  request_view(shared, MainRequest{});
  // The job's stamp is {1, 0} and the newest is now {1, 1}: the open still stands, but its view is
  // outdated.
  EXPECT_FALSE(is_open_cancelled(opened));
  EXPECT_TRUE(is_view_stale(opened));
  const LoaderJob current{&shared, {1, 1}};
  stop_loader(shared);
  EXPECT_TRUE(is_open_cancelled(current));
  EXPECT_TRUE(is_view_stale(current));
}

}  // namespace
}  // namespace corvane::source
