#include "services/qz_nav/gnss/ux_commands.h"

#include "framework/log/log.h"

namespace qz::nav {
namespace {

// A short payload replaces only the value's first bytes.
template <typename Value>
Value overlaid(Value value, ByteView payload) {
  std::memcpy(static_cast<void*>(&value), payload.data(), std::min(payload.size(), sizeof value));
  return value;
}

void set_flag(std::atomic<bool>& flag, const char* name, ByteView payload) {
  const auto value = overlaid<std::uint8_t>(flag, payload);
  flag = value != 0;
  QZ_LOG_INFO("cxn:ux cmd set %s=%d len=%zu", name, value, payload.size());
}

void set_calibration_mode(UxSettings& settings, ByteView payload) {
  const auto mode = overlaid<std::int32_t>(settings.calibration_mode, payload);
  settings.gnss__set_calibration_mode(mode);
  QZ_LOG_INFO("cxn:ux cmd set cal mode=%d len=%zu", mode, payload.size());
}

void set_tilt_parameters(TILT_MEASURE_PARAM_STRUCT& tilt, ByteView payload) {
  tilt = overlaid(tilt, payload);
  QZ_LOG_INFO(
      "cxn:antenna ux cmd set tilt param data_divider=%d antena_height=%.6lf enable=%d "
      "tilt_mode=%d gnsstype=%d len=%zu",
      tilt.data_divider, tilt.antena_height, tilt.enable, tilt.tilt_mode, tilt.gnsstype,
      payload.size());
}

void set_position_divider(UxSettings& settings, std::uint32_t period) {
  const std::uint32_t divider = period == 0 ? 10 : period * 10 / 100;
  settings.pos_div = divider;
  QZ_LOG_INFO("gnss pos div is %u, original is %u", divider, period);
}

void ui_to_data_cmd__reply_data__parser(UxSettings& settings, GnssService& gnss, std::uint16_t type,
                                        ByteView payload) {
  const auto number = record_from<std::uint32_t>(payload);
  switch (type) {
    case NAV_UX_CMD_DIFF_DATA:
      return gnss.write_diff_data_to_board(payload);
    case NAV_UX_CMD_CALIB_MODE:
      return set_calibration_mode(settings, payload);
    case NAV_UX_CMD_SAVE_IMU_MODE:
      return set_flag(settings.save_imu_mode, "save imu flag", payload);
    case NAV_UX_CMD_RAW_IMU_OUTPUT:
      return set_flag(settings.raw_imu_output, "raw imu out_flag", payload);
    case NAV_UX_CMD_TILT_PARAM:
      return set_tilt_parameters(settings.tilt_param, payload);
    case NAV_UX_CMD_SAVE_IMU_LOG:
      return set_flag(settings.save_imu_log, "save imu log flag", payload);
    case NAV_UX_CMD_ANGLE_MASK:
      if (number) gnss.gnss_user_config_angle_mask(*number);
      break;
    case NAV_UX_CMD_RTK_TIMEOUT:
      if (number) gnss.gnss_user_config_rtk_timeout(*number);
      break;
    case NAV_UX_CMD_RESET_EPHEM:
      gnss.gnss_user_config_reset_ephem();
      break;
    case NAV_UX_CMD_POS_DIV:
      if (number) set_position_divider(settings, *number);
      break;
    case NAV_UX_CMD_BOARD_PARAM:
      gnss.gnss_user_config_board_parm(payload);
      break;
  }
}

}  // namespace

void data_cmd_parses_init(DataLink& link, UxSettings& settings, GnssService& gnss) {
  for (int type = NAV_UX_CMD_DIFF_DATA; type <= NAV_UX_CMD_BOARD_PARAM; ++type) {
    link.dataProcess_data_parser_register(
        static_cast<NAV_UX_DATA_TYPE>(type),
        std::bind_front(ui_to_data_cmd__reply_data__parser, std::ref(settings), std::ref(gnss)));
  }
}

}  // namespace qz::nav
