// The repaint deadline: the earliest request wins, and only a request that moves it earlier wakes the loop.
#include "platform/gui/shell_repaint.h"

#include <gtest/gtest.h>

namespace corvane::platform::gui {
namespace {

using namespace std::chrono_literals;
using Clock = RepaintScheduler::Clock;

TEST(RepaintScheduler, KeepsTheEarliestDeadlineAndWakesOnlyWhenItMovesEarlier) {
  int wakes = 0;
  RepaintScheduler scheduler([&] { ++wakes; });
  EXPECT_FALSE(scheduler.deadline());

  scheduler.request_after(10s);
  const auto later = scheduler.deadline();
  ASSERT_TRUE(later);
  EXPECT_EQ(wakes, 1);
  scheduler.request_after(20s);  // later than the pending one: nothing changes
  EXPECT_EQ(scheduler.deadline(), later);
  EXPECT_EQ(wakes, 1);

  scheduler.request();
  EXPECT_LT(*scheduler.deadline(), *later);
  EXPECT_EQ(wakes, 2);

  EXPECT_TRUE(scheduler.take_due(Clock::now()));
  EXPECT_FALSE(scheduler.deadline());  // the later request was folded into the one that came due
  EXPECT_FALSE(scheduler.take_due(Clock::now()));

  scheduler.request_after(1s);
  EXPECT_FALSE(scheduler.take_due(Clock::now()));
  EXPECT_TRUE(scheduler.take_due(Clock::now() + 2s));

  scheduler.disable();
  scheduler.request();
  EXPECT_EQ(wakes, 3);
  EXPECT_TRUE(scheduler.deadline());
}

}  // namespace
}  // namespace corvane::platform::gui
