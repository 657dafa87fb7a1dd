/*
 * Brings the Bluetooth stack up on demand and hands serial-port connections out as sockets. The
 * vendor and parameter are kept under one mutex and frozen once the adapter is enabled, so they
 * have to be set before the first server is opened. An open server then accepts connections, each
 * of which fills a client that owns its socket.
 */
#include "framework/hal/bluetooth/bluetooth.h"

#include <sys/socket.h>

#include <mutex>

namespace qz {
namespace {

namespace stack = platform::bluetooth;

constexpr unsigned kLastVendor = 2;
constexpr std::size_t kMaxParameterLength = 127;
constexpr std::size_t kMaxNameBytes = 248;
constexpr Result kErrAlreadyUp = -1;

struct {
  std::mutex mutex;
  bool up = false;
  unsigned vendor = kBtVendorDefault;
  std::string parameter;
} s_stack;

// Only the default vendor's stack is on this board.
bool bring_up() {
  const std::lock_guard lock(s_stack.mutex);
  // A failed enable leaves `up` false, so the next open tries again. Vendors 1 and 2 pass the
  // setter but give false here.
  s_stack.up = s_stack.up ||
               (s_stack.vendor == kBtVendorDefault && stack::enable_adapter(s_stack.parameter));
  return s_stack.up;
}

}  // namespace

Result hal_bt_set_vendor(unsigned vendor) {
  if (vendor > kLastVendor) return kErrBtBadArgument;
  const std::lock_guard lock(s_stack.mutex);
  if (s_stack.up) return kErrAlreadyUp;
  s_stack.vendor = vendor;
  return kOk;
}

Result hal_bt_set_vendor_init_param(std::string_view parameter) {
  if (parameter.size() > kMaxParameterLength) return kErrBtBadArgument;
  const std::lock_guard lock(s_stack.mutex);
  if (s_stack.up) return kErrAlreadyUp;
  s_stack.parameter = parameter;
  return kOk;
}

Result hal_bt_server_open(const BtService& service, BtServer& server) {
  if (!bring_up()) return kErrNotReady;
  server = stack::RfcommServer::open(service);
  return server ? kOk : kErrFailed;
}

Result hal_bt_server_accept(BtServer& server, BtClient& client, std::chrono::milliseconds timeout) {
  if (!server) return kErrBtBadArgument;
  const auto connection = server->accept(timeout);
  if (!connection) return kErrBtTimeout;
  // Reached only with a connection: after a timeout the caller's client is still what it was.
  client = {UniqueFd(connection->socket), connection->peer};
  return kOk;
}

Result hal_bt_server_close(BtServer& server) {
  // The exchanged pointer is destroyed at the end of this statement, which ends the server. A
  // second close finds null and gives kErrBtBadArgument.
  return std::exchange(server, nullptr) ? kOk : kErrBtBadArgument;
}

// The shutdown also ends the connection for whoever holds a duplicate of the socket.
Result hal_bt_client_close(BtClient& client) {
  if (!client.socket) return kErrBtBadArgument;
  ::shutdown(client.socket.get(), SHUT_RDWR);
  client = {};
  return kOk;
}

std::string hal_bt_get_local_name() { return stack::local_name(); }

Result hal_bt_set_local_name(std::string_view name) {
  if (name.empty() || name.size() > kMaxNameBytes) return kErrBtBadArgument;
  return stack::set_local_name(name) ? kOk : kErrFailed;
}

}  // namespace qz
