#pragma once

#include <array>
#include <mutex>
#include <thread>

#include "framework/hal/bluetooth/bluetooth.h"
#include "services/qz_ux/app_link/link.h"

namespace qz::ux {

// The app link's Bluetooth clients. All may send commands, but only the newest is answered.
// Thread-safe, but for opening and closing, which do not overlap.
class BluetoothLinks {
 public:
  // `device_state` goes into the answer to each heartbeat. Does nothing when already open.
  Result pad_server_bt_init(CommandTable commands, std::function<AppDeviceState()> device_state);
  void pad_server_bt_deinit();

  LinkRole& current() { return current_; }

  // Once a second: releases the current client when it has fallen silent.
  void supervise();

 private:
  struct Client {
    BtClient connection;
    MccLink link;  // empty while the slot is free
  };

  Result open_server();
  void add_client(BtClient connection);
  void pad_server_bt_link_event_handler(const MccLink& closed);
  void pad_server_bt_link_heart_beat_handler(slam_heart_beat heartbeat);
  void pad_server_bt_link_cleanup(const MccLink& link);

  CommandTable commands_;
  std::function<AppDeviceState()> device_state_;
  LinkRole current_;

  std::mutex mutex_;
  std::array<Client, 32> clients_;
  unsigned silent_seconds_ = 0;

  BtServer server_;
  MccInstance instance_;
  std::jthread accept_thread_;
};

}  // namespace qz::ux
