#include "services/qz_ux/app_link/upload_commands.h"

#include "services/qz_ux/wifi/ap_settings.h"

namespace qz::ux {
namespace {

void describe(const ApParameters& access_point, slam_wifi_ap_parameter& answer) {
  set_text(answer.ssid, access_point.ssid);
  set_text(answer.passwd, access_point.password);
  answer.channel = access_point.channel;
  answer.band = access_point.band;
  answer.bandWidth = access_point.bandwidth;
}

bool read_access_point(slam_wifi_ap_parameter& answer) {
  const auto access_point = get_wifi_ap_parameter();
  const auto address = get_wifi_ap_mac_address();
  if (access_point) describe(*access_point, answer);
  if (address) set_text(answer.bssid, *address);
  return access_point && address;
}

}  // namespace

CommandTable UploadCommands::table() {
  using Self = UploadCommands;
  return {
      on_request(this, &Self::pad_server_upload_connect_params_handler, "upload connect params"),
      on_request(this, &Self::pad_server_upload_mode_switch_handler, "upload mode switch"),
      on_request(this, &Self::pad_server_upload_send_cert_handler, "upload send cert"),
      on_request(this, &Self::pad_server_upload_project_action_handler, "upload project action"),
      on_message(this, &Self::pad_server_wifi_ap_parameter_handler),
  };
}

void UploadCommands::pad_server_upload_connect_params_handler(slam_upload_connect_params request) {
  const bool supported = UploadNetMode{request.netMode} == UploadNetMode::kWifiStation;
  if (supported) {
    core_.upload.upload_set_wifi_info(
        {std::string(text_of(request.ssid)), std::string(text_of(request.passwd))});
  }
  const std::uint8_t result = failed_unless(supported);
  QZ_LOG_INFO("pad set upload connect params:%u result:%u", request.netMode, result);
  app_.send(slam_upload_connect_params{.ackFlag = 1, .result = result, .netMode = request.netMode});
}

void UploadCommands::pad_server_upload_mode_switch_handler(slam_upload_mode_switch request) {
  constexpr std::uint8_t kEnter = 0, kLeave = 1;
  UploadControl& upload = core_.upload;
  bool accepted = false;
  if (request.cmd == kEnter) {
    accepted = upload.upload_mode_switch_start() == kOk;
  } else if (request.cmd == kLeave) {
    accepted = upload.upload_is_upload_mode() && upload.upload_mode_switch_exit() == kOk;
  }
  const std::uint8_t result = failed_unless(accepted);
  QZ_LOG_INFO("pad upload mode switch:%u result:%u", request.cmd, result);
  app_.send(slam_upload_mode_switch{.ackFlag = 1, .result = result, .cmd = request.cmd});
}

void UploadCommands::pad_server_upload_send_cert_handler(slam_upload_send_cert request) {
  using enum CredentialAssembler::Outcome;
  const auto outcome = credential_.with([&](CredentialAssembler& credential) {
    const auto added = credential.add(request.total, request.index, text_of(request.cert));
    if (added == kComplete) core_.upload.upload_set_credential(credential.text());
    return added;
  });
  if (outcome == kNotLast) return;
  if (outcome == kDamaged) QZ_LOG_ERROR("upload send cert incomplete or too long");
  app_.send(slam_upload_send_cert{.ackFlag = 1, .result = failed_unless(outcome == kComplete)});
}

void UploadCommands::pad_server_upload_project_action_handler(slam_upload_project_action request) {
  const Result result = core_.upload.upload_project_action(UploadCommand{request.action});
  app_.send(slam_upload_project_action{
      .ackFlag = 1, .result = failed_unless(result == kOk), .action = request.action});
}

void UploadCommands::pad_server_wifi_ap_parameter_handler(slam_wifi_ap_parameter request) {
  slam_wifi_ap_parameter answer{.cmd = request.cmd};
  answer.result =
      failed_unless(request.cmd == WifiApCommand::kRead ? read_access_point(answer)
                                                        : change_access_point(request, answer));
  QZ_LOG_INFO(
      "wifi ap parameter cmd:%u, result:%u, ssid:%s, channel:%u, band:%u, bandwidth:%u, "
      "bssid:%s",
      static_cast<unsigned>(answer.cmd), answer.result, answer.ssid, answer.channel, answer.band,
      answer.bandWidth, answer.bssid);
  app_.send(answer);
}

// The access point takes its settings when the device starts.
bool UploadCommands::change_access_point(const slam_wifi_ap_parameter& request,
                                         slam_wifi_ap_parameter& answer) {
  if (transport_ != Transport::kBluetooth) return false;
  bool changed = false;
  if (request.cmd == WifiApCommand::kSet) {
    const ApParameters wanted{std::string(text_of(request.ssid)),
                              std::string(text_of(request.passwd)), request.channel, request.band,
                              request.bandWidth};
    describe(wanted, answer);
    changed = set_wifi_ap_parameter(wanted);
  } else if (request.cmd == WifiApCommand::kReset) {
    changed = reset_wifi_ap_parameter();
  }
  return changed && core_.actions.ux_req_sys_reboot() == kOk;
}

}  // namespace qz::ux
