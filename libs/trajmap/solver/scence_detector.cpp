/*
 * Sorts the surroundings of the scanner into covered, open, shadowed and narrow. Frames and
 * positions share one coordinate frame. detect() gathers ten frames, shifts them so that the
 * position at the first becomes the origin, thins them to 0.2 m voxels and hands them to
 * renewVerdict(), which rewrites the one result that getResult() shows. Between batches the last
 * verdict stands. The static functions keep no state and expect a cloud already centred on the
 * scanner.
 */
#include "libs/trajmap/solver/scence_detector.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "libs/trajmap/core/angles.h"
#include "libs/trajmap/core/cloud_tools.h"

namespace SLAM {
namespace {

constexpr int kBatchFrames = 10;
constexpr float kLeafMetres = 0.2F;

constexpr int kRings = 10;
constexpr int kSectors = 30;
constexpr double kMaxRadiusMetres = 30.0;
constexpr int kMinBinPoints = 300;
constexpr float kMinTrustedContextDegrees = 10;

constexpr float kMinAboveMetres = 0.5F;
constexpr float kMaxAboveMetres = 30.0F;
constexpr float kMinAboveRadiusMetres = 0.5F;
constexpr float kMaxAboveRadiusMetres = 3.0F;
constexpr int kRoofPoints = 15'000;
constexpr int kShadowHoldBatches = 3;

constexpr float kLowestGroundMetres = -2.0F;
constexpr float kHighestGroundMetres = -0.5F;
constexpr float kMinOpenRatio = 0.5F;

constexpr double kNarrowWidthMetres = 2.2;
constexpr double kNarrowVariance = 80;
constexpr int kNarrowHoldBatches = 30;

// Bins are closed at their upper edge, and a share of 0 goes to the first. With 10 bins, 0.5 gives
// index 4, 0.51 gives 5 and 1 gives 9.
int binOf(double share, int bins) {
  return std::clamp(static_cast<int>(std::ceil(share * bins)), 1, bins) - 1;
}

bool isAbove(const pcl::PointXYZ& point) {
  const float radius = std::hypot(point.x, point.y);
  return point.z > kMinAboveMetres && point.z <= kMaxAboveMetres &&
         radius >= kMinAboveRadiusMetres && radius <= kMaxAboveRadiusMetres;
}

bool isGround(const pcl::PointXYZ& point) {
  return point.z > kLowestGroundMetres && point.z < kHighestGroundMetres;
}

// Raises the flag at once, and lowers it only after more than `hold` batches without the condition.
void holdFlag(bool condition, int hold, int& batchesSince, bool& flag) {
  // With a hold of 3, the flag outlasts the condition by three batches and falls at the fourth. A
  // flag that was never raised stays down.
  batchesSince = condition ? 0 : batchesSince + 1;
  flag = condition || (flag && batchesSince <= hold);
}

}  // namespace

void ScenceDetector::detect(const LidarCloud& frame, const Eigen::Vector3d& position,
                            double width) {
  if (batchFrames_ == 0) batchOrigin_ = position;
  batch_ += frame;
  if (++batchFrames_ < kBatchFrames) return;
  // The height and radius limits are measured from the scanner, so they mean nothing before this
  // shift.
  const LidarCloud centred = cloudTools::pointCloudTransfrom(std::move(batch_), {-batchOrigin_});
  renewVerdict(*voxelCentroids(centred, kLeafMetres), width);
  batch_.clear();
  batchFrames_ = 0;
}

void ScenceDetector::renewVerdict(const PlainCloud& cloud, double width) {
  result_.covered = detectAbovePoints(cloud).doubtful;
  result_.skyAboveTrust = result_.covered ? 0 : makeHeightAngleContext(cloud);
  result_.openRatio =
      static_cast<float>(std::ranges::count_if(cloud, isGround)) / static_cast<float>(cloud.size());
  result_.open = result_.openRatio >= kMinOpenRatio;
  holdFlag(result_.covered, kShadowHoldBatches, shadowCounter_, result_.shadow);
  // The cloud is only examined for narrowness when the width alone does not settle it.
  holdFlag(
      width < kNarrowWidthMetres || DegenerateDetector::detectNarrowPlace(cloud, kNarrowVariance),
      kNarrowHoldBatches, result_.narrowCounter, result_.narrow);
}

float ScenceDetector::makeHeightAngleContext(const PlainCloud& cloud) {
  struct Bin {
    double elevationSum = 0;
    int count = 0;
  };
  std::array<std::array<Bin, kRings>, kSectors> sectors;
  int lastRing = 0;
  for (const pcl::PointXYZ& point : cloud) {
    const double radius = std::hypot(point.x, point.y);
    // Written as a negation so that NaN coordinates are skipped too; they must not reach the
    // integer conversion in binOf().
    if (!(point.z >= 0 && radius <= kMaxRadiusMetres)) continue;
    lastRing = binOf(radius / kMaxRadiusMetres, kRings);
    Bin& bin = sectors[binOf(azimuthDegrees(point.x, point.y) / 360.0, kSectors)][lastRing];
    bin.elevationSum += toDegrees(std::atan2(point.z, radius));
    ++bin.count;
  }

  double sum = 0;
  for (const auto& sector : sectors) {
    double steepest = 0;
    for (const Bin& bin : sector) {
      // Sparse bins are ignored: 299 points count for nothing, however steep. A sector without a
      // full bin adds 0 and still counts in the mean.
      if (bin.count >= kMinBinPoints) steepest = std::max(steepest, bin.elevationSum / bin.count);
    }
    sum += steepest;
  }
  return static_cast<float>(sum / kSectors * kRings / (lastRing + 1));
}

ScenceDetector::AbovePoints ScenceDetector::detectAbovePoints(const PlainCloud& cloud) {
  const auto count = static_cast<int>(std::ranges::count_if(cloud, isAbove));
  return {count, count >= kRoofPoints};
}

ScenceDetector::AbovePoints ScenceDetector::detectRTKAnomaly(const PlainCloud& cloud) {
  const AbovePoints above = detectAbovePoints(cloud);
  // A roof settles the matter, and the context is then not computed.
  return {above.count, above.doubtful || makeHeightAngleContext(cloud) < kMinTrustedContextDegrees};
}

float ScenceDetector::azimuthDegrees(float x, float y) {
  if (x == 0 && y == 0) return 0;
  const double degrees = toDegrees(std::atan2(y, x));
  // atan2 gives negative angles below the x axis: (0, -1) is -90 and becomes 270.
  return static_cast<float>(degrees < 0 ? degrees + 360 : degrees);
}

}  // namespace SLAM
