#include "services/qz_upload/network/wifi_routes.h"

#include <algorithm>
#include <utility>

#include "framework/log/log.h"
#include "framework/util/process.h"
#include "services/qz_upload/engine/json.h"
#include "services/qz_upload/s3/endpoint.h"

namespace qz {
namespace {

bool upload_run_command(const std::vector<std::string>& arguments, const char* what = "command") {
  const ProgramResult result = run_program_for_output(arguments);
  if (result.ok()) return true;
  std::string line;
  for (const std::string& argument : arguments) line += (line.empty() ? "" : " ") + argument;
  QZ_LOG_WARN("upload %s failed ret=%d cmd=%s", what, result.exit_code, line.c_str());
  return false;
}

void upload_flush_ap_runtime_address() {
  if (upload_get_interface_ipv4_info(kUploadApIfName) &&
      !upload_run_command({"ip", "-4", "addr", "flush", "dev", kUploadApIfName})) {
    QZ_LOG_WARN("upload flush stale ap address failed on %s", kUploadApIfName);
  }
}

}  // namespace

bool WifiRoutes::upload_prepare_wifi_runtime_network() {
  upload_flush_ap_runtime_address();
  auto context = upload_get_route_context();
  if (!context) {
    QZ_LOG_WARN("upload route context unavailable on %s", kUploadWifiIfName);
  } else if (!upload_ensure_wifi_default_route(*context)) {
    QZ_LOG_WARN("upload ensure default route failed on %s", kUploadWifiIfName);
  } else if (!upload_run_command({"ip", "route", "get", route_probe_address_})) {
    QZ_LOG_WARN("upload public route probe failed on %s", kUploadWifiIfName);
  } else {
    return true;
  }
  return false;
}

void WifiRoutes::upload_prepare_wifi_dns_routes() {
  const auto context = context_for_pinning("dns");
  if (!context) return;
  const std::vector<std::string> servers = upload_get_nameservers();
  std::set<std::string> destinations(servers.begin(), servers.end());
  destinations.insert(*context->gateway);
  for (const std::string& destination : destinations)
    upload_apply_host_route(*context, destination);
}

void WifiRoutes::upload_prepare_wifi_upload_routes(std::string_view command_json) {
  std::string error;
  const auto command = vlx::zk3::parseJson(command_json, error);
  if (!command) {
    QZ_LOG_WARN("upload credential json parse failed: %s", error.c_str());
    return;
  }
  const std::string host = vlx::zk3::parse_endpoint(vlx::zk3::textOf(*command, "endpoint")).host;
  const std::string bucket = vlx::zk3::textOf(*command, "bucket");
  if (host.empty() || bucket.empty()) return;

  if (const auto context = context_for_pinning("upload")) {
    upload_prepare_wifi_host_routes(*context, host, "endpoint");
    upload_prepare_wifi_host_routes(*context, bucket + '.' + host, "virtual-host");
  }
}

void WifiRoutes::upload_cleanup_wifi_runtime_network() {
  for (const std::string& host : std::exchange(added_hosts_, {})) {
    run_program({"ip", "route", "del", host + "/32"});
  }
  if (const auto gateway = std::exchange(added_gateway_, std::nullopt)) {
    run_program({"ip", "route", "del", "default", "via", *gateway, "dev", kUploadWifiIfName});
  }
  upload_cleanup_resolv_entries(kUploadWifiIfName);
}

std::optional<WifiRoutes::UploadRouteContext> WifiRoutes::upload_get_route_context() {
  const auto interface = upload_get_interface_ipv4_info(kUploadWifiIfName);
  if (!interface) return std::nullopt;
  return UploadRouteContext{*interface, upload_get_interface_gateway(kUploadWifiIfName)};
}

std::optional<WifiRoutes::UploadRouteContext> WifiRoutes::context_for_pinning(const char* what) {
  auto context = upload_get_route_context();
  if (context && upload_ensure_wifi_default_route(*context)) return context;
  QZ_LOG_WARN("upload %s unavailable on %s, skip %s route pin",
              context ? "default route" : "route context", kUploadWifiIfName, what);
  return std::nullopt;
}

// Without a default route, a name server in the station's own subnet is taken for its router.
bool WifiRoutes::upload_ensure_wifi_default_route(UploadRouteContext& context) {
  if (context.gateway) return true;
  const std::vector<std::string> servers = upload_get_nameservers();
  const auto server = std::ranges::find_if(servers, [&](const std::string& address) {
    return upload_is_same_subnet(address, context.interface);
  });
  if (server == servers.end()) {
    QZ_LOG_WARN("upload no same-subnet nameserver found on %s", kUploadWifiIfName);
    return false;
  }
  if (!upload_run_command({"ip", "route", "replace", "default", "via", *server, "dev",
                           kUploadWifiIfName, "src", context.interface.address_text})) {
    return false;
  }
  context.gateway = added_gateway_ = *server;
  QZ_LOG_INFO("upload add default route via %s dev %s", server->c_str(), kUploadWifiIfName);
  return true;
}

void WifiRoutes::upload_prepare_wifi_host_routes(const UploadRouteContext& context,
                                                 const std::string& host, const char* label) {
  const std::set<std::string> addresses = upload_resolve_ipv4_addresses(host);
  if (addresses.empty()) QZ_LOG_WARN("upload %s resolve empty host=%s", label, host.c_str());
  for (const std::string& address : addresses) upload_apply_host_route(context, address);
}

void WifiRoutes::upload_apply_host_route(const UploadRouteContext& context,
                                         const std::string& destination) {
  std::vector<std::string> command = {"ip", "route", "replace", destination + "/32"};
  if (!upload_is_same_subnet(destination, context.interface)) {
    command.insert(command.end(), {"via", *context.gateway});
  }
  command.insert(command.end(), {"dev", kUploadWifiIfName, "src", context.interface.address_text});
  if (upload_run_command(command, "route apply")) added_hosts_.insert(destination);
}

}  // namespace qz
