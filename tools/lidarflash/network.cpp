/*
 * Inspects an interface and changes its IPv4 settings through ioctl requests, each naming the
 * interface in an ifreq. laser_prepare_network records the present state before it changes
 * anything, then brings the interface up and gives it an address for the upgrade.
 * laser_restore_network later works from that record alone, so the caller has to keep it in
 * between. Failures are reported where they occur and passed up as false or an empty optional.
 */
#include "tools/lidarflash/network.h"

#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "framework/util/unique_fd.h"
#include "platform/lidar_command/command_frame.h"
#include "tools/lidarflash/upload.h"

namespace qz::lidarflash {
namespace {

using namespace std::chrono_literals;

// Ten rounds with half a second after each: about five seconds until the interface is given up.
constexpr int kUpRounds = 10;
constexpr auto kUpRoundPause = 500ms;

// Carries no traffic; it only gives the interface ioctls a descriptor to work on.
UniqueFd control_socket() { return UniqueFd(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)); }

// The request starts zeroed and at most IFNAMSIZ - 1 characters are copied, so the name stays
// terminated; string::copy adds no terminator itself.
ifreq request_for(const std::string& interface) {
  ifreq request{};
  interface.copy(request.ifr_name, IFNAMSIZ - 1);
  return request;
}

// The kernel hands addresses back as a generic sockaddr; for these IPv4 requests its contents are
// a sockaddr_in.
std::optional<std::string> address_text(const sockaddr& address) {
  char text[INET_ADDRSTRLEN] = {};
  const auto& ipv4 = reinterpret_cast<const sockaddr_in&>(address);
  if (!::inet_ntop(AF_INET, &ipv4.sin_addr, text, sizeof text)) return std::nullopt;
  return std::string(text);
}

std::optional<short> read_flags(const UniqueFd& socket, const std::string& interface) {
  ifreq request = request_for(interface);
  if (::ioctl(socket.get(), SIOCGIFFLAGS, &request) != 0) return std::nullopt;
  return request.ifr_flags;
}

// Serves the address and the netmask alike: ifr_addr and ifr_netmask share storage in ifreq, and
// `which` tells the kernel what the value means. The result of inet_pton is not looked at, so
// callers check the text with is_ipv4 first.
bool set_address(const UniqueFd& socket, const std::string& interface, unsigned long which,
                 const std::string& text) {
  ifreq request = request_for(interface);
  auto& ipv4 = reinterpret_cast<sockaddr_in&>(request.ifr_addr);
  ipv4.sin_family = AF_INET;
  ::inet_pton(AF_INET, text.c_str(), &ipv4.sin_addr);
  return ::ioctl(socket.get(), which, &request) == 0;
}

// inet_pton gives 1 only for four full decimal numbers; "192.168.1" is refused.
bool is_ipv4(const std::string& text) {
  in_addr parsed;
  return ::inet_pton(AF_INET, text.c_str(), &parsed) == 1;
}

}  // namespace

std::optional<NetworkState> read_interface_state(const std::string& interface) {
  const UniqueFd socket = control_socket();
  if (!socket) {
    report("open ioctl socket failed, errno = %d", errno);
    return std::nullopt;
  }
  const auto flags = read_flags(socket, interface);
  if (!flags) {
    report("query %s flags failed, errno = %d", interface.c_str(), errno);
    return std::nullopt;
  }
  NetworkState state{.read = true, .was_up = (*flags & IFF_UP) != 0};
  ifreq request = request_for(interface);
  if (::ioctl(socket.get(), SIOCGIFADDR, &request) != 0) {
    // An interface without an address is a valid state, returned with had_address false; other
    // errors give nothing.
    if (errno == EADDRNOTAVAIL) return state;
    report("query %s addr failed, errno = %d", interface.c_str(), errno);
    return std::nullopt;
  }
  const auto address = address_text(request.ifr_addr);
  if (!address) {
    report("convert %s addr failed, errno = %d", interface.c_str(), errno);
    return std::nullopt;
  }
  state.had_address = true;
  state.address = *address;
  // The previous ioctl wrote its answer into the request, so it is built anew.
  request = request_for(interface);
  // A netmask that cannot be queried is no failure. It stays empty, and the restore then falls
  // back to kRestoreNetmask.
  if (::ioctl(socket.get(), SIOCGIFNETMASK, &request) == 0) {
    const auto netmask = address_text(request.ifr_netmask);
    if (!netmask) {
      report("convert %s netmask failed, errno = %d", interface.c_str(), errno);
      return std::nullopt;
    }
    state.netmask = *netmask;
  }
  return state;
}

bool is_laser_subnet_ip(const std::string& address) {
  in_addr parsed{};
  if (::inet_pton(AF_INET, address.c_str(), &parsed) != 1) return false;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(&parsed.s_addr);
  return bytes[0] == 192 && bytes[1] == 168;
}

// Each failure, even of opening the socket, costs one round and is tried again. True is returned
// only after the up flag has been read from the kernel.
bool ensure_interface_up(const std::string& interface) {
  const char* name = interface.c_str();
  for (int round = 1; round <= kUpRounds; ++round) {
    const UniqueFd socket = control_socket();
    if (!socket) {
      report("open flag socket failed, errno = %d", errno);
    } else if (const auto flags = read_flags(socket, interface); !flags) {
      report("read %s flags failed, errno = %d", name, errno);
    } else if ((*flags & IFF_UP) != 0) {
      report("%s already up, flags = 0x%x", name, static_cast<unsigned>(*flags));
      return true;
    } else {
      ifreq request = request_for(interface);
      // SIOCSIFFLAGS takes the whole set of flags, so the present ones are kept and IFF_UP is
      // added.
      request.ifr_flags = static_cast<short>(*flags | IFF_UP);
      if (::ioctl(socket.get(), SIOCSIFFLAGS, &request) != 0) {
        // An accepted request is not enough; the flag is read back, and if it is still missing the
        // round ends in the pause.
        report("set %s up failed, errno = %d", name, errno);
      } else if (const auto after = read_flags(socket, interface); after && (*after & IFF_UP)) {
        report("%s up ready, flags = 0x%x", name, static_cast<unsigned>(*after));
        return true;
      }
    }
    report("wait %s up retry %u/%u", name, round, kUpRounds);
    std::this_thread::sleep_for(kUpRoundPause);
  }
  report("%s up failed after retries", name);
  return false;
}

// The address goes first because Linux resets the netmask to the default of the address's class
// when an address is set; a netmask set before it would be lost.
bool configure_interface_ipv4(const std::string& interface, const std::string& address,
                              const std::string& netmask) {
  const char* name = interface.c_str();
  const UniqueFd socket = control_socket();
  if (!socket) {
    report("open config socket failed, errno = %d", errno);
    return false;
  }
  if (!is_ipv4(address)) {
    report("invalid local ip: %s", address.c_str());
    return false;
  }
  if (!set_address(socket, interface, SIOCSIFADDR, address)) {
    report("set %s addr %s failed, errno = %d", name, address.c_str(), errno);
    return false;
  }
  if (!is_ipv4(netmask)) {
    report("invalid netmask: %s", netmask.c_str());
    return false;
  }
  if (!set_address(socket, interface, SIOCSIFNETMASK, netmask)) {
    report("set %s netmask %s failed, errno = %d", name, netmask.c_str(), errno);
    return false;
  }
  report("configured %s ipv4 = %s netmask = %s", name, address.c_str(), netmask.c_str());
  return true;
}

bool laser_prepare_network(NetworkState& saved) {
  const std::string interface = lidar::kInterface;
  const auto state = read_interface_state(interface);
  if (!state) return false;
  // Stored before the first change, so the caller can restore even when a step below fails.
  saved = *state;
  std::string address = kTemporaryHostAddress;
  if (saved.had_address) {
    report("current %s ipv4 = %s netmask = %s", lidar::kInterface, saved.address.c_str(),
           saved.netmask.empty() ? "unknown" : saved.netmask.c_str());
    if (is_laser_subnet_ip(saved.address)) {
      address = saved.address;
    } else {
      report("%s ipv4 is outside laser subnet, switch to temporary host ip %s", lidar::kInterface,
             kTemporaryHostAddress);
    }
  } else {
    report("%s has no ipv4, assign temporary host ip %s", lidar::kInterface, kTemporaryHostAddress);
  }
  return ensure_interface_up(interface) &&
         configure_interface_ipv4(interface, address, kUpgradeNetmask);
}

bool laser_restore_network(const NetworkState& saved) {
  if (saved.read && saved.had_address) {
    // Writes the old address even if it was kept for the upgrade, since the netmask was changed in
    // any case.
    return configure_interface_ipv4(lidar::kInterface, saved.address,
                                    saved.netmask.empty() ? kRestoreNetmask : saved.netmask);
  }
  report("original %s had no ipv4, keep temporary host ip %s", lidar::kInterface,
         kTemporaryHostAddress);
  return configure_interface_ipv4(lidar::kInterface, kTemporaryHostAddress, kRestoreNetmask);
}

}  // namespace qz::lidarflash
