// The upload service: sends a project folder to an S3-compatible store.

#include "framework/app/app.h"
#include "messages/events.h"
#include "services/qz_upload/upload_service.h"

int main(int argc, char** argv) {
  using namespace qz;
  UploadService service(load_network_settings());
  const auto call = [&](auto member) { return std::bind_front(member, &service); };

  const task_cfg task_cfg_upload{.init = call(&UploadService::qz_upload_init),
                                 .tasks = {call(&UploadService::qz_upload_main_task)}};
  const msg_cfg msg_cfg_upload{
      .handlers = {
          {MSG_ID_PWR_SHUTDOWN, call(&UploadService::upload_process_shutdown)},
          {MSG_ID_UX_UPLOAD_PROJECT_CMD, call(&UploadService::upload_process_project_cmd)},
          {MSG_ID_UX_UPLOAD_NET_MODE, call(&UploadService::upload_net_mode)},
          {MSG_ID_UX_UPLOAD_MODE_STATUS, call(&UploadService::upload_mode_status)},
      }};
  return qz_main(argc, argv,
                 {.sysInits = {[] { return osal_bind_cores(); },
                               [] { return qz_platform_log_init("qz_upload"); }},
                  .init = {.app_id = QZ_UPLOAD_ID},
                  .app_thread_list = {{"uploadMainThread", 1, task_cfg_upload},
                                      {"uploadMsgThread", 2, msg_cfg_upload}}});
}
