// The user-experience service: the device's state, its projects, and all that the app can do.

#include "framework/app/app.h"
#include "services/qz_ux/ux_service.h"

int main(int argc, char** argv) {
  using namespace qz;
  ux::UxService service;
  const task_cfg task_cfg_ux{.init = [&] { return service.ux_init(); },
                             .tasks = {[&] { service.ux_main_task(); }}};
  const msg_cfg msg_cfg_ux{.handlers = service.handlers()};
  return qz_main(
      argc, argv,
      {.sysInits = {[] { return osal_bind_cores(); }, [] { return qz_platform_log_init("qz_ux"); }},
       .init = {.app_id = QZ_UX_ID},
       .app_thread_list = {{"uxMainThread", 1, task_cfg_ux}, {"uxMsgThread", 2, msg_cfg_ux}},
       .terminate = [&] { service.ux_terminate(); }});
}
