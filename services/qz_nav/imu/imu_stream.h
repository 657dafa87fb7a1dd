#pragma once

#include <functional>
#include <mutex>

#include "services/qz_nav/imu/imr.h"
#include "services/qz_nav/recording/raw_recorder.h"
#include "services/qz_nav/recording/record_pipe.h"

namespace qz::nav {

// Turns the IMU link's messages into the project's _I.imr file, the SLAM service's pipe and the
// tilt process's input. Two machines ask for the header that gives the samples their meaning: the
// recorder at every project, the tilt feed once.
//
// Three threads meet here: the one that receives, which never waits for I/O and does not allocate
// for a sample; the link task, which calls tick(); and the pipe task.
class ImuStream {
 public:
  using HeaderRequest = std::function<Result()>;
  using TiltSink = std::function<void(const RTK_IMU_DATA_STRUCT&)>;

  ImuStream(const NavState& state, HeaderRequest request_header, TiltSink to_tilt);

  Result open_copy_pipe() { return file_.open_copy_pipe(); }
  Result imu_fifo_init() { return slam_pipe_.open(); }

  void mcu_imu_link_imr_head_handler(ByteView payload);
  void mcu_imu_link_imr_data_handler(ByteView payload);

  void tick();
  void mcu_imu_fifo_task() { slam_pipe_.drain(); }

  // False after three header requests of the recorder in a row went unanswered.
  bool mcu_imu_data_link_normal() const { return link_normal_; }
  bool mcu_imu_work_normal() const { return work_normal_; }
  bool mcu_imu_write_error_flag() const { return file_.write_failed(); }
  bool imr_file_open() const { return file_.is_open(); }
  std::uint32_t gps_time_week_get() const { return week_; }

 private:
  enum class Phase { kIdle, kRequestHeader, kWaitHeader, kReceiving, kRetryWait };
  struct Machine {
    void enter(Phase next) { *this = {next, 0}; }
    bool waited_a_second();

    Phase phase = Phase::kIdle;
    int ticks = 0;
  };

  void mcu_imu_link_data_status_handler();
  bool mcu_imu_link_rtk_data_status_handler();
  void request_header(Machine& machine, const Machine& other);
  void header_timed_out();
  void watch_for_data_loss();
  void check_continuity(const ImrSample& sample);

  const NavState& state_;
  const HeaderRequest request_header_;
  const TiltSink to_tilt_;
  RawRecorder file_{kImuFile};
  RecordPipe slam_pipe_{"imu lidar", kLidarImuPipe, sizeof(LIDAR_IMU_FIFO_STRUCT)};
  std::atomic<bool> link_normal_ = true;
  std::atomic<bool> work_normal_ = true;
  std::atomic<std::uint32_t> week_ = 0;

  std::mutex mutex_;
  Machine recorder_;
  Machine tilt_feed_;
  ImrHead head_;
  int header_timeouts_ = 0;
  unsigned tilt_retries_ = 0;
  unsigned silent_ticks_ = 0;
  std::uint64_t samples_ = 0;
  ImrSample last_sample_;
};

}  // namespace qz::nav
