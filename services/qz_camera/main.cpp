// The camera service: stores the two cameras' photos and hands their images to the SLAM service.
#include "framework/app/app.h"
#include "framework/log/log.h"
#include "framework/util/thread.h"
#include "services/qz_camera/control/camera_service.h"

int main(int argc, char** argv) {
  using namespace qz;
  camera::CameraService service;
  return qz_main(argc, argv,
                 {.sysInits = {[] { return osal_bind_cores(); },
                               [] { return qz_platform_log_init("qz_camera"); }},
                  .init = {.app_id = QZ_CAMERA_ID},
                  .app_thread_list =
                      {
                          {"cameraMainThread", 1, service.task_cfg_camera()},
                          {"cameraMsgThread", 2, service.msg_cfg_camera()},
                      },
                  .terminate = [&] { service.camera_terminate(); }});
}
