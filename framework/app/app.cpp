#include "framework/app/app.h"

#include <csignal>
#include <map>

#include "framework/bus/event_queue.h"
#include "framework/bus/router.h"

namespace qz {
namespace {

constexpr int kRouterPriority = 60;

struct Runtime {
  std::map<const app_thread_cfg*, EventQueue> queues;
  std::unique_ptr<Router> router;
};

void qz_platform_main_thread(const std::string& name, const task_cfg& config) {
  if (config.init && config.init() != kOk) QZ_LOG_ERROR("module(%s) init error", name.c_str());
  while (!config.tasks.empty()) {
    for (const auto& task : config.tasks) task();
    std::this_thread::sleep_for(config.sleep);
  }
}

[[noreturn]] void qz_platform_msg_thread(const msg_cfg& config, EventQueue& queue) {
  for (;;) {
    const std::optional<Event> event = queue.receive(std::chrono::hours(1));
    if (!event) continue;
    std::ranges::find(config.handlers, event->header.event_id, &event_handler::event_id)
        ->handle(event->message());
    std::this_thread::sleep_for(config.sleep);
  }
}

Result qz_init(const appStartCfg& service, Runtime& runtime) {
  for (const InitFunction& start : service.sysInits) {
    if (const Result result = start()) QZ_LOG_WARN("a start-up function gave 0x%X", result);
  }
  if (service.init.app_id < QZ_CORE_ID || service.init.app_id > QZ_UPLOAD_ID) return kErrAppId;
  if (service.app_thread_list.size() > service.init.max_threads) return kErrAppParameter;

  for (const app_thread_cfg& thread : service.app_thread_list) {
    const auto* config = std::get_if<msg_cfg>(&thread.body);
    if (!config) continue;
    std::vector<std::int32_t> event_ids;
    for (const event_handler& row : config->handlers) {
      if (!is_event_id(row.event_id) || !row.handle) return kErrAppParameter;
      event_ids.push_back(row.event_id);
    }
    runtime.queues.try_emplace(&thread, std::move(event_ids), config->queue_length);
  }
  runtime.router = Router::create(service.init.app_id, service.init.max_threads);
  return runtime.router ? kOk : kErrAppStart;
}

void run_thread(const app_thread_cfg& thread, Runtime& runtime) {
  set_thread_priority(thread.priority);
  set_sender_thread(thread.thread_id);
  if (const auto* config = std::get_if<msg_cfg>(&thread.body)) {
    qz_platform_msg_thread(*config, runtime.queues.at(&thread));
  }
  qz_platform_main_thread(thread.name, std::get<task_cfg>(thread.body));
}

Result qz_run(const appStartCfg& service, Runtime& runtime) {
  for (const app_thread_cfg& thread : service.app_thread_list) {
    if (!start_detached_thread(thread.name, [&] { run_thread(thread, runtime); })) {
      return kErrAppStart;
    }
  }
  set_thread_priority(kRouterPriority);
  runtime.router->run();
  return kOk;
}

}  // namespace

int qz_main(int /*argc*/, char** argv, const appStartCfg& service) {
  std::signal(SIGPIPE, SIG_IGN);

  Runtime runtime;
  if (const Result result = qz_init(service, runtime)) {
    QZ_LOG_FATAL("qz_init fail, errcode(0x%04X)", result);
    return EXIT_FAILURE;
  }
  QZ_LOG_INFO("%s started", argv[0]);
  QZ_LOG_FATAL("qz_run fail, errcode(0x%04X)", qz_run(service, runtime));
  std::_Exit(EXIT_FAILURE);  // threads that did start still use the tables
}

}  // namespace qz
