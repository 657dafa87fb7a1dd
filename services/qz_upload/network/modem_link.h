#pragma once

#include <atomic>
#include <chrono>

#include "services/qz_upload/network/network_settings.h"

namespace qz {

// Watches the 5G modem on usb0 and brings its network up. Once a probe has passed, only the modem's
// removal takes the link down.
class ModemLink {
 public:
  explicit ModemLink(NetworkSettings settings) : settings_(std::move(settings)) {}

  // One round, which may take seconds; gives the pause before the next. For one thread.
  std::chrono::milliseconds check();

  // These two are thread-safe.
  bool online() const { return online_; }
  void abandon() { online_ = false; }

 private:
  bool usb_net_ping_check() const;

  const NetworkSettings settings_;
  std::atomic<bool> online_ = false;
};

// Whether a supported modem is on the USB bus.
bool usb_net_device_online_check();

}  // namespace qz
