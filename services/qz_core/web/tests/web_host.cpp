// A deployment of the web configuration API for its tests: the server on the main thread of a
// core-service process, its answers on the message thread.
#include "framework/app/app.h"
#include "framework/log/log.h"
#include "services/qz_core/web/web.h"

int main(int argc, char** argv) {
  using namespace qz;
  web::WebApi api;
  return qz_main(argc, argv,
                 {.sysInits = {[] { return qz_platform_log_init_ex({"qz_core"}); }},
                  .init = {.app_id = QZ_CORE_ID},
                  .app_thread_list = {
                      {"webMainThread", 5, task_cfg{.init = [&api] { return api.web_init(); }}},
                      {"webMsgThread", 6, msg_cfg{.handlers = api.web_event_handlers()}},
                  }});
}
