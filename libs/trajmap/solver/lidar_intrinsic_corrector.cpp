/*
 * Corrects a lidar point for its beam's range, angles and offsets and moves it into the IMU frame.
 * The constructor builds a beam table from the calibration, which may then be cut down for a
 * 64-ring lidar. Points look up their beam by ring, so the table must be settled before the first
 * point is corrected.
 */
#include "libs/trajmap/solver/lidar_intrinsic_corrector.h"

#include <algorithm>

#include "libs/trajmap/core/angles.h"

namespace SLAM {
namespace {

constexpr int kHalfRingCount = 64;
constexpr std::size_t kPairedBeams = 120;

// The last eight beams alternate singly.
bool firesInHalfMode(std::size_t beam) {
  // Of 128 beams, the first 120 give two in every four, which is 60, and 120, 122, 124 and 126
  // bring it to 64.
  return beam < kPairedBeams ? beam % 4 < 2 : beam % 2 == 0;
}

Eigen::Matrix2d turnBy(double degrees) {
  return Eigen::Rotation2Dd(toRadians(degrees)).toRotationMatrix();
}

// `along` in the unit direction and `across` to the left of it.
Eigen::Vector2d offsetFrom(const Eigen::Vector2d& direction, double along, double across) {
  return along * direction + across * Eigen::Vector2d(-direction.y(), direction.x());
}

}  // namespace

LidarIntrinsicCorrector::LidarIntrinsicCorrector(const SensorExt& ext)
    : lidarToImu_(Eigen::Translation3d(Eigen::Vector3d(ext.lid2imu_txyz)) *
                  Eigen::AngleAxisd(toRadians(ext.lid2imu_rxyz[0]), Eigen::Vector3d::UnitX()) *
                  Eigen::AngleAxisd(toRadians(ext.lid2imu_rxyz[1]), Eigen::Vector3d::UnitY()) *
                  Eigen::AngleAxisd(toRadians(ext.lid2imu_rxyz[2]), Eigen::Vector3d::UnitZ())) {
  for (int ring = 0; ring < std::min<int>(ext.numScanLines, SensorExt::kRings); ++ring) {
    const auto& [range, elevation, azimuth, vertical, horizontal] = ext.lid_koeff[ring];
    beams_.push_back({range, turnBy(elevation), turnBy(-azimuth), vertical, horizontal});
  }
}

void LidarIntrinsicCorrector::UpdataLidarIntrinsicParam(int ringCount) {
  if (ringCount != kHalfRingCount) return;
  // A second call with 64 would thin the table again, so it must be made once at most.
  std::vector<Beam> firing;
  for (std::size_t beam = 0; beam < beams_.size(); ++beam) {
    if (firesInHalfMode(beam)) firing.push_back(beams_[beam]);
  }
  beams_ = std::move(firing);
}

bool LidarIntrinsicCorrector::transformSinglePoint(PointXYZIRT& point) const {
  if (point.ring >= beams_.size()) return false;
  // In a shortened table the ring is a position among the firing beams: ring 2 finds beam 4.
  const Beam& beam = beams_[point.ring];
  const Eigen::Vector2d level(point.x, point.y);
  const Eigen::Vector2d upright(level.norm(), point.z);
  const double range = upright.norm();

  // First the vertical plane through the point: x is the level distance and y the height. For (3,
  // 0, 4) the range is 5; with a range offset of 0.5 and nothing else, `side` is (3.3, 4.4).
  const Eigen::Vector2d side = offsetFrom(beam.elevationTurn * upright / range,
                                          range + beam.rangeOffset, beam.verticalOffset);
  const Eigen::Vector2d top =
      offsetFrom(beam.azimuthTurn * level / upright.x(), side.x(), beam.horizontalOffset);
  const Eigen::Vector3d corrected(top.x(), top.y(), side.y());
  // A point on the vertical axis has a level distance of 0, and the division by it above gives
  // NaN.
  if (corrected.hasNaN()) return false;
  point.getVector3fMap() = (lidarToImu_ * corrected).cast<float>();
  return true;
}

}  // namespace SLAM
