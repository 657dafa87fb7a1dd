#include "services/qz_nav/mcu/mcu_service.h"

#include <gmock/gmock.h>

#include "messages/events.h"
#include "tests/support/events.h"
#include "tests/support/files.h"
#include "tests/support/serial_line.h"
#include "tests/support/wait.h"

namespace qz::nav {
namespace {

constexpr std::string_view kRmc =
    "123456$GNRMC,083015.00,V,3030.0,N,11424.0,E,0.0,0.0,130624,0.0,E,D*00\r\n";

class McuLink : public testing::Test {
 protected:
  McuLink() {
    service.mcu_cmd_link_task(instance);
    ::setenv("PATH", "/tmp/bin", 1);
  }

  static void let_date_exit_with(const std::string& code) {
    test::write_file("/tmp/bin/date", "#!/bin/sh\necho \"$@\" >>/tmp/calls\nexit " + code + '\n');
    std::filesystem::permissions("/tmp/bin/date", std::filesystem::perms::owner_all);
  }

  void tell(std::uint32_t command, ByteView payload) {
    Bytes frame;
    ASSERT_TRUE(bsp_frame_encode({.command = command, .payload = payload}, frame));
    line.write(chars_of(frame));
  }

  // Returns once the service has handled all that was sent, which a heartbeat behind it shows.
  void settle() {
    Bytes beat(42);
    beat[35] = ++temperature;
    tell(1 | kBspAnswerBit, beat);
    ASSERT_TRUE(test::wait_until([&] {
      service.mcu_cmd_link_task(instance);
      return service.status().imu_temperature_c == temperature;
    }));
  }

  const test::SerialLine line{"/dev/ttyS4"};
  NavState state;
  McuService service{state};
  const MccInstance instance = mcc_instance_create();
  std::int8_t temperature = 0;
};

TEST_F(McuLink, TakesTheClockFromAnRmcOnceSettingItSucceeds) {
  test::Heard<McuConfigRequest> requests(MSG_ID_REQ_MCU_CONFIG);
  state.timed_type = TimedType::kReal;
  const auto tell_twice = [&](std::string_view message) {
    for (int i = 0; i < 2; ++i) tell(15, bytes_of(message));
    settle();
  };
  let_date_exit_with("1");
  tell_twice(kRmc.substr(0, 3));
  tell_twice("123456$GNRMC,083015.00,A,3030.0,N,11424.0,E,0.0,,130624,0.0,E,D*00\r\n");
  tell_twice(kRmc);
  EXPECT_THAT(requests.take(), testing::IsEmpty());

  let_date_exit_with("0");
  tell_twice(kRmc);
  tell_twice(kRmc);
  EXPECT_THAT(requests.take(), testing::ElementsAre(McuConfigRequest::kDone));
  EXPECT_EQ(test::read_file("/tmp/calls"),
            "-u -s 2024-06-13 08:30:15\n-u -s 2024-06-13 08:30:15\n");
}

TEST_F(McuLink, IgnoresMessagesThatAreShorterThanTheirRecord) {
  let_date_exit_with("0");
  for (const MCU_LINK_CMD_ITEM& item : mcu_link_commands()) {
    const auto id = static_cast<std::uint32_t>(item.command);
    for (const auto command : {id, id | kBspAnswerBit})
      tell(command, Bytes(item.min_bytes - 1, 0xFF));
  }
  settle();
  EXPECT_FALSE(service.mcu_cmd_point_time_hold());
}

}  // namespace
}  // namespace qz::nav
