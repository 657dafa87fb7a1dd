#pragma once

#include <atomic>
#include <optional>

#include "messages/lidar.h"
#include "services/qz_ux/app_link/link.h"
#include "services/qz_ux/app_link/system_monitor.h"

namespace qz::ux {

// What the device tells the app without being asked. One thread sends; any may call the setters.
class StatusSender {
 public:
  struct Links {
    LinkRole& main;
    LinkRole& other;
    LinkRole& bluetooth;
  };

  StatusSender(Core& core, Links links, const SystemMonitor& monitor)
      : core_(core), links_(links), monitor_(monitor) {}

  // Every tick. Only the latest event of a kind is sent, and none is kept for a later client.
  void relay_events();

  // Once a second.
  void send_status_group();

  void pad_server_slam_collapse_set() { slam_collapsed_ = true; }
  void pad_server_laser_link_event_set(const LASER_LINK_EVENT_STRUCT& event) {
    laser_link_event_.set(event);
  }
  void pad_server_pcap_rate_event_set(const PCAP_RATE_EVENT_STRUCT& event) {
    pcap_rate_event_.set(event);
  }
  void corrections_arrived() { rtcm_valid_ = true; }

 private:
  void pad_server_sys_status_send(const Reports& reports);
  void pad_server_rtk_status_send(const Reports& reports);
  void pad_server_project_basic_info_send();
  void pad_server_event_send();
  void pad_server_bt_link_upload_sta_wifi_connect_status_send();
  void pad_server_upload_project_status_send();
  void pad_server_error_code_send();

  Core& core_;
  const Links links_;
  const SystemMonitor& monitor_;
  std::atomic<bool> slam_collapsed_ = false;
  std::atomic<bool> rtcm_valid_ = false;
  Guarded<std::optional<LASER_LINK_EVENT_STRUCT>> laser_link_event_;
  Guarded<std::optional<PCAP_RATE_EVENT_STRUCT>> pcap_rate_event_;
};

}  // namespace qz::ux
