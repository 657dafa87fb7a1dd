#include "tools/lidarflash/versions.h"

#include <gtest/gtest.h>

namespace qz::lidarflash {
namespace {

TEST(Versions, FindsTheFirstQuotedValueOfAKey) {
  const std::string_view text =
      R"({"CTRL-SW" : "c 1", "SW":"  s\"2 ", "SENSOR-SW":"x", "SW": "later"})";
  EXPECT_EQ(find_text_value(text, "SW", 63), R"(s\"2)");
  EXPECT_EQ(find_text_value(text, "CTRL-SW", 63), "c 1");
  EXPECT_EQ(find_text_value(text, "SENSOR-SW", 0), std::nullopt);  // longer than kept
  EXPECT_EQ(find_text_value(text, "MODEL", 31), std::nullopt);
  EXPECT_EQ(find_text_value(R"({"SW": 12})", "SW", 63), std::nullopt);
  EXPECT_EQ(find_text_value(R"({"SW": "open)", "SW", 63), std::nullopt);
}

TEST(Versions, NeedsAllThreeAndTheModelIfNamed) {
  const auto target =
      parse_target_versions(R"({"MODEL": "", "SW": "1", "CTRL-SW": "2", "SENSOR-SW": "3"})", "f");
  ASSERT_TRUE(target);
  EXPECT_EQ(target->sw + target->ctrl_sw + target->sensor_sw, "123");
  EXPECT_FALSE(parse_target_versions(R"({"SW": "1", "CTRL-SW": "2"})", "f"));
  EXPECT_FALSE(parse_target_versions(
      R"({"MODEL": "JT64", "SW": "1", "CTRL-SW": "2", "SENSOR-SW": "3"})", "f"));
  EXPECT_TRUE(parse_target_versions(
      R"({"MODEL": "JT128", "SW": "1", "CTRL-SW": "2", "SENSOR-SW": "3"})", "f"));
  EXPECT_FALSE(parse_target_versions(
      std::string(R"({"SW": ")") + std::string(64, 'v') + R"(", "CTRL-SW": "2", "SENSOR-SW": "3"})",
      "f"));
}

}  // namespace
}  // namespace qz::lidarflash
