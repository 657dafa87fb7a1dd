#pragma once

// The receiver-protocol server: field-survey software on TCP port 1212, test commands on port
// 666, and what qz_nav sends for them. Two threads: one opens the ports and then polls the link
// to qz_nav every 5 ms, forwarding its data; the other waits on the sockets and runs the commands.

#include <array>
#include <cstdint>
#include <thread>

#include "framework/protocol/qzp.h"
#include "services/qz_ux/core/core.h"
#include "services/qz_ux/qzp/dispatcher.h"
#include "services/qz_ux/qzp_groups/groups.h"
#include "services/qz_ux/qzp_groups/pushes.h"
#include "services/qz_ux/rtk_net/net_server.h"

namespace qz::ux {

inline constexpr std::uint16_t kQzpPort = 1212;
inline constexpr std::uint16_t kTestCommandPort = 666;

// The device as the command groups see it.
class CoreDevice final : public qzp::Device {
 public:
  CoreDevice(Core& core, NetServer& net) : core_(core), net_(net) {}

  bool send(ByteView frames, int io) override;
  void send_to_test_port(ByteView text) override;
  void to_nav(NAV_UX_DATA_TYPE type, ByteView payload) override;
  std::optional<std::int32_t> gnss_setting(GnssSetting setting) override;
  void set_gnss_setting(GnssSetting setting, std::int32_t value) override;
  qzp::DeviceFacts facts() override;
  qzp::WifiPlaceholder wifi_placeholder() override;
  void shutdown() override;
  Result reboot(std::chrono::microseconds delay) override;

 private:
  Core& core_;
  NetServer& net_;
};

class RtkQzp {
 public:
  explicit RtkQzp(Core& core);

  // Starts the server. False, logged, when its thread cannot start.
  bool rtk_qzp_task_start();

  // The stored elevation mask and output rates, once the settings are open.
  void gnss_config_init() { groups_.gnss_config_init(); }

  // Closes both ports and every client, before the service is restarted.
  void rtk_qzp_server_close();

 private:
  struct ClientDecoder {
    std::uint64_t connection = 0;
    QzpDecoder decoder;
  };

  void rtk_qzp_init();
  void ux_cmd_parses_init();
  void dsm_data_readfrom_wifi(ClientId client, ByteView bytes);

  Core& core_;
  NetServer net_;
  CoreDevice device_;
  qzp::Groups groups_;
  qzp::Pushes pushes_;
  qzp::Dispatcher dispatcher_;
  std::array<ClientDecoder, kClientPlaces> decoders_;  // the event thread's
  std::jthread event_thread_;
  std::jthread task_thread_;
};

}  // namespace qz::ux
