// The message thread's half of SlamService.
#include "framework/app/handlers.h"
#include "framework/bus/bus.h"
#include "messages/events.h"
#include "messages/point_info.h"
#include "messages/power.h"
#include "services/qz_slam/control/mark_file.h"
#include "services/qz_slam/control/slam_service.h"
#include "services/qz_slam/lidar/lidar_setup.h"

namespace qz::laser {
namespace {

// From the scanner's reference point to the mark on its housing, in metres.
constexpr Vector3 kMarkLeverArm{-0.0613, 0.0, 0.21849};

}  // namespace

msg_cfg SlamService::message_thread() {
  const auto on = [this](qz_event_id event, const char* name, auto handler) {
    // The bound handler keeps a plain pointer to the service, which must outlive the use of this
    // configuration.
    return logged(event, name, std::bind_front(handler, this));
  };
  using S = SlamService;
  return {.handlers = {
              on(MSG_ID_PROJECT_START, "project start", &S::laser_process_project_start),
              on(MSG_ID_PROJECT_STOP, "project stop", &S::laser_process_project_stop),
              on(MSG_ID_PROJECT_PAUSE, "project pause", &S::laser_process_project_pause),
              on(MSG_ID_PROJECT_RESUME, "project resume", &S::laser_process_project_resume),
              on(MSG_ID_PWR_SHUTDOWN, "pwr shutdown", &S::laser_process_shutdown),
              on(MSG_ID_PWR_POWERDOWN, "pwr powerdown", &S::laser_process_powerdown),
              on(MSG_ID_REQ_MCU_CONFIG, "req mcu config", &S::laser_process_mcu_config),
              on(MSG_ID_REQ_POINT_INFO_FROM_SLAM, "point info", &S::laser_process_point_info),
              on(MSG_ID_FT_SET, "ft set", &S::laser_process_ft_set),
              on(MSG_ID_FT_LASER_CMD, "ft laser cmd", &S::laser_process_ft_laser_cmd),
              on(MSG_ID_PWR_KEY_CMD, "key cmd", &S::laser_process_key_cmd),
              on(MSG_ID_CHECK_CLOUD_PREVIEW, "preview", &S::laser_process_check_cloud_preview),
          }};
}

void SlamService::laser_process_project_start(const Message& message) {
  const auto project = payload_of<project_start_info>(message);
  // The payload is tested first, so an unreadable message is not logged as a busy start.
  if (!project || !chart_.accepts(LASER_CMD_START, "start")) return;
  const std::string path(text_of(project->path));
  QZ_LOG_INFO("laser_start_info: time = %s path = %s scene = %d color = %d storage = %d",
              std::string(text_of(project->start_time)).c_str(), path.c_str(),
              static_cast<int>(project->scene), project->color.bits, project->store_raw);
  // Nothing has been submitted yet, so returning here leaves the chart's slot as it was.
  if (path.empty()) {
    // Scene and storage are fixed at a project's start, and the next start brings its own.
    QZ_LOG_INFO("切换场景");
    return;
  }
  if (project->store_raw) {
    QZ_LOG_INFO("存储PCAP文件和SP文件");
  } else {
    QZ_LOG_WARN("不存储PCAP文件和SP文件");
  }
  // The project is stored before the submit, since the main thread may carry out the start on its
  // next tick. The chart's mutex is taken inside this one; taking the two the other way round
  // elsewhere could deadlock.
  const std::lock_guard lock(mutex_);
  shared_.next_project = *project;
  // A project can also end by a shutdown, which brings no reason; without this reset it would show
  // that of an earlier stop.
  shared_.stop_reason = project_stop_reason::kNormal;
  chart_.submit(LASER_CMD_START);
}

void SlamService::laser_process_project_stop(const Message& message) {
  if (!chart_.accepts(LASER_CMD_STOP, "stop")) return;
  const std::lock_guard lock(mutex_);
  // A message without a reason counts as a normal stop. The reason is stored before the submit,
  // and also while the start is still pending, whose handler has already done its reset.
  shared_.stop_reason = message.as<project_stop_reason>().value_or(project_stop_reason::kNormal);
  chart_.submit(LASER_CMD_STOP);
}

void SlamService::laser_process_shutdown(const Message&) {
  // No arguments go with a shutdown, so the service's mutex is not needed.
  if (chart_.accepts(LASER_CMD_SHUTDOWN, "shutdown")) chart_.submit(LASER_CMD_SHUTDOWN);
}

// Goes past the chart: the capture's flag changes at once, whatever state the project is in, and
// is not refused as busy.
void SlamService::set_paused(bool paused) {
  capture_.set_paused(paused);
  QZ_LOG_INFO("%s%s", watch_.in_battery_swap() ? "#action-bat_sw# " : "",
              paused ? "激光采集暂停" : "激光采集恢复");
}

void SlamService::laser_process_powerdown(const Message& message) {
  const auto power_lost = payload_of<std::uint8_t>(message);
  if (!power_lost) return;
  // A payload of 1 begins a battery swap and then turns the lidar off; 0 only turns it on; an
  // empty message does neither.
  if (*power_lost) watch_.begin_battery_swap();
  set_lidar_power(!*power_lost);
}

void SlamService::laser_process_mcu_config(const Message& message) {
  // A missing payload counts as 0, and 0 changes nothing: this handler cannot switch back from
  // real time.
  if (payload_of<std::uint8_t>(message).value_or(0) == 0) return;
  driver_.set_real_time();
  QZ_LOG_INFO("#state-gnss# 假授时切真授时成功");
}

void SlamService::laser_process_point_info(const Message& message) {
  auto request = payload_of<slam_point_info_req>(message);
  if (!request) return;
  QZ_LOG_INFO("#action-point# request kind = %u", static_cast<unsigned>(request->kind));
  // Only a kind beyond the last known one is warned about. The known kinds other than kCtrlPoint
  // end at the next check without a reply.
  if (request->kind > PointInfoKind::kPointToCoordinateSample) {
    QZ_LOG_WARN("#action-point# 未知请求点信息");
  }
  if (request->kind != PointInfoKind::kCtrlPoint) return;
  CtrlPointInfo& point = request->ctrl_point;
  const std::optional<laserSlamPosData> pose = driver_.control_point(std::to_array(point.arm));
  // Without a pose no reply is published, so the requester cannot count on one.
  if (!pose) return;
  // The answer is written into the request itself, which goes back with its other fields
  // unchanged.
  point.time = pose->time;
  std::ranges::copy(Vector3{pose->x, pose->y, pose->z}, point.position);
  qz_platform_sal_publish(MSG_ID_ACK_POINT_INFO_FROM_SLAM, *request);
}

void SlamService::laser_process_key_cmd(const Message& message) {
  // An empty payload compares unequal to kClick, so it returns here too.
  if (payload_of<PowerKey>(message) != PowerKey::kClick) return;
  const std::optional<laserSlamPosData> pose = driver_.control_point(kMarkLeverArm);
  if (!pose) return;
  // Folder and number are taken under one lock so that they belong together. The pose is fetched
  // before it and the file written after it, so neither holds up other users of the shared state.
  std::unique_lock lock(mutex_);
  const std::filesystem::path project = shared_.project_folder;
  // With `marks` at 0 the first click writes Mark1. A click without a pose uses up no number, but
  // a failed write does.
  const int number = ++shared_.marks;
  lock.unlock();
  write_mark_file(project, number, *pose);
}

void SlamService::laser_process_ft_set(const Message& message) {
  const auto command = payload_of<FT_CMD_STRUCT>(message);
  if (!command || command->cmd != FT_SET_FACTORY_MODE) return;
  // A param1 other than 1 means leaving, not just 0.
  const bool enter = command->param1 == 1;
  const std::lock_guard lock(mutex_);
  // Entering cancels a leave that was put off: leave and then enter during a recording keeps the
  // factory mode on, although the branch below only warns that it is on already.
  if (enter) shared_.leave_factory_mode_at_stop = false;
  if (enter == shared_.factory_mode) {
    QZ_LOG_WARN(enter ? "[产测]已进入产测模式" : "[产测]已退出产测模式");
  } else if (!enter && chart_.status() == ProcessStatus::kRecording) {
    // `factory_mode` stays true for now, so a repeated request to leave comes to this branch
    // again.
    shared_.leave_factory_mode_at_stop = true;
    QZ_LOG_INFO("[产测]激光采集中，无法立即退出产测模式，关采集后自动退出产测模式");
  } else {
    shared_.factory_mode = enter;
    QZ_LOG_INFO(enter ? "[产测]进入产测模式" : "[产测]退出产测模式");
  }
}

void SlamService::laser_process_ft_laser_cmd(const Message&) {
  // A copy, so filling in `connect` does not touch the shared state.
  FT_LASER_CMD_ACK_STRUCT ack = shared().lidar;
  // A speed of 0 is taken as not configured, and `connect` is then reported as 0 even if the watch
  // says connected.
  const bool configured = ack.rpm != 0;
  ack.connect = configured && watch_.connected();
  const std::pair<const char*, std::string> fields[] = {
      {"cmd", std::to_string(ack.cmd)},
      {"connect", std::to_string(ack.connect)},
      {"device_sn", ack.device_sn},
      {"sw_ver", ack.sw_ver},
      {"hw_ver", ack.hw_ver},
      {"src_ip", ack.src_ip},
      {"dst_ip", ack.dst_ip},
      {"rpm", std::to_string(ack.rpm)},
      {"clk", std::to_string(ack.clk)},
      {"return_mode", std::to_string(ack.return_mode)},
      {"work_mode", std::to_string(ack.work_mode)}};
  // Logs the same copy that is published below, with `connect` already filled in.
  for (const auto& [name, value] : fields) {
    QZ_LOG_INFO("[产测]ft_laser_cmd_ack.%s = %s", name, value.c_str());
  }
  qz_platform_sal_publish(MSG_ID_FT_LASER_CMD_ACK, ack);
}

void SlamService::laser_process_check_cloud_preview(const Message& message) {
  const auto request = payload_of<check_cloud_preview_req>(message);
  if (!request) return;
  // The outcome is only logged; no reply is published from here.
  if (driver_.preview(std::string(text_of(request->path)), request->action)) {
    QZ_LOG_INFO("[LASER]check_cloud preview success");
  } else {
    QZ_LOG_ERROR("[LASER]check_cloud preview failed");
  }
}

}  // namespace qz::laser
