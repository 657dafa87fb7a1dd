// The navigation service: time, IMU and GNSS for the other services, and their raw files.

#include "framework/app/app.h"
#include "messages/events.h"
#include "services/qz_nav/service/nav_service.h"

namespace qz::nav {
namespace {

using Message = qz_platform_sal_message;

// Passes the message's record on. A message that is too short for it is dropped.
template <typename Record>
auto with_record(McuService& mcu, void (McuService::*handler)(const Record&)) {
  // The returned handler holds a reference to the McuService, not a copy, so the service has to
  // outlive every table that contains it.
  return [&mcu, handler](const Message& message) {
    if (const auto record = message.as<Record>()) {
      (mcu.*handler)(*record);
    } else {
      // Only the event's name is logged. The member handler does not run, so it can count on a
      // complete record.
      QZ_LOG_ERROR("%s without its record", Chart_Get_Event_Name(message.event_id));
    }
  };
}

// Builds the table that ties each bus event to its method. The entries run on the message thread
// while the main task works on the same service, which is why McuService takes its mutex in the
// methods that touch shared state.
std::vector<event_handler> handler_nav(NavService& nav) {
  McuService& mcu = nav.mcu();
  return {
      {MSG_ID_PROJECT_START, with_record(mcu, &McuService::mcu_msg_project_start_handler)},
      {MSG_ID_PROJECT_STOP, [&](const Message&) { mcu.mcu_msg_project_stop_handler(); }},
      // The raw files run on through a pause.
      {MSG_ID_PROJECT_PAUSE, [](const Message&) {}},
      {MSG_ID_PROJECT_RESUME, [](const Message&) {}},
      {MSG_ID_PWR_SHUTDOWN, [&](const Message&) { mcu.mcu_msg_power_shutdown_handler(); }},
      {MSG_ID_MCU_CONFIG, with_record(mcu, &McuService::mcu_msg_config_handler)},
      {MSG_ID_ACK_MCU_CONFIG, with_record(mcu, &McuService::mcu_req_cfg_ack_handler)},
      {MSG_ID_FT_SET, with_record(mcu, &McuService::mcu_msg_special_function_handler)},
      {MSG_ID_WEB_CMD, std::bind_front(&NavService::nav_process_web_cmd, &nav)},
      {MSG_ID_UX_REBOOT, [&](const Message&) { mcu.mcu_cmd_link_device_reset_send(); }},
      {MSG_ID_UX_SET_HOST_UTC_TIME,
       std::bind_front(&NavService::nav_process_host_utc_time_set, &nav)},
  };
}

Result qz_nav_bind_core() { return osal_bind_cores(); }
Result qz_nav_log_init() { return qz_platform_log_init_ex({"qz_nav", "qz_gnss", "qz_imu"}); }

}  // namespace
}  // namespace qz::nav

int main(int argc, char** argv) {
  using namespace qz;
  // Declared before the two configurations because their lambdas refer to it. Locals are destroyed
  // in reverse order, so it also goes last.
  nav::NavService service;
  // nav_init belongs to the configuration of the main thread, together with the task that needs
  // its result.
  const task_cfg task_cfg_nav{.init = [&] { return service.nav_init(); },
                              .tasks = {[&] { service.qz_nav_main_task(); }}};
  const msg_cfg msg_cfg_nav{.handlers = nav::handler_nav(service)};
  // One thread runs the navigation task and the other serves the handler table, so a slow message
  // handler does not by itself hold up the task.
  return qz_main(
      argc, argv,
      {.sysInits = {nav::qz_nav_bind_core, nav::qz_nav_log_init},
       .init = {.app_id = QZ_NAV_ID},
       .app_thread_list = {{"navMainThread", 1, task_cfg_nav}, {"navMsgThread", 2, msg_cfg_nav}},
       .terminate = [&] { service.nav_terminate(); }});
}
