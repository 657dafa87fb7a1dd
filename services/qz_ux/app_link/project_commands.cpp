#include "services/qz_ux/app_link/project_commands.h"

#include "services/qz_ux/project/project_folder.h"

namespace qz::ux {
namespace {

// What the solver says of the spot.
constexpr std::uint8_t kSpotAccuracyTooLow = 2, kSpotViewBlocked = 3;

constexpr std::uint8_t kRemovalFailed = 1, kRemovalBusy = 2;

}  // namespace

CommandTable ProjectCommands::table() {
  using Self = ProjectCommands;
  return {
      on_request(this, &Self::pad_server_project_ctrl_handler, "project ctrl"),
      on_request(this, &Self::pad_server_remove_project_handler, "pad register remove project"),
      on_request(this, &Self::pad_server_ctrl_point_pole_info_handler, "ctrl point pole info"),
      on_request(this, &Self::pad_server_ctrl_point_sequence_handler, "ctrl point sequence"),
      on_message(this, &Self::pad_server_req_ctrl_point_handler),
      on_request(this, &Self::pad_server_point_to_photo_handler, "point to photo"),
      on_request(this, &Self::pad_server_photo_to_relative_coordinate_handler,
                 "photo to relative coordinate"),
      on_request(this, &Self::pad_server_point_to_coordinate_start_handler,
                 "point to coordinate start"),
      on_request(this, &Self::pad_server_point_to_coordinate_sample_handler,
                 "point to coordinate sample"),
      on_message(this, &Self::pad_server_bat_switch_confirm_handler),
  };
}

void ProjectCommands::pad_server_project_ctrl_handler(slam_project_ctrl request) {
  QZ_LOG_INFO("pad server proj ctrl cmd=%u, sceneMode=%u, color=%u",
              static_cast<unsigned>(request.cmd), request.sceneMode, request.color);
  request.result = control_project(request);
  request.ackFlag = 1;
  app_.send(request);
}

ProjectCtrlResult ProjectCommands::control_project(const slam_project_ctrl& request) {
  const std::uint32_t errors =
      request.cmd == ProjectCommand::kStart ? core_.health.ux_sys_error_code_get() : 0;
  if (errors != 0) {
    QZ_LOG_ERROR("system error code is 0x%x", errors);
    if (!(errors & kSysErrorCardSpace)) return ProjectCtrlResult::kSystemError;
    QZ_LOG_ERROR("tfcard capacity not enough!");
    return ProjectCtrlResult::kCardFull;
  }
  const Result result = core_.machine.ux_project_cmd_handler(
      text_of(request.projectName), request.cmd, project_scene{request.sceneMode}, {request.color});
  if (result == kOk) return ProjectCtrlResult::kDone;
  const auto answer =
      result == kErrNameExists ? ProjectCtrlResult::kNameExists : ProjectCtrlResult::kFailed;
  QZ_LOG_ERROR("project ctrl cmd handler error! cmd=%u, result=%u",
               static_cast<unsigned>(request.cmd), static_cast<unsigned>(answer));
  return answer;
}

void ProjectCommands::pad_server_remove_project_handler(slam_remove_project request) {
  const std::string name(text_of(request.projectName));
  if (core_.is_running_project(name)) {
    QZ_LOG_ERROR("project running, forbid to remove project!");
    answer_removal(name, kRemovalFailed);
  } else if (removal_.get()) {
    QZ_LOG_ERROR("remove busy, forbid to remove project again!");
    answer_removal(name, kRemovalBusy);
  } else {
    QZ_LOG_INFO("pad remove project: %s", name.c_str());
    removal_.set(name);
  }
}

void ProjectCommands::carry_out_removal() {
  const std::optional<std::string> name = removal_.get();
  if (!name) return;
  // A project of that name may have started since the request.
  const bool removed = !core_.is_running_project(*name) && project_remove(*name) == kOk;
  if (removed) {
    QZ_LOG_INFO("pad remove project success, project_name: %s", name->c_str());
  } else {
    QZ_LOG_ERROR("pad remove project failed, project_name: %s", name->c_str());
  }
  removal_.set(std::nullopt);
  answer_removal(*name, failed_unless(removed));
}

void ProjectCommands::answer_removal(std::string_view name, std::uint8_t result) {
  slam_remove_project answer{.ackFlag = 1, .result = result};
  set_text(answer.projectName, name);
  app_.send(answer);
}

void ProjectCommands::pad_server_ctrl_point_pole_info_handler(slam_ctrl_point_pole_info request) {
  QZ_LOG_INFO("ctrl point poleInfo type=%u, x=%lf, y=%lf, z=%lf", request.type, request.x,
              request.y, request.z);
  core_.slam.slam_pole_info_set(request.type, {request.x, request.y, request.z});
}

void ProjectCommands::pad_server_ctrl_point_sequence_handler(slam_ctrl_point_sequence request) {
  QZ_LOG_INFO("ctrl point sequence=%.100s, action=%u", request.sequence, request.action);
  const auto result = change_ctrl_point(text_of(request.sequence), request.action == 0);
  if (!result) return;
  slam_ctrl_point_sequence answer{.action = request.action, .ackFlag = 1, .result = *result};
  set_text(answer.sequence, text_of(request.sequence));
  app_.send(answer);
}

std::optional<CtrlPointResult> ProjectCommands::change_ctrl_point(std::string_view sequence,
                                                                  bool add) {
  if (!core_.device.ux_project_running()) {
    QZ_LOG_ERROR("project not running, ctrl point handler failed!");
    return CtrlPointResult::kNoProject;
  }
  if (!add) {
    // A point that is not there is gone as asked; one that the card kept is not.
    const Result result = core_.slam.slam_ctrl_point_delete(sequence);
    if (result != kOk && result != kErrFailed) {
      QZ_LOG_ERROR("slam ctrl point delete failed, result=0x%x", static_cast<unsigned>(result));
      return CtrlPointResult::kFailed;
    }
    QZ_LOG_INFO("slam ctrl point delete cplt");
    return CtrlPointResult::kDone;
  }
  const std::uint8_t spot = core_.reports.get().ctrl_point_state;
  if (spot == kSpotAccuracyTooLow) {
    QZ_LOG_WARN("精度不足无法添加控制点");
    return CtrlPointResult::kAccuracyTooLow;
  }
  if (spot == kSpotViewBlocked) {
    QZ_LOG_WARN("遮挡严重无法添加控制点");
    return CtrlPointResult::kViewBlocked;
  }
  const Result result = core_.slam.slam_req_ctrl_point(sequence);
  if (result == kOk) return std::nullopt;
  return result == kErrNameExists ? CtrlPointResult::kExists : CtrlPointResult::kFailed;
}

void ProjectCommands::pad_server_req_ctrl_point_handler(slam_upload_ctrl_point) {
  QZ_LOG_INFO("pad server req ctrl point");
  core_.slam.ctrl_point_upload();
}

void ProjectCommands::pad_server_point_to_photo_handler(slam_point_to_photo request) {
  QZ_LOG_INFO("point info x=%lf, y=%lf, z=%lf, project name: %.100s", request.x, request.y,
              request.z, request.projectName);
  core_.slam.slam_req_point_to_photo(text_of(request.projectName),
                                     {request.x, request.y, request.z});
}

void ProjectCommands::pad_server_photo_to_relative_coordinate_handler(
    slam_photo_to_relative_coordinate request) {
  QZ_LOG_INFO("photo info h=%u, w=%u", request.h, request.w);
  core_.slam.slam_req_photo_to_coordinate(request.h, request.w);
}

void ProjectCommands::pad_server_point_to_coordinate_start_handler(
    slam_point_to_coordinate_start request) {
  QZ_LOG_INFO("point to coordinate start timestamp=%lf", request.timestamp);
  core_.slam.slam_req_point_to_coordinate_start(request.timestamp);
}

void ProjectCommands::pad_server_point_to_coordinate_sample_handler(
    slam_point_to_coordinate_sample request) {
  QZ_LOG_INFO("point to coordinate sample timestamp=%lf, h=%u, w=%u", request.timestamp, request.h,
              request.w);
  core_.slam.slam_req_point_to_coordinate_sample(static_cast<std::int32_t>(request.h),
                                                 static_cast<std::int32_t>(request.w),
                                                 request.timestamp);
}

void ProjectCommands::pad_server_bat_switch_confirm_handler(slam_bat_switch_confirm request) {
  core_.battery_swap.bat_switch_user_confirm_set(request.confirm);
}

}  // namespace qz::ux
