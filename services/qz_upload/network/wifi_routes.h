#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "services/qz_upload/network/ipv4.h"

namespace qz {

inline constexpr const char* kUploadWifiIfName = "wlan1";
inline constexpr const char* kUploadApIfName = "wlan0";

// Pins an upload's traffic to the Wi-Fi station, although the lidar, the access point and the modem
// have routes too, and takes back exactly what it added. Belongs to one thread.
class WifiRoutes {
 public:
  explicit WifiRoutes(std::string route_probe_address)
      : route_probe_address_(std::move(route_probe_address)) {}

  // Makes sure that the station has a default route. False when it cannot carry an upload.
  bool upload_prepare_wifi_runtime_network();

  // Host routes to the gateway and the name servers, and to the store that a command names. After a
  // failure, which is logged, the upload takes whatever routes there are.
  void upload_prepare_wifi_dns_routes();
  void upload_prepare_wifi_upload_routes(std::string_view command_json);

  void upload_cleanup_wifi_runtime_network();

 private:
  struct UploadRouteContext {
    IPv4InterfaceInfo interface;
    std::optional<std::string> gateway;
  };

  static std::optional<UploadRouteContext> upload_get_route_context();
  std::optional<UploadRouteContext> context_for_pinning(const char* what);
  bool upload_ensure_wifi_default_route(UploadRouteContext& context);
  void upload_prepare_wifi_host_routes(const UploadRouteContext& context, const std::string& host,
                                       const char* label);
  void upload_apply_host_route(const UploadRouteContext& context, const std::string& destination);

  const std::string route_probe_address_;
  std::optional<std::string> added_gateway_;
  std::set<std::string> added_hosts_;
};

}  // namespace qz
