#include "tools/qz_cli/commands.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tools/qz_cli/output.h"

namespace qz::cli {
namespace {

using testing::HasSubstr;

std::string g_text;
void capture(std::string_view text) { g_text += text; }

TEST(Commands, UsageLinesAndAnEmptyCard) {
  SysInfo info{.cpu_usage_percent = {1, 2, 3, 4, 5, 6, 7, 100},
               .cpu_temperature_c = -5,
               .ram_total_mb = 3900,
               .ram_used_mb = 512,
               .emmc_total_mb = 1024,
               .emmc_used_mb = 1023,
               .eth_speed_mbps = 100,
               .eth_carrier = 1};
  EXPECT_EQ(sys_info_text(info),
            "cpu usage(0~8): 1%, 2%, 3%, 4%, 5%, 6%, 7%, 100%, \r\ncpu temp: -5℃\r\n"
            "ram usage(13.13%): 512.00MB / 3.81GB\r\n"
            "emmc usage(99.90%):  1023.00MB / 1.00GB\r\n"
            "tfcard usage(0.00%): 0.00MB / 0.00MB\r\n"
            "eth link speed: 100 Mbps, eth link status: 1\r\n");
}

TEST(Commands, UsersAndTheirTypes) {
  EXPECT_EQ(qzPlatformGetUserTypeByName("root"), 2);
  EXPECT_EQ(qzPlatformGetUserTypeByName("vorlix"), 2);
  EXPECT_EQ(qzPlatformGetUserTypeByName("guest"), 1);
  EXPECT_EQ(qzPlatformGetUserTypeByName("rooted"), 0);
  EXPECT_EQ(qzPlatformGetUserTypeByName(nullptr), 0);
}

TEST(Commands, AServiceThatCannotBeReachedIsReported) {
  set_output_sink(capture);
  std::uint8_t reply[1] = {60};
  EXPECT_FALSE(requestRemote(6, Bytes{3, 0, 0, 0}, reply));
  EXPECT_EQ(reply[0], 60);
  EXPECT_THAT(g_text, HasSubstr("WARN: REQUEST ERROR"));
  set_output_sink(nullptr);
}

}  // namespace
}  // namespace qz::cli
