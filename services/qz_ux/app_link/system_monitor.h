#pragma once

#include "framework/util/sys_info.h"
#include "services/qz_ux/app_link/link.h"
#include "services/qz_ux/core/core.h"

namespace qz::ux {

inline std::uint32_t emmc_free_mb(const SysInfo& sample) {
  return sample.emmc_total_mb - sample.emmc_used_mb;
}
inline std::uint32_t tfcard_free_mb(const SysInfo& sample) {
  return sample.tfcard_total_mb - sample.tfcard_used_mb;
}

// Watches the board: the card, whose faults it raises, and the lidar's Ethernet link. One thread at
// a time feeds it; the const functions are for any.
class SystemMonitor {
 public:
  SystemMonitor(Core& core, AppSender& app) : core_(core), app_(app) {}

  // Samples the board and takes the sample.
  void refresh();
  void take(const SysInfo& sample);

  SysInfo sample() const { return sample_.get(); }
  void log_card() const;
  void log_statistics() const;

  // Tells a new client when the Ethernet link is too slow for the lidar.
  void greet_client() const;

 private:
  static constexpr std::uint16_t kNominalSpeedMbps = 100;

  void check_card(const SysInfo& sample);
  void check_file_system();
  void check_ethernet(const SysInfo& sample);

  Core& core_;
  AppSender& app_;
  Guarded<SysInfo> sample_;
  Guarded<slam_lan_link_speed_event> speed_event_{
      {.oldSpeed = kNominalSpeedMbps, .newSpeed = kNominalSpeedMbps}};
  std::int32_t speed_mbps_ = kNominalSpeedMbps;
  std::int32_t carrier_ = 1;
  bool file_system_checked_ = false;
};

}  // namespace qz::ux
