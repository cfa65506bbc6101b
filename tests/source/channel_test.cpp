// The bounded channel: order, a full channel blocking the sender, and a dropped receiver releasing it.
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "source/channel.h"

namespace corvane::source {
namespace {

TEST(Channel, KeepsOrderAndBlocksWhenFull) {
  auto [sender, receiver] = make_channel<int>(2);
  EXPECT_TRUE(sender.send(1));
  EXPECT_TRUE(sender.send(2));
  std::promise<void> started;
  auto third = std::async(std::launch::async, [&, s = sender]() mutable {
    started.set_value();
    return s.send(3);
  });
  // Waiting for the thread to run first makes the 50 ms below measure the send, not the thread's
  // start.
  started.get_future().wait();
  EXPECT_EQ(third.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
  EXPECT_EQ(receiver.try_receive(), 1);
  // The freed slot lets the third send finish; get() returns only then, so 3 is surely queued
  // before the next receives.
  EXPECT_TRUE(third.get());
  EXPECT_EQ(receiver.try_receive(), 2);
  EXPECT_EQ(receiver.try_receive(), 3);
  EXPECT_EQ(receiver.try_receive(), std::nullopt);
}

TEST(Channel, DroppedReceiverReleasesABlockedSend) {
  auto [sender, receiver] = make_channel<std::shared_ptr<int>>(1);
  auto payload = std::make_shared<int>(7);
  EXPECT_TRUE(sender.send(payload));
  {
    // The block matters: leaving it destroys the future and with it the lambda's copy of
    // `payload`, which would otherwise keep the use count above 1.
    auto blocked =
        std::async(std::launch::async, [s = sender, payload]() mutable { return s.send(payload); });
    EXPECT_EQ(blocked.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    { auto gone = std::move(receiver); }
    EXPECT_FALSE(blocked.get());
  }
  // The sender is still alive here, so the queued copy must have gone with the receiver.
  EXPECT_EQ(payload.use_count(), 1) << "queued and refused payloads are released";
  EXPECT_FALSE(sender.send(payload));
}

}  // namespace
}  // namespace corvane::source
