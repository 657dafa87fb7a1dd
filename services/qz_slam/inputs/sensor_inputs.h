#pragma once

#include <atomic>
#include <thread>
#include <vector>

#include "framework/util/nmea.h"
#include "services/qz_slam/inputs/fpd_parser.h"
#include "services/qz_slam/inputs/image_input.h"
#include "services/qz_slam/inputs/record_stream.h"
#include "services/qz_slam/inputs/sentence_log.h"

namespace qz::laser {

// What the navigation and camera services deliver. It is read all the time, so that no pipe fills
// up, and reaches the solver and rtk.gga while the gate is open. Each source has its own thread.
class SensorInputs {
 public:
  explicit SensorInputs(SolverGate& gate) : gate_(gate) {}

  // False (logged) when a pipe cannot be opened. Call the rest only after it has succeeded.
  [[nodiscard]] bool laser_slam_ipc_init();

  // Before the gate opens, and after it has closed.
  void begin_project(const std::filesystem::path& sentence_file, bool with_images);
  void end_project() { sentences_.close(); }

  // After the end of a project: what is still at work, in the words of the log; else null.
  const char* busy_with() const;

  // Once the microcontroller runs on GNSS time there is no time difference. At any time.
  void set_real_time() { real_time_ = true; }
  bool real_time() const { return real_time_; }

 private:
  using Reader = void (SensorInputs::*)(ByteView);

  bool start_pipe(const char* path, const char* name, Reader reader);
  void read_imu(ByteView bytes);
  void read_gnss(ByteView bytes);
  void read_attitude(ByteView bytes);
  void read_time_difference(ByteView bytes);
  void take_sentence(Solver& solver, std::string_view sentence);

  SolverGate& gate_;
  int leap_seconds_ = 0;
  std::atomic<bool> with_images_ = false;
  std::atomic<bool> real_time_ = false;
  RecordStream<LIDAR_IMU_FIFO_STRUCT> imu_records_;
  std::uint64_t imu_samples_ = 0;
  RecordStream<TIME_DIFF_STRUCT> time_differences_;
  nmea_frame gnss_frame_;
  FpdParser attitude_parser_;
  SentenceLog sentences_;
  std::array<std::optional<ImageInput>, 2> images_;
  std::vector<std::jthread> threads_;
};

}  // namespace qz::laser
