#pragma once

// eth0's IPv4 address during an upgrade: one in the lidar's network, and afterwards the old one.

#include <optional>
#include <string>

namespace qz::lidarflash {

inline constexpr const char* kTemporaryHostAddress = "192.168.0.1";
inline constexpr const char* kUpgradeNetmask = "255.255.0.0";
inline constexpr const char* kRestoreNetmask = "255.255.255.0";

// `g_laser_network_state`.
struct NetworkState {
  bool read = false;
  bool had_address = false;
  bool was_up = false;
  std::string address;
  std::string netmask;  // empty when it could not be read
};

// Nothing (printed) when the interface cannot be inspected.
std::optional<NetworkState> read_interface_state(const std::string& interface);

// The first two numbers are 192 and 168.
bool is_laser_subnet_ip(const std::string& address);

bool ensure_interface_up(const std::string& interface);
bool configure_interface_ipv4(const std::string& interface, const std::string& address,
                              const std::string& netmask);

// The address that eth0 keeps for the upgrade, or the temporary one, with a /16 netmask.
bool laser_prepare_network(NetworkState& saved);

// Puts eth0's address back; without a saved one it keeps the temporary address, as a /24.
bool laser_restore_network(const NetworkState& saved);

}  // namespace qz::lidarflash
