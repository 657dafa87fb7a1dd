#pragma once

// Serial-port connections over Bluetooth, each of which appears as a local socket. The functions
// are thread-safe; a server or a client belongs to one thread at a time.

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

#include "framework/util/result.h"
#include "framework/util/unique_fd.h"
#include "platform/bluetooth/adapter.h"

namespace qz {

inline constexpr Result kErrBtBadArgument = 0x01050003;
inline constexpr Result kErrBtTimeout = 0x01050006;

inline constexpr unsigned kBtVendorDefault = 0;

using BtService = platform::bluetooth::Service;
using BtServer = std::unique_ptr<platform::bluetooth::RfcommServer>;

struct BtClient {
  UniqueFd socket;
  platform::bluetooth::Address address{};
};

// Both give -1 once the stack is up. The parameter, at most 127 characters, is the folder of the
// stack's settings.
Result hal_bt_set_vendor(unsigned vendor);
Result hal_bt_set_vendor_init_param(std::string_view parameter);

// The first call brings the stack up.
Result hal_bt_server_open(const BtService& service, BtServer& server);
Result hal_bt_server_accept(BtServer& server, BtClient& client, std::chrono::milliseconds timeout);
Result hal_bt_server_close(BtServer& server);

// -1 for a client that is not connected.
inline int hal_bt_client_get_socket_fd(const BtClient& client) { return client.socket.get(); }
Result hal_bt_client_close(BtClient& client);

std::string hal_bt_get_local_name();

// The name has 1 to 248 bytes.
Result hal_bt_set_local_name(std::string_view name);

}  // namespace qz
