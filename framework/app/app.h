#pragma once

// A service describes itself with these tables and hands them to qz_main:
//
//   int main(int argc, char** argv) {
//     return qz_main(argc, argv, {
//         .sysInits = {[] { return osal_bind_cores(); },
//                      [] { return qz_platform_log_init("qz_power"); }},
//         .init = {.app_id = QZ_POWER_ID},
//         .app_thread_list = {
//             {"powerMainThread", 1, task_cfg{.init = power_init, .tasks = {qz_power_main_task}}},
//             {"powerMsgThread", 2, msg_cfg{.handlers = {{MSG_ID_SOFTWARE_SHUTDOWN, on_request}}}},
//         }});
//   }

#include <chrono>
#include <functional>
#include <string>
#include <variant>
#include <vector>

#include "framework/bus/bus.h"
#include "framework/log/log.h"
#include "framework/util/thread.h"

namespace qz {

inline constexpr Result kErrAppParameter = 0x04000500;
inline constexpr Result kErrAppId = 0x04000501;
inline constexpr Result kErrAppStart = 0x04000502;

using InitFunction = std::function<Result()>;

// A main thread: `init` once (a failure is only logged), then for ever the tasks and the sleep.
struct task_cfg {
  InitFunction init;
  std::vector<std::function<void()>> tasks;
  std::chrono::milliseconds sleep{10};
};

struct event_handler {
  std::int32_t event_id;
  std::function<void(const qz_platform_sal_message&)> handle;
};

// A message thread: subscribes to its handlers' events, and for each calls the first handler that
// matches and then sleeps. It is subscribed before any thread starts, and it runs while the main
// thread is still in its `init`.
struct msg_cfg {
  std::vector<event_handler> handlers;
  std::size_t queue_length = 250;
  std::chrono::milliseconds sleep{10};
};

struct app_thread_cfg {
  std::string name;
  std::uint16_t thread_id = 0;
  std::variant<task_cfg, msg_cfg> body;
  int priority = 25;
};

struct app_init_cfg {
  AppId app_id = SAL_NO_APP_ID;
  std::size_t max_threads = 50;
};

struct appStartCfg {
  std::vector<InitFunction> sysInits;  // run first, in order; a failure is only logged
  app_init_cfg init;
  std::vector<app_thread_cfg> app_thread_list;
  // On SIGTERM, on a thread of its own while the others go on: closes what the service records as
  // a project stop would (files written out, digests reported) and returns once it has. It may be
  // called at any moment from the start of qz_main, also during the init functions.
  std::function<void()> terminate;
};

// How long a service's `terminate` may take; after that the process ends all the same. stop.sh
// waits longer before it kills a service (5 s), so that each ends by itself.
inline constexpr std::chrono::seconds kTerminateLimit{4};

// Starts the service and routes its messages on the calling thread until the process ends. Returns
// only when the service cannot start, before any of its threads has run. SIGTERM runs the
// service's `terminate` and then ends the process with success.
int qz_main(int argc, char** argv, const appStartCfg& service);

}  // namespace qz
