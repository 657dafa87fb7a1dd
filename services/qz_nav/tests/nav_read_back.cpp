// Reads a project's raw IMU file and time-difference file back with the SLAM library's own readers
// and compares the samples with the scene that the simulated microcontroller showed:
//
//   nav_read_back IMR_FILE TIME_DIFF_FILE WALK_START
//
// prints the number of samples read, the largest error of a rotation rate (rad/s) and of a specific
// force (m/s²), and the number of time pairs read.

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "libs/trajmap/io/gnss_data_solver.h"
#include "libs/trajmap/io/imu_decode.h"
#include "sim/devices/common/stage.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fputs("usage: nav_read_back IMR_FILE TIME_DIFF_FILE WALK_START\n", stderr);
    return 2;
  }
  const double walk_start = std::strtod(argv[3], nullptr);
  const sim::Scene scene = sim::Stage().scene();

  const auto samples = SLAM::IMUDecode().imrDecoder(argv[1], walk_start);
  double rate_error = 0, force_error = 0;
  for (const SLAM::IMUData& sample : samples) {
    // The microcontroller samples on whole milliseconds.
    const double time = std::round(sample.time * 1000) / 1000;
    const sim::ImuSample truth = scene.imu(time);
    rate_error = std::max(rate_error, (sample.gyr - truth.gyr).cwiseAbs().maxCoeff());
    force_error = std::max(force_error, (sample.acc - truth.acc).cwiseAbs().maxCoeff());
  }

  std::ifstream differences(argv[2]);
  const SLAM::TimeDiffFile pairs = SLAM::readTimeDiffs(differences);
  std::printf("%zu %.3g %.3g %zu\n", samples.size(), rate_error, force_error, pairs.records);
  return samples.empty() ? 1 : 0;
}
