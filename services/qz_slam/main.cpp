// The SLAM service: runs the lidar, records it, tracks the scanner and makes the project's map.
#include "framework/app/app.h"
#include "framework/log/log.h"
#include "framework/util/thread.h"
#include "services/qz_slam/control/slam_service.h"
#include "services/qz_slam/solver/trajmap_solver.h"

// Hands qz_main the core binding and the log setup as system initialisers, two threads that work
// on one shared service object, and a terminate hook. The hook captures the service by reference,
// so the service is a local declared before the call and outlives it.
int main(int argc, char** argv) {
  using namespace qz;
  laser::SlamService service(laser::make_trajmap_solver);
  return qz_main(argc, argv,
                 {.sysInits = {[] { return osal_bind_cores(); },
                               [] { return qz_platform_log_init("qz_slam"); }},
                  .init = {.app_id = QZ_SLAM_ID},
                  .app_thread_list =
                      {
                          {"slamMainThread", 1, service.main_thread()},
                          {"slamMsgThread", 2, service.message_thread()},
                      },
                  .terminate = [&] { service.laser_terminate(); }});
}
