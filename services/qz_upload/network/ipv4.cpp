#include "services/qz_upload/network/ipv4.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netdb.h>

#include <fstream>
#include <memory>
#include <sstream>

#include "framework/log/log.h"
#include "framework/util/files.h"

namespace qz {
namespace {

constexpr const char* kResolvConf = "/etc/resolv.conf";

std::string to_text(in_addr address) {
  char text[INET_ADDRSTRLEN];
  return inet_ntop(AF_INET, &address, text, sizeof text);
}

in_addr address_of(const sockaddr* address) {
  return reinterpret_cast<const sockaddr_in*>(address)->sin_addr;
}

}  // namespace

std::optional<in_addr> upload_parse_ipv4(const std::string& text) {
  in_addr address{};
  return inet_pton(AF_INET, text.c_str(), &address) == 1 ? std::optional(address) : std::nullopt;
}

bool upload_is_same_subnet(const std::string& address, const IPv4InterfaceInfo& interface) {
  const auto parsed = upload_parse_ipv4(address);
  return parsed && ((parsed->s_addr ^ interface.address.s_addr) & interface.netmask.s_addr) == 0;
}

std::optional<IPv4InterfaceInfo> upload_get_interface_ipv4_info(const std::string& name) {
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) {
    QZ_LOG_ERROR("upload getifaddrs failed for %s", name.c_str());
    return std::nullopt;
  }
  const std::unique_ptr<ifaddrs, void (*)(ifaddrs*)> owner(list, freeifaddrs);
  for (const ifaddrs* entry = list; entry; entry = entry->ifa_next) {
    if (entry->ifa_name == name && entry->ifa_addr && entry->ifa_netmask &&
        entry->ifa_addr->sa_family == AF_INET) {
      const in_addr address = address_of(entry->ifa_addr);
      return IPv4InterfaceInfo{to_text(address), address, address_of(entry->ifa_netmask)};
    }
  }
  return std::nullopt;
}

std::optional<std::string> upload_get_interface_gateway(const std::string& name) {
  std::ifstream table("/proc/net/route");
  if (!table) QZ_LOG_ERROR("upload open /proc/net/route failed");
  for (std::string line; std::getline(table, line);) {
    std::string interface, destination;
    in_addr gateway{};
    if (std::istringstream(line) >> interface >> destination >> std::hex >> gateway.s_addr &&
        interface == name && destination == "00000000") {
      return to_text(gateway);
    }
  }
  return std::nullopt;
}

std::vector<std::string> upload_get_nameservers() {
  std::ifstream file(kResolvConf);
  if (!file) QZ_LOG_WARN("upload open /etc/resolv.conf failed");
  std::vector<std::string> servers;
  for (std::string line; std::getline(file, line);) {
    std::string keyword, text;
    std::istringstream(line) >> keyword >> text;
    const auto address = upload_parse_ipv4(text);
    if (keyword == "nameserver" && address) servers.push_back(to_text(*address));
  }
  return servers;
}

void upload_cleanup_resolv_entries(const std::string& name) {
  std::ifstream file(kResolvConf);
  std::string kept;
  bool changed = false;
  for (std::string line; std::getline(file, line);) {
    const bool tagged = line.ends_with("# " + name);
    if (!tagged) kept += line + '\n';
    changed |= tagged;
  }
  // This runs five times a second outside upload mode, so the flash is spared when it can be.
  if (changed && !replace_file(kResolvConf, kept)) {
    QZ_LOG_WARN("the name servers of %s stay in %s", name.c_str(), kResolvConf);
  }
}

std::set<std::string> upload_resolve_ipv4_addresses(const std::string& host) {
  const addrinfo hints{.ai_family = AF_INET, .ai_socktype = SOCK_STREAM};
  addrinfo* list = nullptr;
  if (const int error = getaddrinfo(host.c_str(), nullptr, &hints, &list)) {
    QZ_LOG_WARN("upload resolve host failed host=%s err=%s", host.c_str(), gai_strerror(error));
    return {};
  }
  const std::unique_ptr<addrinfo, void (*)(addrinfo*)> owner(list, freeaddrinfo);
  std::set<std::string> addresses;
  for (const addrinfo* entry = list; entry; entry = entry->ai_next) {
    addresses.insert(to_text(address_of(entry->ai_addr)));
  }
  return addresses;
}

}  // namespace qz
