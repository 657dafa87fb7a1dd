#pragma once

#include <mutex>

#include "services/qz_nav/encoder/photo_trigger.h"
#include "services/qz_nav/imu/imr.h"
#include "services/qz_nav/recording/raw_recorder.h"
#include "services/qz_nav/recording/record_pipe.h"

namespace qz::nav {

struct EncoderCalibration {
  double start_deg = 0;
  std::array<double, 7> coefficients{};
};

struct EncoderSettings {
  double take_photo_angle_deg = 0;
  EncoderCalibration calibration;
};

// From /data/app/cfg/enc_calibration.txt: the start angle, then the coefficients.
std::optional<EncoderCalibration> enc_calibration_value_load();

// Turns the rotating head's angle samples into the project's _M.mot file, the SLAM service's pipe
// and MSG_ID_ANGLE_TAKE_PHOTO. No correction of the angle is defined for this model: the corrected
// angle is 0. The threads are those of ImuStream.
class EncoderStream {
 public:
  explicit EncoderStream(const NavState& state) : state_(state) {}

  // Before the first tick.
  void mcu_enc_cfg_load(const EncoderSettings& settings);
  Result enc_fifo_init() { return slam_pipe_.open(); }

  void mcu_enc_link_enc_data_handler(ByteView payload);

  // One tick of the link task, and one of the pipe task.
  void mcu_enc_link_data_status_handler();
  void mcu_enc_fifo_task();

  bool mcu_enc_work_normal() const { return work_normal_; }

 private:
  struct Sample {
    WeekTime time;
    double unix_time_s = 0;
    float raw_deg = 0;
    float offset_deg = 0;
    float corrected_deg = 0;
  };

  void set_recording(bool recording);
  void enc_record_data_buffer(ByteView frame);
  void check_continuity(const Sample& sample);

  const NavState& state_;
  RawRecorder file_{kEncoderFile};
  RecordPipe slam_pipe_{"enc lidar", kLidarEncoderPipe, sizeof(LIDAR_ENC_FIFO_STRUCT)};
  ring_buf_cell<double> photo_times_{64};
  std::optional<EncoderCalibration> calibration_;
  std::atomic<bool> work_normal_ = true;

  std::mutex mutex_;
  bool recording_ = false;
  PhotoTrigger trigger_;
  unsigned silent_ticks_ = 0;
  unsigned allowed_silent_ticks_ = 0;
  std::uint64_t samples_ = 0;
  Sample last_sample_;
};

}  // namespace qz::nav
