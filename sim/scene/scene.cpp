/*
 * Reads a walk's motion as an IMU would: gravity added, turned into body axes, with noise drawn
 * per time.
 */
#include "sim/scene/scene.h"

#include "sim/scene/random.h"

namespace sim {

Scene::Scene(const Place& place, const SceneSettings& settings)
    : settings_(settings), world_(place.world), walk_(place.route, settings.gait, settings.seed) {}

Scene Scene::starting_at(double start_time) const {
  // The path stays the same, shifted in time, but the noise differs because it is drawn from the
  // absolute time.
  Scene moved = *this;
  moved.settings_.start_time = start_time;
  return moved;
}

ImuSample Scene::imu(double time) const {
  const Motion motion = walk_.motion(walk_time(time));
  const Eigen::Vector3d force = motion.acceleration + kGravity * Eigen::Vector3d::UnitZ();
  const Noise& noise = settings_.noise;
  Random random(settings_.seed, Stream::kImu, time);
  return {time,
          pose(time).linear().transpose() * force + noise.acc_bias + noise.acc * random.normal3(),
          motion.body_rate + noise.gyr_bias + noise.gyr * random.normal3()};
}

}  // namespace sim
