#pragma once

#include <thread>
#include <vector>

#include "services/qz_ux/app_link/pad_server.h"
#include "services/qz_ux/core/core.h"
#include "services/qz_ux/events/event_handlers.h"
#include "services/qz_ux/rtk_qzp/rtk_qzp.h"

namespace qz::ux {

// Owns the service's parts and starts them in order. Lives as long as the process.
class UxService {
 public:
  UxService();

  // The main thread.
  Result ux_init();
  void ux_main_task();

  // For the message thread.
  std::vector<event_handler> handlers() { return events_.table(); }

  // On SIGTERM: an open project is closed as a stop closes it, and the digests that have arrived
  // reach the information file, also those that a running project refused.
  void ux_terminate() { core_.recorder.close_on_exit(); }

  // For a bench without lidar and cameras: `qz_ux LOG_LEVEL READY_DEBUG`. The product's main does
  // not call it.
  void ux_boot_param_handler(int argc, char** argv);

 private:
  void start_monitors();
  void ux_wifi_channel_switch_task_start();

  Result ux_state_init();
  Result load_identity();
  void wait_for_time() const;
  void restart_services();

  Board board_;
  Radio radio_;
  TcpLinks tcp_links_;
  Core core_;
  RtkQzp rtk_qzp_;
  PadServer pad_server_;
  EventHandlers events_;
  FirmwareVersion firmware_;
  std::vector<std::jthread> threads_;
};

}  // namespace qz::ux
