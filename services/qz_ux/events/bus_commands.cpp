#include "services/qz_ux/events/bus_commands.h"

#include "framework/log/log.h"
#include "services/qz_ux/wifi/channel.h"

namespace qz::ux {
namespace {

Result fix_wifi_channel(SystemActions& actions, int channel) {
  constexpr std::chrono::seconds kRestartDelay{1};
  const int present = ux_read_wifi_channel(kHostapdConfigPath);
  Result result = ux_usr_wifi_cfg_make(channel);
  if (result == kOk && channel != present) {
    QZ_LOG_INFO("update wifi channel:%d --> %d", present, channel);
    result = ux_set_sys_wifi_channel(channel);
    actions.ux_wifi_restart_delay_ms(kRestartDelay);
  }
  QZ_LOG_INFO("fix wifi channel:%d, result:%d", channel, result);
  return result;
}

Result set_wifi_parameter(SystemActions& actions, const WEB_CMD_STRUCT& command) {
  constexpr std::uint8_t kAutomatic = 0, kFixed = 1;
  if (command.value == kFixed) return fix_wifi_channel(actions, command.channel);
  if (command.value != kAutomatic) {
    QZ_LOG_ERROR("WEB_CMD_SET_WIFI_PARAM wifi_mode error:%d", command.value);
    return kErrBadArgument;
  }
  QZ_LOG_INFO("delete usr_wifi_cfg.conf");
  ux_usr_wifi_cfg_delete();
  return kOk;
}

FtResult to_ft_result(Result result) {
  if (result == kOk) return FT_RESULT_OK;
  return result == kErrBadArgument ? FT_RESULT_BAD_PARAMETER : FT_RESULT_FAILED;
}

std::optional<std::int32_t> run_factory_command(Core& core, FtUxCommand command,
                                                std::int32_t value) {
  SystemActions& actions = core.actions;
  switch (command) {
    case FtUxCommand::kSetShutdownTimer:
      return to_ft_result(actions.ux_delay_shutdown_set(value));
    case FtUxCommand::kCancelShutdownTimer:
      actions.ux_delay_shutdown_cancel();
      return FT_RESULT_OK;
    case FtUxCommand::kGetShutdownTimer:
      return actions.ux_delay_shutdown_get();
    case FtUxCommand::kSetProjectStopTimer:
      return to_ft_result(actions.ux_delay_prj_stop_set(value));
    case FtUxCommand::kCancelProjectStopTimer:
      actions.ux_delay_prj_stop_cancel();
      return FT_RESULT_OK;
    case FtUxCommand::kGetProjectStopTimer:
      return actions.ux_delay_prj_stop_get();
    case FtUxCommand::kResetWorkInfo:
      QZ_LOG_INFO("reset work info");
      return to_ft_result(core.settings.ux_work_info_reset());
    case FtUxCommand::kSetSlipRingWorkTime:
      QZ_LOG_INFO("set slip ring work time:%d", value);
      return to_ft_result(core.settings.ux_cfg_set_slipring_work_time(value));
  }
  QZ_LOG_ERROR("unknown ft ux cmd");
  return std::nullopt;
}

}  // namespace

std::optional<WEB_CMD_ACK_STRUCT> ux_process_web_cmd(Core& core, const WEB_CMD_STRUCT& command) {
  QZ_LOG_INFO("web cmd:%d", command.command);
  WEB_CMD_ACK_STRUCT answer{.command = command.command};
  switch (command.command) {
    case WEB_CMD_REBOOT:
      answer.result = core.actions.ux_req_sys_reboot();
      return answer;
    case WEB_CMD_GET_WIFI_INFO:
      answer.result = ux_read_wifi_channel(kHostapdConfigPath);
      answer.mode = is_5ghz_channel(ux_read_wifi_channel(kUserWifiConfigPath));
      set_full_text(answer.ssid, ux_get_wifi_ssid().value_or("read ssid error"));
      return answer;
    case WEB_CMD_SET_WIFI_PARAM:
      answer.result = set_wifi_parameter(core.actions, command);
      return answer;
    default:
      QZ_LOG_ERROR("unknown web cmd");
      return std::nullopt;
  }
}

std::optional<FT_UX_CMD_STRUCT> ux_process_ft_cmd(Core& core, const FT_UX_CMD_STRUCT& command) {
  const auto value = run_factory_command(core, command.cmd, command.value);
  if (!value) return std::nullopt;
  return FT_UX_CMD_STRUCT{.cmd = command.cmd, .value = *value};
}

}  // namespace qz::ux
