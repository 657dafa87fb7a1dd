/*
 * Starts a service from its tables and keeps it running. qz_main arms SIGTERM, qz_init runs the
 * start-up functions, checks the tables and makes the queues before the router, and qz_run starts
 * a detached thread per table row and gives the calling thread to the router. Those threads hold
 * references to the tables and the Runtime, so both must outlive them. SIGTERM takes a separate
 * path: the handler writes a byte to a pipe, and a thread that waits there runs `terminate` under
 * a time limit and ends the process.
 */
#include "framework/app/app.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <map>

#include "framework/bus/event_queue.h"
#include "framework/bus/router.h"

namespace qz {
namespace {

constexpr int kRouterPriority = 60;

// The write end of the pipe through which SIGTERM reaches the thread that handles it: all that the
// signal handler may touch.
int g_termination_pipe = -1;

// Keeps to write(), which may be called in a signal handler, and restores errno, because the
// signal can land between a failed call and the check of its errno.
extern "C" void note_termination(int /*signal*/) {
  const int saved_errno = errno;
  const char byte = 0;
  [[maybe_unused]] const ssize_t written = ::write(g_termination_pipe, &byte, 1);
  errno = saved_errno;
}

[[noreturn]] void end_on_termination(int pipe_read_end, const std::function<void()>& terminate) {
  char byte = 0;
  // An interrupted read is simply tried again; only a byte from the handler leads on.
  while (::read(pipe_read_end, &byte, 1) != 1) {
  }
  QZ_LOG_INFO("SIGTERM: closing the files, then exit");
  // Shared with a thread that may outlive the wait; the process ends right after it.
  static std::atomic<bool> closed = false;
  // Runs on a second thread so that a `terminate` that hangs cannot hold up the exit.
  const bool started = start_detached_thread("terminate", [&terminate] {
    if (terminate) terminate();
    closed = true;
  });
  if (started && poll_until([] { return closed.load(); }, kTerminateLimit)) {
    QZ_LOG_INFO("files closed, exit");
  } else {
    QZ_LOG_ERROR("files not closed within %d s, exit", static_cast<int>(kTerminateLimit.count()));
  }
  // Skips static destructors and exit handlers, since other threads are still running.
  std::_Exit(EXIT_SUCCESS);
}

// From here on SIGTERM closes the service's recordings and ends the process.
void handle_termination(const std::function<void()>& terminate) {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) {
    QZ_LOG_ERROR("no pipe for SIGTERM: it ends the process at once");
    return;
  }
  // Set before the handler is installed, so that the handler finds a valid descriptor.
  g_termination_pipe = ends[1];
  // The lambda holds its own copy of `terminate`. If the thread cannot start, no handler is
  // installed and SIGTERM keeps its earlier effect.
  if (!start_detached_thread("sigterm", [=] { end_on_termination(ends[0], terminate); })) return;
  struct sigaction action {};
  action.sa_handler = note_termination;
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGTERM, &action, nullptr);
}

struct Runtime {
  // Keyed by the address of the row in app_thread_list, so that list must not change after
  // qz_init. Map nodes stay in place, which matters because the queue registry keeps each queue's
  // address.
  std::map<const app_thread_cfg*, EventQueue> queues;
  std::unique_ptr<Router> router;
};

void qz_platform_main_thread(const std::string& name, const task_cfg& config) {
  if (config.init && config.init() != kOk) QZ_LOG_ERROR("module(%s) init error", name.c_str());
  // Without tasks the function returns after `init`, and the thread ends.
  while (!config.tasks.empty()) {
    for (const auto& task : config.tasks) task();
    std::this_thread::sleep_for(config.sleep);
  }
}

[[noreturn]] void qz_platform_msg_thread(const msg_cfg& config, EventQueue& queue) {
  for (;;) {
    const std::optional<Event> event = queue.receive(std::chrono::hours(1));
    if (!event) continue;
    // The search cannot miss: the queue subscribed to exactly the ids of these rows.
    std::ranges::find(config.handlers, event->header.event_id, &event_handler::event_id)
        ->handle(event->message());
    std::this_thread::sleep_for(config.sleep);
  }
}

Result qz_init(const appStartCfg& service, Runtime& runtime) {
  for (const InitFunction& start : service.sysInits) {
    if (const Result result = start()) QZ_LOG_WARN("a start-up function gave 0x%X", result);
  }
  // Accepts ids 2 to 9; SAL_NO_APP_ID (0) and QZ_SYS_ID (1) are refused.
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
  // A write to a closed socket or pipe then fails with EPIPE instead of ending the process.
  std::signal(SIGPIPE, SIG_IGN);
  handle_termination(service.terminate);

  Runtime runtime;
  if (const Result result = qz_init(service, runtime)) {
    QZ_LOG_FATAL("qz_init fail, errcode(0x%04X)", result);
    // None of the service's table threads has started yet, so the Runtime may be destroyed here.
    return EXIT_FAILURE;
  }
  QZ_LOG_INFO("%s started", argv[0]);
  QZ_LOG_FATAL("qz_run fail, errcode(0x%04X)", qz_run(service, runtime));
  std::_Exit(EXIT_FAILURE);  // threads that did start still use the tables
}

}  // namespace qz
