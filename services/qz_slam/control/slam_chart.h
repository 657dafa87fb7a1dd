#pragma once

#include <atomic>
#include <mutex>
#include <stop_token>

#include "framework/fsm/engine.h"
#include "messages/status.h"

namespace qz::laser {

enum LaserCommand { LASER_CMD_IDLE, LASER_CMD_START, LASER_CMD_STOP, LASER_CMD_SHUTDOWN };

// What the chart sequences. It calls these on the thread that ticks it.
class ChartHost {
 public:
  virtual bool lidar_synchronised() const = 0;
  // Once, when the chart becomes ready.
  virtual void announce_ready() = 0;
  // Gives up its wait for the navigation folders, and fails, once `abort` is requested.
  [[nodiscard]] virtual bool laser_start(const std::stop_token& abort) = 0;
  [[nodiscard]] virtual bool laser_stop() = 0;
  // Also on the thread that submits a shutdown while a start or a stop is carried out.
  virtual void switch_lidar_off() = 0;

 protected:
  ~ChartHost() = default;
};

// Carries out the start and the stop of a project: on one tick the command, on the next its
// outcome. A failure leads to the error state, which takes the next start as the ready state does.
class SlamChart {
 public:
  explicit SlamChart(ChartHost& host) : host_(host) {}

  // These two belong to the main thread.
  void laser_fsm_init();
  void laser_fsm_process();

  // These two belong to the message thread. One command can be pending: ask `accepts`, which logs
  // a refusal under the given name, store the command's arguments, then `submit` it. A stop is also
  // taken while a start is pending: it follows that start if the start succeeds, and is dropped if
  // it fails, since then nothing runs. A shutdown is taken behind any other command and carried out
  // once that one has settled. A start or a stop can take seconds, and the power goes soon after a
  // shutdown: the lidar goes off as soon as a start or a stop with a shutdown behind it is carried
  // out (from `submit` if it already is), and a start with a shutdown behind it is given up.
  bool accepts(LaserCommand command, const char* name) const;
  void submit(LaserCommand command);

  ProcessStatus status() const { return status_; }

 private:
  friend struct ChartActions;

  // Around the host's start and stop, on the main thread.
  std::stop_token begin_command();
  void end_command();
  // Under the mutex.
  void switch_off_for_shutdown();

  ChartHost& host_;
  fsm::Engine engine_;
  bool succeeded_ = false;
  // Between the message thread's submit and the main thread's end of a command.
  mutable std::mutex mutex_;
  std::atomic<LaserCommand> command_ = LASER_CMD_IDLE;
  bool stop_follows_ = false;
  bool shutdown_follows_ = false;
  bool carrying_out_ = false;
  // Of the pending start.
  std::stop_source abort_;
  std::atomic<ProcessStatus> status_ = ProcessStatus::kInitialising;
};

}  // namespace qz::laser
