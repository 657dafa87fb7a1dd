#pragma once

#include <optional>
#include <string>

#include "services/qz_ux/app_link/link.h"
#include "services/qz_ux/core/core.h"

namespace qz::ux {

// The main link's commands about projects and the points in them.
class ProjectCommands {
 public:
  ProjectCommands(Core& core, AppSender& app) : core_(core), app_(app) {}

  CommandTable table();

  // Removes the project that the app has asked to, if any, and answers. That takes long, so it is
  // not for the link's thread.
  void carry_out_removal();

 private:
  void pad_server_project_ctrl_handler(slam_project_ctrl request);
  void pad_server_remove_project_handler(slam_remove_project request);
  void pad_server_ctrl_point_pole_info_handler(slam_ctrl_point_pole_info request);
  void pad_server_ctrl_point_sequence_handler(slam_ctrl_point_sequence request);
  void pad_server_req_ctrl_point_handler(slam_upload_ctrl_point request);
  void pad_server_point_to_photo_handler(slam_point_to_photo request);
  void pad_server_photo_to_relative_coordinate_handler(slam_photo_to_relative_coordinate request);
  void pad_server_point_to_coordinate_start_handler(slam_point_to_coordinate_start request);
  void pad_server_point_to_coordinate_sample_handler(slam_point_to_coordinate_sample request);
  void pad_server_bat_switch_confirm_handler(slam_bat_switch_confirm request);

  ProjectCtrlResult control_project(const slam_project_ctrl& request);
  // Nothing when the answer is left to the SLAM service.
  std::optional<CtrlPointResult> change_ctrl_point(std::string_view sequence, bool add);
  void answer_removal(std::string_view name, std::uint8_t result);

  Core& core_;
  AppSender& app_;
  Guarded<std::optional<std::string>> removal_;
};

}  // namespace qz::ux
