// The one model from which tests, benchmarks and simulated devices take their sensor data and their
// ground truth. lidar.h, camera.h and gnss.h hold the other sensors, calibration.h how they are
// mounted, and slam/feed.h the same data in the SLAM library's types.
//
//   const sim::Scene scene(sim::building());
//   for (double time = scene.start_time(); time < scene.end_time(); time += sim::kFramePeriod)
//     use(sim::lidar_frame(scene, time), scene.pose(time));
//
// Times are Unix seconds. The world frame is east, north, up with the floor at 0; the body frame is
// the IMU's: forward, left, up. Every reading is a pure function of the time and the settings, so
// any thread may ask for any time in any order.
#pragma once

#include <Eigen/Geometry>
#include <cstdint>
#include <memory>

#include "sim/scene/places.h"

namespace sim {

inline constexpr double kGravity = 9.786;
inline constexpr double kImuPeriod = 0.002;
inline constexpr double kFramePeriod = 0.1;  // of the lidar, the receiver and the cameras

// Standard deviations per sample, and constant biases.
struct Noise {
  double range = 0.01;
  double acc = 0.02;
  double gyr = 0.002;
  Eigen::Vector3d acc_bias{0.01, -0.008, 0.012};
  Eigen::Vector3d gyr_bias{0.0008, -0.0005, 0.0006};
  double gnss = 0.01;  // per axis
  // The share of lidar echoes that get lost. Without any, thinning would pick the very same beams
  // from every frame of a standing scanner, which no real lidar allows.
  double dropout = 0.005;

  static Noise none() { return {0, 0, 0, {0, 0, 0}, {0, 0, 0}, 0, 0}; }
};

// Degrees, and metres above the ellipsoid.
struct Geodetic {
  double latitude = 0;
  double longitude = 0;
  double height = 0;
};

struct SceneSettings {
  std::uint64_t seed = 1;  // of the noise and the sway
  // On a whole tenth of a second, frames end at the receiver's epochs.
  double start_time = 1'750'000'000;
  // How long after `start_time` the walk sets off. From -2 down it is at full pace by then.
  double still_seconds = 3;
  Gait gait;
  Noise noise;
  int rings = 64;                    // or 128
  Geodetic origin{30.5, 114.4, 25};  // of the world frame
};

struct ImuSample {
  double time = 0;
  Eigen::Vector3d acc;  // specific force, m/s²
  Eigen::Vector3d gyr;  // rad/s
};

// A place, a walk through it and a scanner. Copies share the world and are cheap.
class Scene {
 public:
  explicit Scene(const Place& place, const SceneSettings& settings = {});

  const SceneSettings& settings() const { return settings_; }
  const World& world() const { return *world_; }

  // The scanner stands still at any time before the walk and after it.
  double start_time() const { return settings_.start_time; }
  double end_time() const { return start_time() + settings_.still_seconds + walk_.duration(); }
  // The same scene, walked at another time.
  Scene starting_at(double start_time) const;

  // Body to world.
  Eigen::Isometry3d pose(double time) const { return walk_.pose(walk_time(time)); }
  Eigen::Vector3d velocity(double time) const { return walk_.motion(walk_time(time)).velocity; }

  ImuSample imu(double time) const;

 private:
  double walk_time(double time) const { return time - start_time() - settings_.still_seconds; }

  SceneSettings settings_;
  std::shared_ptr<const World> world_;
  Walk walk_;
};

}  // namespace sim
