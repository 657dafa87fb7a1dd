// The core service. Each of its parts is a main thread and a message thread, and they share nothing
// but the process. The web configuration API (web/) is built in but not started here.
#include "framework/app/app.h"
#include "framework/log/log.h"
#include "framework/util/thread.h"
#include "services/qz_core/ftest/factory_test.h"
#include "services/qz_core/htime/time_service.h"

int main(int argc, char** argv) {
  using namespace qz;
  htime::TimeService time;
  ftest::FactoryTest factory;
  return qz_main(argc, argv,
                 {.sysInits = {[] { return osal_bind_cores(); },
                               [] {
                                 return qz_platform_log_init_ex({"qz_core", "qz_htime"});
                               }},
                  .init = {.app_id = QZ_CORE_ID},
                  .app_thread_list = {
                      {"htimeMainThread", 3, time.task_cfg_htime()},
                      {"htimeMsgThread", 4, time.msg_cfg_htime()},
                      {"ftestMainThread", 5, factory.task_cfg_ftest()},
                      {"ftestMsgThread", 6, factory.msg_cfg_ftest()},
                  }});
}
