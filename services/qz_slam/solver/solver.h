// The SLAM library as the service sees it: plain values, so that only trajmap_solver.cpp has to
// include the point-cloud headers.
#pragma once

#include <trajmap/run_types.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include "messages/pipes.h"
#include "platform/lidar_decoder/frame.h"
#include "services/qz_slam/stream/records.h"

namespace cv {
class Mat;
}

namespace qz::laser {

using Vector3 = std::array<double, 3>;

struct ImuSample {
  double time = 0;  // Unix seconds
  Vector3 acceleration{};
  Vector3 angular_rate{};
};

// Called on the solver's threads. None may call the solver.
struct SolverCallbacks {
  std::function<void(int percent, int remaining_seconds)> progress;
  std::function<void(const laserSlamPosData&)> pose;
  std::function<void(std::span<const laserSlamLasData>)> cloud;
  std::function<void(int state, int sub_state, int sub_progress)> state;
};

// The solver of one project. Any thread may push; it is stopped once, in one of the two ways.
class Solver {
 public:
  virtual ~Solver() = default;

  virtual void push_frame(const hld::Frame& frame) = 0;
  virtual void push_imu(const ImuSample& sample) = 0;
  virtual void push_image(int camera, double time, const cv::Mat& image) = 0;
  virtual void push_sentence(std::string_view sentence) = 0;
  virtual void push_time_difference(const TIME_DIFF_STRUCT& difference) = 0;

  // Where the end of the lever arm is now; nothing before the first pose.
  virtual std::optional<laserSlamPosData> control_point(const Vector3& lever_arm) = 0;

  virtual void stop() = 0;
  // Takes minutes, and may throw.
  virtual void stop_and_generate_map() = 0;
};

using SolverFactory =
    std::function<std::shared_ptr<Solver>(const SLAM::SolverParams&, SolverCallbacks)>;

}  // namespace qz::laser
