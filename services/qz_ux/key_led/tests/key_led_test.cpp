#include <gtest/gtest.h>

#include "services/qz_ux/key_led/key_reader.h"
#include "services/qz_ux/key_led/led_patterns.h"

namespace qz::ux {
namespace {

TEST(KeyTable, ShortAndLongPresses) {
  KeyTable keys;
  std::vector<std::pair<std::uint32_t, KeyEvent>> events;
  keys.set_callback([&](std::uint32_t code, KeyEvent event) { events.emplace_back(code, event); });
  keys.add(116, 1'000'000);
  EXPECT_EQ(keys.key_info_get(116)->long_press_us, 3'000'000U);

  keys.press(116);
  for (int tick = 0; tick < 30; ++tick) keys.tick();  // 1.5 s
  keys.release(116);
  ASSERT_EQ(events.size(), 1U);
  EXPECT_EQ(events[0].second, KeyEvent::kShortPress);

  keys.press(116);
  for (int tick = 0; tick < 59; ++tick) keys.tick();
  EXPECT_EQ(events.size(), 1U);
  keys.tick();  // 3 s
  for (int tick = 0; tick < 20; ++tick) keys.tick();
  keys.release(116);
  ASSERT_EQ(events.size(), 2U);
  EXPECT_EQ(events[1].second, KeyEvent::kLongPress);
  keys.release(117);  // not a key of the table
  EXPECT_EQ(events.size(), 2U);
}

TEST(KeyReader, APressWaitsUntilItIsTaken) {
  KeyReader reader;
  reader.key_app_event_handler(116, KeyEvent::kLongPress);
  EXPECT_EQ(reader.key_status_detect(116, KeyReader::kShort), 0);
  EXPECT_EQ(reader.key_status_detect(116, KeyReader::kLong), 1);
  EXPECT_EQ(reader.key_status_detect(116, KeyReader::kLong), 0);
  EXPECT_EQ(reader.key_status_detect(115, KeyReader::kLong), 2);
}

TEST(LedPattern, BlinksBurstsAndStops) {
  LedPattern slow{.on = 100, .off = 150, .repetitions = -1, .repetitions_per_burst = -1};
  for (int period = 0; period < 3; ++period) {
    for (int tick = 0; tick < 100; ++tick) ASSERT_TRUE(slow.tick()) << period << " " << tick;
    for (int tick = 0; tick < 150; ++tick) ASSERT_FALSE(slow.tick()) << period << " " << tick;
  }

  // Two bursts of two 1-on, 1-off blinks, 3 ticks apart, then off.
  LedPattern bursts{
      .on = 1, .off = 1, .repetitions = 2, .repetitions_per_burst = 2, .bursts = 2, .pause = 3};
  std::string shown;
  for (int tick = 0; tick < 16; ++tick) shown += bursts.tick() ? '#' : '.';
  EXPECT_EQ(shown, "#.#....#.#......");

  LedPattern off;
  EXPECT_FALSE(off.tick());
}

TEST(LedEngine, StatusFiveTurnsBothOffForGood) {
  LedEngine leds;
  ASSERT_EQ(leds.led_init(std::vector<LedDevice>{{0, "/tmp/led0"}, {1, "/tmp/led1"}}), kOk);
  leds.led_work_status_set(1);
  EXPECT_EQ(leds.work_status(), 1U);
  leds.led_work_status_set(5);
  leds.led_work_status_set(0);
  EXPECT_EQ(leds.work_status(), 5U);
  for (int tick = 0; tick < 10; ++tick) EXPECT_EQ(leds.tick(), (std::vector<bool>{false, false}));
  EXPECT_EQ(leds.led_set_time(7, 100, 100, 1, 0, 0), kErrFailed);

  std::array<std::uint8_t, 16> parameter{};
  EXPECT_EQ(qz_led_scene_modify(parameter), kErrBadArgument);
  parameter[8] = 7;
  EXPECT_EQ(qz_led_scene_modify(parameter), kErrBadArgument);
  EXPECT_EQ(qz_led_scene_init({}), kErrFailed);
}

}  // namespace
}  // namespace qz::ux
