#include "services/qz_ux/app_link/bluetooth_links.h"

#include <fcntl.h>

#include "framework/hal/wifi/defaults.h"
#include "framework/util/text.h"
#include "framework/util/thread.h"

namespace qz::ux {
namespace {

using namespace std::chrono_literals;

constexpr unsigned kMaxSilentSeconds = 10;
constexpr auto kAcceptTimeout = 1s;
constexpr auto kStackSettleTime = 1s;
constexpr const char* kStackSettingsFolder = "/etc";
constexpr const char* kSerialPortProfile = "00001101-0000-1000-8000-00805F9B34FB";

// The stack comes up only once in the life of the process, and cannot be configured afterwards.
Result select_stack() {
  static const Result result = [] {
    if (hal_bt_set_vendor(kBtVendorDefault) != kOk) {
      QZ_LOG_ERROR("set bt vendor failed");
      return kErrFailed;
    }
    if (hal_bt_set_vendor_init_param(kStackSettingsFolder) == kOk) return kOk;
    QZ_LOG_ERROR("set bt vendor init param failed");
    return kErrFailed;
  }();
  return result;
}

void bt_device_name_init() {
  const std::string name = get_wifi_name(), present = hal_bt_get_local_name();
  QZ_LOG_INFO("bt local name: %s", present.c_str());
  if (present == name) return;
  QZ_LOG_INFO("bt device name not match, set bt device name: %s", name.c_str());
  if (const Result result = hal_bt_set_local_name(name); result == kOk) {
    QZ_LOG_INFO("set bt device name success: %s", name.c_str());
  } else {
    QZ_LOG_ERROR("set bt device name failed: %d", result);
  }
}

}  // namespace

Result BluetoothLinks::pad_server_bt_init(CommandTable commands,
                                          std::function<AppDeviceState()> device_state) {
  if (server_) return kOk;
  commands_ = std::move(commands);
  commands_.push_back(on_message(this, &BluetoothLinks::pad_server_bt_link_heart_beat_handler));
  device_state_ = std::move(device_state);

  if (select_stack() != kOk || open_server() != kOk) return kErrFailed;
  bt_device_name_init();
  instance_ = mcc_instance_create();
  if (!instance_) {
    hal_bt_server_close(server_);
    return kErrFailed;
  }
  accept_thread_ = start_thread("btAccept", [this](std::stop_token stop) {
    QZ_LOG_INFO("====== bt client accept ======");
    while (!stop.stop_requested()) {
      BtClient client;
      if (hal_bt_server_accept(server_, client, kAcceptTimeout) == kOk)
        add_client(std::move(client));
    }
  });
  return kOk;
}

Result BluetoothLinks::open_server() {
  const BtService service{
      .uuid = kSerialPortProfile, .channel = 1, .max_clients = 1, .name = "VOD UZ Eruvov"};
  QZ_LOG_INFO("====== bt server start ======");
  QZ_LOG_INFO("UUID: %s, channel: %d", service.uuid.c_str(), service.channel);
  const Result result = hal_bt_server_open(service, server_);
  if (result != kOk) {
    QZ_LOG_ERROR("bt server open failed, ret=%d", result);
    return result;
  }
  QZ_LOG_INFO("bt server open success, ret=%d", result);
  std::this_thread::sleep_for(kStackSettleTime);
  return kOk;
}

void BluetoothLinks::pad_server_bt_deinit() {
  QZ_LOG_INFO("close all bt client ...");
  accept_thread_ = {};
  instance_.reset();
  hal_bt_server_close(server_);
  const std::lock_guard lock(mutex_);
  for (const Client& client : clients_) {
    if (const MccLink link = client.link) pad_server_bt_link_cleanup(link);
  }
}

// The lock keeps the new link's first heartbeat, or its close, waiting until it is listed.
void BluetoothLinks::add_client(BtClient connection) {
  const std::lock_guard lock(mutex_);
  const auto slot = std::ranges::find(clients_, nullptr, &Client::link);
  if (slot == clients_.end()) {
    QZ_LOG_ERROR("bt client list is full, reject connect");
    hal_bt_client_close(connection);
    return;
  }
  const int number = static_cast<int>(slot - clients_.begin()) + 1;
  QZ_LOG_DEBUG("bt client %d address: %s", number, to_hex(connection.address).c_str());
  UniqueFd socket(::fcntl(hal_bt_client_get_socket_fd(connection), F_DUPFD_CLOEXEC, 0));
  const MccLink link =
      open_link(instance_, std::move(socket), commands_,
                std::bind_front(&BluetoothLinks::pad_server_bt_link_event_handler, this));
  if (!link) {
    QZ_LOG_ERROR("bt client %d mcc link init failed", number);
    hal_bt_client_close(connection);
    return;
  }
  *slot = {std::move(connection), link};
  current_.assign(link);
  silent_seconds_ = 0;
  QZ_LOG_INFO("bt client %d mcc link start success", number);
}

void BluetoothLinks::pad_server_bt_link_event_handler(const MccLink& closed) {
  QZ_LOG_INFO("#action-client# pad server bt linkIndex:%u closed", mcc_link_index(closed));
  const std::lock_guard lock(mutex_);
  pad_server_bt_link_cleanup(closed);
}

void BluetoothLinks::pad_server_bt_link_heart_beat_handler(slam_heart_beat heartbeat) {
  QZ_LOG_DEBUG("bt link clientType=%u, sessionId: %.100s", heartbeat.clientType,
               heartbeat.sessionId);
  heartbeat.sysStatus = static_cast<std::uint8_t>(device_state_());
  const std::lock_guard lock(mutex_);
  silent_seconds_ = 0;
  current_.send(from_device(heartbeat));
}

void BluetoothLinks::supervise() {
  const std::lock_guard lock(mutex_);
  const MccLink link = current_.link();
  if (!link || ++silent_seconds_ <= kMaxSilentSeconds) return;
  QZ_LOG_ERROR("#action-client# pad bt link heart beat recv timeout! release pad bt linkIndex:%u",
               mcc_link_index(link));
  pad_server_bt_link_cleanup(link);
}

// Under the lock.
void BluetoothLinks::pad_server_bt_link_cleanup(const MccLink& link) {
  const auto slot = std::ranges::find(clients_, link, &Client::link);
  if (slot == clients_.end()) return;
  if (link == current_.link()) current_.assign(nullptr);
  mcc_link_deinit(link);
  hal_bt_client_close(slot->connection);
  slot->link = nullptr;
  QZ_LOG_INFO("bt link client cleanup");
}

}  // namespace qz::ux
