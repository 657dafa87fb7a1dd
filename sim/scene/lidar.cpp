/*
 * Simulates the lidar's echoes, firing by firing. append_firing does the work for both a single
 * firing and a whole frame: it casts the calibrated beams from the pose at the firing's time and
 * records what a decoder would make of the range beside the corrected point. In a frame the pose
 * advances with each firing, so the points are distorted by motion, as in a real scan.
 */
#include "sim/scene/lidar.h"

#include <array>
#include <cmath>

#include "sim/scene/calibration.h"
#include "sim/scene/random.h"
#include "sim/scene/rotation.h"

namespace sim {
namespace {

using Eigen::Vector3d;

constexpr double kLowestElevation = -35 * kDegree;
constexpr double kHighestElevation = 60 * kDegree;
constexpr double kMaxRange = 60;

// A channel at azimuth 0, in the lidar frame.
struct Beam {
  Vector3d design_direction;
  Vector3d origin;
  Vector3d direction;
  double range_offset;
};

std::array<Beam, kLidarChannels> make_beams() {
  std::array<Beam, kLidarChannels> beams;
  for (int channel = 0; channel < kLidarChannels; ++channel) {
    const BeamError& error = calibration().beams[channel];
    const double elevation = channel_elevation(channel);
    const Eigen::Matrix3d aim =
        rotation_zyx(-error.azimuth * kDegree, -(elevation + error.elevation * kDegree), 0);
    // Elevation here is the design value, while aim includes the beam's errors. The origin is
    // offset across the beam, so it turns with the aim.
    beams[channel] = {{std::cos(elevation), 0, std::sin(elevation)},
                      aim * Vector3d(0, error.horizontal, error.vertical),
                      aim.col(0),
                      error.range};
  }
  return beams;
}

void append_firing(const Scene& scene, double time, int firing, int first_ring, int stride,
                   std::vector<LidarReturn>& returns) {
  static const std::array<Beam, kLidarChannels> beams = make_beams();
  const SceneSettings& settings = scene.settings();
  const Eigen::Matrix3d spin = rotation_zyx(firing_azimuth(firing), 0, 0);
  const Eigen::Isometry3d to_body = calibration().lidar_to_body * Eigen::Isometry3d(spin);
  const Eigen::Isometry3d to_world = scene.pose(time) * to_body;
  Random random(settings.seed, Stream::kLidar, time);

  for (int ring = first_ring; ring < settings.rings; ring += stride) {
    // Added before the cast, so a ring without an echo still leaves an entry, with range 0.
    LidarReturn& echo =
        returns.emplace_back(LidarReturn{.time = time, .ring = static_cast<std::uint16_t>(ring)});
    const Beam& beam = beams[ring_channel(ring, settings.rings)];
    const auto hit = scene.world().cast(to_world * beam.origin, to_world.linear() * beam.direction);
    if (!hit || hit->range > kMaxRange || random.uniform(0, 1) < settings.noise.dropout) continue;
    const double range = hit->range + settings.noise.range * random.normal();
    // The device reports the range without the beam's correction. With 10 m and an offset of 0.004
    // it measures 9.996; point uses that along the design angles, in_body the full 10 along the
    // true beam.
    echo.range = static_cast<float>(range - beam.range_offset);
    echo.intensity = (hit->color.red + hit->color.green + hit->color.blue) / 3;
    echo.point = (spin * beam.design_direction * echo.range).cast<float>();
    echo.in_body = (to_body * (beam.origin + range * beam.direction)).cast<float>();
  }
}

}  // namespace

// Below ring 60 two channels are used and two skipped: rings 0 to 5 give 0, 1, 4, 5, 8, 9. From 60
// on it is every second channel, 120 to 126.
int ring_channel(int ring, int rings) {
  constexpr int kPairedRings = 60;
  if (rings == kLidarChannels) return ring;
  return ring < kPairedRings ? 2 * ring - ring % 2 : 2 * ring;
}

double channel_elevation(int channel) {
  return std::lerp(kLowestElevation, kHighestElevation, channel / (kLidarChannels - 1.0));
}

double firing_azimuth(int firing) { return 360 * kDegree * firing / kFiringsPerFrame; }

std::vector<LidarReturn> lidar_firing(const Scene& scene, double time, int firing) {
  std::vector<LidarReturn> returns;
  returns.reserve(scene.settings().rings);
  append_firing(scene, time, firing, 0, 1, returns);
  return returns;
}

std::vector<LidarReturn> lidar_frame(const Scene& scene, double start_time, int stride) {
  std::vector<LidarReturn> returns;
  returns.reserve(kFiringsPerFrame * (scene.settings().rings / stride + 1));
  Random random(scene.settings().seed, Stream::kStride, start_time);
  for (int firing = 0; firing < kFiringsPerFrame; ++firing) {
    // Drawn anew for each firing, so the skipped rings vary over the turn. A stride of 1 gives 0
    // and keeps all rings; the stride must not be less than 1.
    const auto first_ring = static_cast<int>(random.uniform(0, stride));
    append_firing(scene, start_time + firing * kFiringPeriod, firing, first_ring, stride, returns);
  }
  return returns;
}

}  // namespace sim
