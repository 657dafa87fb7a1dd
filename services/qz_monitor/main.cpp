// The process monitor.

#include "framework/app/app.h"
#include "services/qz_monitor/app_monitor.h"

int main(int argc, char** argv) {
  using namespace qz;
  // Outlives the single passes, so the counts of misses carry over from one to the next.
  AppMonitor monitor;
  const auto qz_monitor_main_task = [&] {
    monitor.app_monitor();
    // With a pass about every second, the third miss, which is the first reported, comes some two
    // seconds after the first.
    std::this_thread::sleep_for(std::chrono::seconds(1));
  };
  return qz_main(
      argc, argv,
      {.sysInits = {[] { return osal_bind_cores(); },
                    [] { return qz_platform_log_init("qz_monitor"); }},
       .init = {.app_id = QZ_MONITOR_ID},
       .app_thread_list = {{"monitorMainThread", 1, task_cfg{.tasks = {qz_monitor_main_task}}},
                           {"monitorMsgThread", 2, msg_cfg{}}}});
}
