#include "messages/power.h"

#include <gmock/gmock.h>

#include <random>

#include "framework/bus/event_queue.h"
#include "framework/util/process.h"
#include "messages/events.h"
#include "services/qz_power/battery/battery_state.h"
#include "services/qz_power/supply/power_down_watch.h"
#include "services/qz_power/supply/power_off.h"
#include "services/qz_power/supply/supply_check.h"
#include "services/qz_power/upgrade/em_package.h"
#include "tests/support/files.h"
#include "tests/support/wait.h"

namespace qz {
namespace {

using namespace std::chrono_literals;

Bytes frame_of(std::uint8_t type, const Bytes& data) {
  Bytes frame = {0x3F, 0x55, type};
  BigEndianWriter(frame).bytes(data);
  frame.insert(frame.end(), {large_battery_crc8(frame), type, 0x55, 0x3F});
  return frame;
}

Bytes pack_frame(std::uint8_t soc) {
  return frame_of('h', {1,   0,    1,    0, 2, 0, 3, 0,    4,    0xFB, 30, 0,  0, 0x05, 0xDC,
                        soc, 0x12, 0x34, 0, 0, 0, 7, 0x02, 0x58, 0,    9,  98, 1, 1});
}

class Battery : public ::testing::Test {
 protected:
  void feed(const Bytes& bytes) {
    for (const std::uint8_t byte : bytes) {
      if (const auto frame = parser_.large_battery_frame_check(byte)) state_.handle(*frame);
    }
  }

  PWR_NOTIFY_STRUCT published() {
    state_.publish();
    return events_.receive(0ms).value().message().as<PWR_NOTIFY_STRUCT>().value();
  }

  EventQueue events_{{MSG_ID_PWR_NOTIFY, MSG_ID_PWR_KEY_CMD}};
  BatteryFrameParser parser_;
  BatteryState state_{{}};
};

TEST_F(Battery, PublishesPackAndModuleInTheirOwnByteOrders) {
  EXPECT_EQ(large_battery_crc8(bytes_of("123456789")), 0xF4);
  EXPECT_THAT(frame_of('p', {0xAA}), ::testing::ElementsAreArray(kBatteryShutdownFrame));
  state_.publish();
  EXPECT_FALSE(events_.receive(0ms));

  feed(pack_frame(2));
  const PWR_NOTIFY_STRUCT pack = published();
  EXPECT_EQ(std::tuple(pack.voltage, pack.current, pack.battery_level, pack.full_capacity,
                       pack.cycle_count, pack.soh),
            std::tuple(46600, -1500, 2, 6000, 7, 98));
  EXPECT_TRUE(state_.large_battery_low_soc_shutdown_flag_get());
  feed(pack_frame(3));
  published();
  EXPECT_FALSE(state_.large_battery_low_soc_shutdown_flag_get());
  state_.publish_msg_power_info();
  EXPECT_EQ(events_.receive(0ms).value().message().as<PWR_NOTIFY_STRUCT>()->voltage, 46600);

  feed(frame_of('g', {1, 2, 0x12, 0x34, 1, 0, 5}));
  const PWR_NOTIFY_STRUCT module = published();
  EXPECT_EQ(module.voltage, 133300);
  EXPECT_EQ(module.power_supply, PowerSupply::kExternalPd);
}

TEST_F(Battery, KeysGiveEventsOrAskForTheShutdown) {
  const std::tuple<char, std::uint8_t, std::uint8_t, bool, bool> cases[] = {
      // type, key, power, event, shutdown
      {'i', 1, 1, true, false}, {'i', 0, 0, false, true}, {'i', 7, 7, false, true},
      {'i', 2, 1, true, false}, {'f', 2, 1, false, true}, {'f', 1, 0, false, false}};
  for (const auto& [type, key, power, gives_event, shuts_down] : cases) {
    feed(frame_of(type, {key, power}));
    const auto event = events_.receive(0ms);
    EXPECT_EQ(event ? event->payload : Bytes{}, gives_event ? Bytes{key} : Bytes{});
    EXPECT_EQ(state_.large_battery_key_shutdown_flag_get(), shuts_down);
  }
}

TEST(BatteryFrames, NoDamagedFrameIsTakenAndTheParserRecovers) {
  std::mt19937 random(1);
  BatteryFrameParser parser;
  const auto count_frames = [&](const Bytes& bytes) {
    return std::ranges::count_if(
        bytes, [&](auto byte) { return parser.large_battery_frame_check(byte).has_value(); });
  };
  for (int round = 0; round < 20000; ++round) {
    Bytes damaged = pack_frame(50);
    damaged[random() % damaged.size()] ^= 1 + random() % 255;
    Bytes noise(random() % 200);
    for (auto& byte : noise) byte = "?Uhigf\x00\xFF"[random() % 8];
    ASSERT_EQ(count_frames(damaged), 0);
    count_frames(noise);
    count_frames(Bytes(36, 0));
    ASSERT_EQ(count_frames({0x3F}) + count_frames(pack_frame(50)), 1);
  }
}

TEST(EmPackage, IsReadyOnlyWhenItsDescriptionIsRight) {
  test::write_file(kEmImagePath, "123456789");
  const std::tuple<std::string, std::string, std::string, bool> cases[] = {
      {"1.0.4", "9", "0xCBF43926", true}, {" V1.10.0 ", "9", "cbf43926", true},
      {"v1.0.3", "9", "cbf43926", false}, {"1.0", "9", "cbf43926", false},
      {"1.0.4a", "9", "cbf43926", false}, {"1.0.4", "4294967305", "cbf43926", false},
      {"1.0.4", "8", "cbf43926", false},  {"1.0.4", "9", "bf43926", false},
      {"1.0.4", "9", "cbf43927", false},  {"1.0.4\\", "9", "cbf43926", false}};
  for (const auto& [version, size, crc, ready] : cases) {
    const std::string text = R"({"SW" : ")" + version + R"(", "BUILD-DATE": "2025010", "SIZE":")" +
                             size + R"(", "CRC32": ")" + crc + "\",}";
    test::write_file(kEmDescriptionPath, text);
    EXPECT_EQ(em_upgrade_package_refresh().has_value(), ready) << text;
  }
}

TEST(PowerDownWatch, CountsDownByTheCapacitorsCharge) {
  EventQueue events({MSG_ID_PWR_POWERDOWN});
  for (const auto& [millivolts, seconds] :
       {std::pair{7000, 60}, {6999, 44}, {6750, 30}, {6499, 0}}) {
    bool shut_down = false;
    PowerDownWatch watch([&] { shut_down = true; });
    watch.set_capacitor_voltage(millivolts);
    watch.power_change_handle(true);
    watch.power_change_handle(true);
    EXPECT_EQ(watch.countdown_seconds(), seconds);
    EXPECT_EQ(shut_down, seconds == 0);
    EXPECT_EQ(events.receive(0ms).has_value(), seconds > 0);
    watch.power_change_handle(false);
    EXPECT_EQ(events.receive(0ms).value().payload, Bytes{0});
  }
}

TEST(SupplyCheck, WantsABatteryOrEnoughVoltage) {
  EXPECT_FALSE(power_check());
  SupplySensors sensors;
  sensors.input_millivolts = [sample = 0]() mutable { return ++sample % 2 ? 8600 : 8400; };
  EXPECT_TRUE(power_check(sensors));

  sensors.gauge_register = [level_reads = 0](std::uint8_t reg) mutable {
    return reg == 13 ? (++level_reads < 4 ? 0 : 80) : 1;
  };
  EXPECT_EQ(battery_infoRead(sensors).value().level, 80);
}

TEST(PowerOff, EndsTheServicesBeforeItUnmountsTheCard) {
  start_program({"bash", "-c", "exec -a qz_upload sleep 1000 >/tfcard/open"});
  ASSERT_TRUE(test::wait_until([] { return !find_processes("qz_upload").empty(); }));
  power_powerOff();
  EXPECT_FALSE(std::filesystem::exists("/tfcard/open"));
  EXPECT_EQ(test::read_file("/run/stand-ins/calls"),
            "sync\t-f\t/tfcard\t/userconfig\t/log\npoweroff\t-f\n");
}

}  // namespace
}  // namespace qz
