#pragma once

#include "services/qz_ux/app_link/link.h"
#include "services/qz_ux/core/core.h"
#include "services/qz_ux/upload/credential_assembler.h"

namespace qz::ux {

enum class Transport { kTcp, kBluetooth };

// The commands about uploads and Wi-Fi. Bluetooth has them too, because they can take the access
// point away, and only there may its settings be changed.
class UploadCommands {
 public:
  // Both transports share the one `credential`.
  UploadCommands(Core& core, AppSender& app, Transport transport,
                 Guarded<CredentialAssembler>& credential)
      : core_(core), app_(app), transport_(transport), credential_(credential) {}

  CommandTable table();

 private:
  void pad_server_upload_connect_params_handler(slam_upload_connect_params request);
  void pad_server_upload_mode_switch_handler(slam_upload_mode_switch request);
  void pad_server_upload_send_cert_handler(slam_upload_send_cert request);
  void pad_server_upload_project_action_handler(slam_upload_project_action request);
  void pad_server_wifi_ap_parameter_handler(slam_wifi_ap_parameter request);

  bool change_access_point(const slam_wifi_ap_parameter& request, slam_wifi_ap_parameter& answer);

  Core& core_;
  AppSender& app_;
  const Transport transport_;
  Guarded<CredentialAssembler>& credential_;
};

}  // namespace qz::ux
