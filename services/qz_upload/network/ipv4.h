#pragma once

// What the system knows about its IPv4 network. Addresses are dotted quads, printed from numbers.

#include <netinet/in.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace qz {

struct IPv4InterfaceInfo {
  std::string address_text;
  in_addr address{};
  in_addr netmask{};
};

std::optional<in_addr> upload_parse_ipv4(const std::string& text);
bool upload_is_same_subnet(const std::string& address, const IPv4InterfaceInfo& interface);

std::optional<IPv4InterfaceInfo> upload_get_interface_ipv4_info(const std::string& name);

// The gateway of the interface's default route.
std::optional<std::string> upload_get_interface_gateway(const std::string& name);

// In the order of /etc/resolv.conf.
std::vector<std::string> upload_get_nameservers();

// Drops the lines that the DHCP client has tagged with the interface.
void upload_cleanup_resolv_entries(const std::string& name);

std::set<std::string> upload_resolve_ipv4_addresses(const std::string& host);

}  // namespace qz
