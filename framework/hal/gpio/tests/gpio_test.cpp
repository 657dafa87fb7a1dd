/*
 * Runs the line functions on plain files placed at the sysfs paths. Each test first sees the call
 * fail without its nodes, then creates them and checks both the returned levels and the text
 * written.
 */
#include "framework/hal/gpio/gpio.h"

#include <gtest/gtest.h>

#include "tests/support/files.h"

namespace qz {
namespace {

TEST(Gpio, SetsAnOutputAndNoticesOneThatDoesNotFollow) {
  const std::filesystem::path node = "/sys/class/leds/Probe/brightness";
  EXPECT_EQ(hal_gpio_set("Probe", true), kErrGpioOpen);
  EXPECT_EQ(hal_gpio_get("Probe"), std::nullopt);

  test::write_file(node, "0\n");
  EXPECT_EQ(hal_gpio_set("Probe", true), kOk);
  EXPECT_EQ(test::read_file(node), "255");
  EXPECT_EQ(hal_gpio_set("Probe", false), kOk);
  EXPECT_EQ(hal_gpio_get("Probe"), false);

  std::filesystem::remove(node);
  // /dev/null accepts the write but reads as empty, so it is the check after the write that fails.
  std::filesystem::create_symlink("/dev/null", node);
  EXPECT_EQ(hal_gpio_set("Probe", true), kErrGpioWrite);
}

TEST(Gpio, ArmsAnInputAndRereadsIt) {
  const std::filesystem::path folder = "/sys/class/misc/gpio-misc/Probe";
  EXPECT_FALSE(hal_gpio_interrupt("Probe", GpioEdge::kBoth));
  for (const char* name : {"direction", "edge", "value"}) test::write_file(folder / name, "0\n");

  const UniqueFd value = hal_gpio_interrupt("Probe", GpioEdge::kBoth);
  EXPECT_EQ(test::read_file(folder / "direction"), "in");
  EXPECT_EQ(test::read_file(folder / "edge"), "both");
  EXPECT_EQ(hal_gpio_interrupt_get(value), false);
  // The descriptor stays open across this change, so the next read has to begin at offset 0 again.
  test::write_file(folder / "value", "1\n");
  EXPECT_EQ(hal_gpio_interrupt_get(value), true);
  EXPECT_EQ(hal_gpio_get("Probe"), true);
}

}  // namespace
}  // namespace qz
