/*
 * Takes the lidar through one upgrade attempt and cleans up after it. process_patch loads the
 * target versions, then has the lidar powered, the host network set and a session checked before
 * it compares versions and uploads. The preparation fills in the saved network state and the
 * inventory, which the later steps use. Deleting the patch, restoring the network and cutting the
 * power follow on every path, whatever the result was.
 */
#include "tools/lidarflash/flow.h"

#include <unistd.h>

#include <cerrno>
#include <optional>
#include <thread>

#include "framework/hal/gpio/gpio.h"
#include "platform/lidar_command/command_connection.h"
#include "tools/lidarflash/network.h"
#include "tools/lidarflash/upload.h"
#include "tools/lidarflash/versions.h"

namespace qz::lidarflash {
namespace {

using namespace std::chrono_literals;
using lidar::Command;
using lidar::CommandConnection;

constexpr auto kPowerUpTime = 15s;
constexpr auto kBetweenAttempts = 1500ms;
constexpr unsigned kConnectAttempts = 15;
constexpr unsigned kFactoryProbeAttempts = 5;
constexpr unsigned kInventoryRounds = 3;
constexpr unsigned kConfigurationRounds = 5;
// Compared with the decoded destination, whose top byte is the first number of the address.
constexpr std::uint32_t kBroadcast = 0xFFFFFFFF;
// The broadcast address, then the data port 2368 and the lidar's own 10110.
constexpr std::uint8_t kDestination[] = {0xFF, 0xFF, 0xFF, 0xFF, 0x09, 0x40, 0x27, 0x7E};

std::optional<CommandConnection> open_laser_socket_with_ip(const char* address) {
  auto connection = CommandConnection::open(lidar::kInterface, address);
  if (!connection) {
    report("connect failed, ip = %s port = %u errno = %d", address, lidar::kCommandPort, errno);
  }
  return connection;
}

Result laser_power(bool on) {
  const Result result = hal_gpio_set(lidar::kPowerGpio, on);
  if (result != kOk) report("laser power %s failed, ret = %d", on ? "on" : "off", result);
  return result;
}

// Fails only when an answer is missing or has the wrong size. A sensor version that is empty or
// "0" counts as not available yet and is asked for again; after the third round the inventory is
// accepted as it stands, so a missing sensor version does not stop the upgrade.
bool read_inventory_once(CommandConnection& connection, lidar::Information& inventory) {
  for (unsigned round = 1;; ++round) {
    const auto answer = connection.query(Command::kGetInformation);
    if (!answer || answer->size() != lidar::Information::kBytes) {
      report("read inventory failed, bytes = %zu", answer ? answer->size() : 0);
      return false;
    }
    inventory = lidar::Information::decode(*answer);
    report("current lidar sw = %s, controller sw = %s, sensor sw = %s",
           inventory.software_version.c_str(), inventory.controller_version.c_str(),
           inventory.sensor_version.c_str());
    const std::string& sensor = inventory.sensor_version;
    if (!sensor.empty() && sensor != "0") return true;
    // Leaves before the pause, so three rounds wait only twice.
    if (round == kInventoryRounds) break;
    report("sensor sw unavailable, retry inventory %u/%u", round, kInventoryRounds);
    std::this_thread::sleep_for(1s);
  }
  report("sensor sw still unavailable after %u inventory retries, continue with current inventory",
         kInventoryRounds);
  return true;
}

// Succeeds only on a destination read back from the lidar, never on having sent one. A wrong
// destination in round 1 is set there and confirmed in round 2 at the earliest; one set in round 5
// is not confirmed any more and gives false.
bool ensure_laser_config_ready(CommandConnection& connection) {
  for (unsigned round = 1; round <= kConfigurationRounds; ++round) {
    const auto answer = connection.query(Command::kGetConfiguration);
    if (answer && answer->size() == lidar::Configuration::kBytes) {
      const std::uint32_t destination = lidar::Configuration::decode(*answer).destination;
      if (destination == kBroadcast) {
        report("destination ip ready");
        return true;
      }
      // Shifts bind tighter than the mask, so 0xC0A80001 prints as 192.168.0.1.
      report("destination ip mismatch: %u.%u.%u.%u", destination >> 24, destination >> 16 & 0xFF,
             destination >> 8 & 0xFF, destination & 0xFF);
      connection.send(Command::kSetDestination, kDestination);
      std::this_thread::sleep_for(100ms);
    } else {
      report("get config timeout, try %u/%u", round, kConfigurationRounds);
    }
    std::this_thread::sleep_for(1s);
  }
  report("destination ip still mismatched after retries");
  return false;
}

// Moves a lidar that still answers at its factory address; false when that failed half-way.
bool reconfigure_from_factory_address(CommandConnection& factory) {
  report("lidar still at default ip: %s", lidar::kFactoryAddress);
  factory.send(Command::kSetNetwork, lidar::kWorkingNetwork);
  if (factory.broken()) return false;
  report("reconfigure lidar control ip/netmask/gateway");
  std::this_thread::sleep_for(1s);
  // The lidar is power-cycled after the new settings were sent, and the caller then looks for it
  // at the working address.
  if (laser_power(false) != kOk) return false;
  std::this_thread::sleep_for(1s);
  if (laser_power(true) != kOk) return false;
  std::this_thread::sleep_for(kPowerUpTime);
  return true;
}

// Returns true with the lidar powered, the inventory read and the destination confirmed. On false
// the power may be on and the network changed, so the caller has to clean up in both cases.
bool prepare_laser_for_upgrade(NetworkState& saved, lidar::Information& inventory) {
  if (laser_power(true) != kOk) return false;
  report("laser power on");
  std::this_thread::sleep_for(kPowerUpTime);
  if (!laser_prepare_network(saved)) return false;

  bool reconfigured = false;
  for (unsigned attempt = 1; attempt <= kConnectAttempts; ++attempt) {
    // A fresh connection for each attempt: a session that fails the inventory or the destination
    // check is dropped and opened again after the pause.
    if (auto connection = open_laser_socket_with_ip(lidar::kWorkingAddress)) {
      report("target lidar reachable, ip = %s", lidar::kWorkingAddress);
      if (read_inventory_once(*connection, inventory) && ensure_laser_config_ready(*connection)) {
        return true;
      }
      report("target lidar session not ready, retry %u/%u", attempt, kConnectAttempts);
    } else {
      // The factory address is tried only in the first five attempts and only until one move has
      // succeeded. A move that fails half-way ends the preparation, since the lidar may then be
      // without power or new settings.
      if (attempt <= kFactoryProbeAttempts && !reconfigured) {
        if (auto factory = open_laser_socket_with_ip(lidar::kFactoryAddress)) {
          if (!reconfigure_from_factory_address(*factory)) return false;
          reconfigured = true;
          // Skips the pause below, because the move has already waited for the lidar to start. The
          // attempt still counts.
          continue;
        }
      } else if (attempt == kFactoryProbeAttempts + 1) {
        report("skip probing default ip after %u attempts", kFactoryProbeAttempts);
      }
      report("lidar unreachable, wait retry %u/%u", attempt, kConnectAttempts);
    }
    std::this_thread::sleep_for(kBetweenAttempts);
  }
  report("lidar connect failed after retries");
  return false;
}

// All three versions must be equal; one difference is enough for an upload.
bool inventory_matches_target(const lidar::Information& inventory, const TargetVersions& target) {
  return inventory.software_version == target.sw &&
         inventory.controller_version == target.ctrl_sw &&
         inventory.sensor_version == target.sensor_sw;
}

int upload(const std::string& patch) {
  lidar_upgrade_config config = lidarflash_config_init();
  config.path = patch;
  const int result = lidarflash_run(config);
  if (result != kOk) {
    report("patch upload failed: %s", lidarflash_result_string(result));
    return -1;
  }
  report("patch upload finished");
  return 0;
}

// A patch that is already gone counts as removed, so only a file that may still be there is a
// failure.
bool remove_patch_file(const std::string& patch) {
  if (::unlink(patch.c_str()) == 0) {
    report("patch removed: %s", patch.c_str());
  } else if (errno == ENOENT) {
    report("patch already removed: %s", patch.c_str());
  } else {
    report("remove patch failed, path = %s errno = %d", patch.c_str(), errno);
    return false;
  }
  return true;
}

}  // namespace

int process_patch(const std::string& patch, const std::string& metadata) {
  const std::optional<TargetVersions> target = load_target_versions(metadata);
  if (!target) report("target version metadata unavailable, continue without pre-check");

  NetworkState saved;
  lidar::Information inventory;
  // Stays -1 unless the versions match or the upload succeeds, so a failed preparation needs no
  // branch of its own.
  int result = -1;
  if (prepare_laser_for_upgrade(saved, inventory)) {
    // Without target versions nothing can match, and the patch is uploaded.
    if (target && inventory_matches_target(inventory, *target)) {
      report("version already matches target");
      result = 0;
    } else {
      result = upload(patch);
    }
  }
  // A patch that stays behind turns even a successful upload into -1, while trouble with the
  // network or the power below is only reported.
  if (!remove_patch_file(patch)) result = -1;
  if (!laser_restore_network(saved)) {
    report("restore network failed, keep upgrade result = %d", result);
  }
  if (laser_power(false) != kOk) report("power off failed, keep upgrade result = %d", result);
  return result;
}

}  // namespace qz::lidarflash
