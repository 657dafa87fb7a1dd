#pragma once

#include <mutex>
#include <thread>

#include "framework/app/app.h"
#include "messages/factory_test.h"
#include "services/qz_slam/capture/packet_capture.h"
#include "services/qz_slam/control/slam_chart.h"
#include "services/qz_slam/solver/solver_driver.h"

namespace qz::laser {

// The service's two threads. The main one (slam_service.cpp) brings the lidar up, starts and stops
// projects and reports the status; the message thread (slam_events.cpp) answers events.
class SlamService final : private ChartHost {
 public:
  explicit SlamService(SolverFactory make_solver);

  task_cfg main_thread();
  msg_cfg message_thread();
  // On SIGTERM: the lidar's recording is closed; the solver makes no map.
  void laser_terminate() { capture_.laser_pcap_terminate(); }

 private:
  using Message = qz_platform_sal_message;

  struct Shared {
    // The arguments of the chart's pending command.
    project_start_info next_project;
    project_stop_reason stop_reason = project_stop_reason::kNormal;

    std::filesystem::path project_folder;
    int marks = 0;

    // In factory mode the lidar is recorded, but no solver runs.
    bool factory_mode = false;
    bool leave_factory_mode_at_stop = false;
    FT_LASER_CMD_ACK_STRUCT lidar;
  };

  Result laser_init();
  std::optional<UnitIdentity> laser_param_init();
  void configure_lidar(bool single_return);
  void wait_for_synchronisation();
  void laser_timeout_thread(const std::stop_token& stop);
  void laser_machine();
  void laser_set_errcode(std::uint32_t bits);
  void publish_status();

  bool lidar_synchronised() const override { return watch_.synchronised(); }
  void announce_ready() override;
  bool laser_start(const std::stop_token& abort) override;
  bool start_project(const std::stop_token& abort);
  bool laser_stop() override;
  void switch_lidar_off() override;

  void laser_process_project_start(const Message& message);
  void laser_process_project_stop(const Message& message);
  void laser_process_project_pause(const Message&) { set_paused(true); }
  void laser_process_project_resume(const Message&) { set_paused(false); }
  void laser_process_shutdown(const Message&);
  void laser_process_powerdown(const Message& message);
  void laser_process_mcu_config(const Message& message);
  void laser_process_point_info(const Message& message);
  void laser_process_ft_set(const Message& message);
  void laser_process_ft_laser_cmd(const Message&);
  void laser_process_key_cmd(const Message& message);
  void laser_process_check_cloud_preview(const Message& message);
  void set_paused(bool paused);

  Shared shared() const;

  mutable std::mutex mutex_;
  Shared shared_;

  // The main thread's own.
  std::uint32_t lasting_error_bits_ = 0;
  int ticks_ = 0;
  bool solver_started_ = false;
  bool start_failed_ = false;

  SlamChart chart_{*this};
  LidarWatch watch_;
  PacketCapture capture_{watch_};
  SolverDriver driver_;
  std::jthread watcher_;
};

}  // namespace qz::laser
