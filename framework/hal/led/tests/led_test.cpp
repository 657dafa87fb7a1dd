/*
 * Starts the real light thread and polls the three brightness files for the expected colours,
 * since the thread writes them in its own time.
 */
#include "framework/hal/led/led.h"

#include <gtest/gtest.h>

#include "tests/support/files.h"
#include "tests/support/wait.h"

namespace qz {
namespace {

// Waits for the red, green and blue channels to show these values.
bool shows(std::string_view expected) {
  return test::wait_until([&] {
    const auto channel = [](const std::string& number) {
      return test::read_file("/sys/class/leds/lp5569_" + number + "/brightness");
    };
    return channel("5") + ' ' + channel("4") + ' ' + channel("3") == expected;
  });
}

TEST(Led, ShowsSteadyAndBlinkingPatterns) {
  ASSERT_EQ(led_lp5569_init(), 0);
  led_lp5569_set_status(LedStatus::kError);
  EXPECT_TRUE(shows("255 0 0"));
  // 10 is the first value past the patterns, which cover 0 to 9.
  EXPECT_EQ(led_lp5569_set_status(LedStatus{10}), -1);

  led_lp5569_set_status(LedStatus::kWorkInit);
  EXPECT_TRUE(shows("0 0 255"));
  // A steady light would fail here.
  EXPECT_TRUE(shows("0 0 0"));
  EXPECT_TRUE(shows("0 0 255"));
}

}  // namespace
}  // namespace qz
