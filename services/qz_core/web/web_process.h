#pragma once

// What the web configuration API asks of the other services: commands over the bus, one at a
// time, and the status records they publish anyway.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "framework/util/bytes.h"
#include "framework/util/result.h"
#include "libs/gnss/records/records.h"
#include "messages/status.h"
#include "messages/tilt.h"
#include "messages/web.h"

namespace qz::web {

using gnss::DAT_STRUCT_BLH;

inline constexpr Result kErrTimeout = 0x01030004;

struct SYS_INFO_STRUCT {
  std::string dev_name, sn, pn, fw_ver;
};

struct IMU_CALIB_STATUS {
  std::uint8_t calib_state = 0;
  std::uint8_t current_status = 0;
  std::uint8_t ready_to_calib = 0;
};

struct WIFI_INFO_STRUCT {
  std::int32_t channel = 0;
  std::uint8_t mode = 0;
  std::string ssid;
};

class WebProcess {
 public:
  explicit WebProcess(std::string device_info_key) : device_info_key_(std::move(device_info_key)) {}

  // Each gives a product result code. A command waits up to 5 s for its answer; a second command
  // waits for the first.
  Result request_reboot();
  Result imu_calib_control(std::uint8_t mode);
  Result imu_calib_save_data(std::uint8_t enable);
  Result imu_calib_save_log(std::uint8_t enable);
  Result wifi_info(WIFI_INFO_STRUCT& out);
  Result set_wifi(std::int32_t channel, std::uint8_t mode);
  Result system_info(SYS_INFO_STRUCT& out) const;
  Result imu_calib_progress(MSG_IMU_CALIB_STATUS& out) const;
  Result imu_calib_status(IMU_CALIB_STATUS& out) const;
  Result gnss_blh(DAT_STRUCT_BLH& out) const;

  // The bus handlers that a deployment subscribes; other sizes are ignored.
  void web_process_cmd_ack(ByteView payload);
  void web_process_imu_calib_status(ByteView payload);
  void web_process_blh_info(ByteView payload);
  void web_process_nav_notify(ByteView payload);

  // "devType", "SN" and "customWeb" of the protected device information file.
  struct DeviceIdentity {
    std::string name, sn;
    std::uint8_t custom = 0;
  };
  std::optional<DeviceIdentity> get_device_info() const;

 private:
  struct Context {
    std::atomic<bool> received{false};
    std::atomic<bool> success{false};
  };

  Result exchange(Context& context, WebCommand command, std::uint8_t value = 0,
                  std::int32_t channel = 0);

  const std::string device_info_key_;
  std::mutex s_mtx_request;
  Context s_reboot_ctx, s_imu_calib_control_ctx, s_imu_calib_save_data_ctx,
      s_imu_calib_save_log_ctx, s_wifi_ctx;
  WIFI_INFO_STRUCT wifi_answer_;  // written before s_wifi_ctx.received

  mutable std::mutex s_mtx_data;
  std::optional<MSG_IMU_CALIB_STATUS> calib_status_;
  std::optional<DAT_STRUCT_BLH> blh_;
  std::optional<NAV_NOTIFY_STRUCT> nav_notify_;
};

}  // namespace qz::web
