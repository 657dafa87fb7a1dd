#pragma once

// Every command group of the data port, and the state they keep.

#include <cstdint>
#include <optional>

#include "services/qz_ux/qzp/dispatcher.h"
#include "services/qz_ux/qzp_groups/gnss_group.h"
#include "services/qz_ux/qzp_groups/subscriptions.h"
#include "services/qz_ux/qzp_groups/system_group.h"

namespace qz::ux::qzp {

// The serial-port group: a baud-rate code that is only kept and reported.
class ComGroup {
 public:
  explicit ComGroup(Device& device) : device_(device) {}
  std::optional<std::size_t> qz_cmd_one_com_set_parse(ByteView command, const Request& request);
  std::optional<std::size_t> qz_cmd_one_com_get_parse(ByteView command, const Request& request);

 private:
  Device& device_;
  std::uint16_t baud_ = 9;  // 115200 baud
};

// The data-link group: corrections for the receiver, and fixed modes.
std::optional<std::size_t> qz_cmd_one_datalink_set_parse(Device& device, ByteView command,
                                                         const Request& request);
std::optional<std::size_t> qz_cmd_one_datalink_get_parse(Device& device, ByteView command,
                                                         const Request& request);

// The system-status group: one composite answer.
std::optional<std::size_t> qz_cmd_one_systemstatus_get_parse(Device& device, ByteView command,
                                                             const Request& request);

// The Wi-Fi group: acknowledged and fixed; the device's Wi-Fi is the app's.
std::optional<std::size_t> qz_cmd_one_wifi_set_parse(Device& device, ByteView command,
                                                     const Request& request);
std::optional<std::size_t> qz_cmd_one_wifi_get_parse(Device& device, ByteView command,
                                                     const Request& request);

// Groups for hardware this device does not have: their commands are checked and do nothing.
std::optional<std::size_t> qz_cmd_one_checked_parse(ByteView command, const Request& request);

class Groups {
 public:
  explicit Groups(Device& device)
      : device_(device),
        subscriptions_(device),
        gnss_(device, subscriptions_),
        system_(device),
        com_(device) {}

  // Loads the stored elevation mask and rates, once the settings are open.
  void gnss_config_init();

  void install(Dispatcher& dispatcher);

  const Subscriptions& subscriptions() const { return subscriptions_; }

 private:
  Device& device_;
  Subscriptions subscriptions_;
  GnssGroup gnss_;
  SystemGroup system_;
  ComGroup com_;
};

}  // namespace qz::ux::qzp
