// The lidar, at the far end of eth0. It runs while "Laser_Power" is on, and it comes with the
// scanner's calibration file, which it installs when there is none.
//
// Switches:
//   factory          starts at its factory address with the factory settings; read once
//   link_down        its cable is out
//   stall            it sends no data
//   no_sync          its clock is not synchronised
//   dirt             the share of its window that is blocked
//   piece_bytes      it sends its answers in pieces of that size
//   cut_angle_files  so many angle corrections of each connection end halfway
//   version, sensor_version
// Counters: powered, starts, packets, address (as a number), rpm, return_mode, firmware_images.
// It records its angle correction as lidar_angles.csv, and each firmware image that it receives
// whole in lidar_firmware.bin.
#include <bit>
#include <optional>

#include "framework/hal/gpio/gpio.h"
#include "framework/util/files.h"
#include "framework/util/process.h"
#include "framework/util/text.h"
#include "framework/util/thread.h"
#include "sim/devices/lidar/command_port.h"
#include "sim/devices/lidar/data_port.h"
#include "sim/scene/calibration.h"

namespace {

constexpr const char* kCalibrationPath = "/userconfig/zt27_calibration_sec.json";
constexpr std::chrono::milliseconds kPollPeriod{100};

void set_address(const sim::LidarFirmware::Network& network) {
  const std::uint32_t ip = network.address;
  const std::string prefix = qz::format("%u.%u.%u.%u/%d", ip >> 24, ip >> 16 & 0xff, ip >> 8 & 0xff,
                                        ip & 0xff, std::popcount(network.mask));
  qz::run_program({"ip", "address", "flush", "dev", qz::lidar::kInterface});
  qz::run_program({"ip", "address", "add", prefix, "dev", qz::lidar::kInterface});
}

}  // namespace

int main() {
  sim::Switches switches("lidar");
  sim::Stage stage;
  const std::string angles = sim::angle_correction_of(stage.scene());
  sim::record("lidar_angles.csv", angles);
  if (!std::filesystem::exists(kCalibrationPath) &&
      !qz::replace_file(kCalibrationPath, sim::calibration_json())) {
    return EXIT_FAILURE;
  }

  sim::LidarFirmware firmware(switches, angles);
  std::atomic<std::uint64_t> packets = 0;
  int starts = 0;
  std::optional<bool> link_up;
  std::vector<std::jthread> ports;
  for (;; std::this_thread::sleep_for(kPollPeriod)) {
    const bool powered = qz::hal_gpio_get(qz::lidar::kPowerGpio).value_or(false);
    if (!powered) ports.clear();
    if (powered && ports.empty()) {
      ++starts;
      set_address(firmware.network());
      ports.emplace_back([&](std::stop_token stop) { serve_commands(firmware, switches, stop); });
      ports.emplace_back(
          [&](std::stop_token stop) { send_scene(stage, firmware, switches, packets, stop); });
    }
    if (const bool up = powered && !switches.flag("link_down"); link_up != up) {
      link_up = up;
      qz::run_program({"ip", "link", "set", qz::lidar::kInterface, up ? "up" : "down"});
    }
    std::map<std::string, double> counters = firmware.counters();
    counters.insert({{"powered", powered}, {"starts", starts}, {"packets", packets.load()}});
    sim::report("lidar", counters);
  }
}
