#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "tools/qz_tsync/point_time.h"
#include "tools/qz_tsync/schedule.h"

namespace qz::tsync {
namespace {

TEST(RequestSchedule, AsksOncePerSecondAndWakesOnce) {
  RequestSchedule schedule;
  std::vector<int> requests, leds, resets;
  for (int round = 1; round <= 50 * 30; ++round) {
    const RoundActions actions = schedule.next_round();
    if (actions.request) requests.push_back(round);
    if (actions.set_leds) leds.push_back(round);
    if (actions.reset_and_cancel) resets.push_back(round);
    EXPECT_TRUE(actions.request || (!actions.set_leds && !actions.reset_and_cancel));
  }
  ASSERT_EQ(requests.size(), 30u);
  EXPECT_EQ(requests[0], 1);
  EXPECT_EQ(requests[1], 51);
  EXPECT_EQ(requests[29], 1 + 29 * 50);
  EXPECT_EQ(resets, std::vector<int>{requests[5]});
  EXPECT_EQ(leds, std::vector<int>{requests[10]});
}

TEST(PointTime, DecodesAndFormatsInTheLocalZone) {
  ::setenv("TZ", "UTC", 1);
  ::tzset();
  const std::uint8_t reply[] = {7, 0, 0xFC, 0x08, 0, 0, 0, 0, 0x40, 0x42, 0x0F, 0};
  const auto point = decode_point_time(reply);
  ASSERT_TRUE(point);
  EXPECT_EQ(point->type, 7);
  EXPECT_EQ(point->time.week, 2300);
  EXPECT_EQ(point->time.second, 0u);
  EXPECT_EQ(point->time.sub_second, 1000000u);
  EXPECT_EQ(date_argument(point->time), "2024-02-03 23:59:42");
  EXPECT_EQ(date_argument({.week = 2300, .second = 604799}), "2024-02-10 23:59:41");

  ::setenv("TZ", "CET-1", 1);
  ::tzset();
  EXPECT_EQ(date_argument(point->time), "2024-02-04 00:59:42");
  ::unsetenv("TZ");
  ::tzset();
}

TEST(PointTime, RefusesShortReplies) {
  const std::uint8_t reply[11] = {};
  EXPECT_FALSE(decode_point_time(reply));
  EXPECT_FALSE(decode_point_time({}));
}

}  // namespace
}  // namespace qz::tsync
