/*
 * Decides whether a source cloud really fits a target cloud and with which transform. The target
 * is thinned once, the two starts are ranked by a coarse overlap, and GICP runs from the better
 * one, then from the other only if the first result is refused. Registration and the ceiling test
 * use the thinned target, whereas the overlap that decides is measured against the full one. If
 * both results are refused, the better is returned with its reason. The voxel comparison at the
 * end is a separate measure that takes no part in this decision.
 */
#include "libs/trajmap/loop/registration_check.h"

#include <pcl/filters/voxel_grid.h>
#include <pcl/octree/octree_search.h>

#include <algorithm>
#include <array>
#include <optional>

#include "libs/trajmap/core/angles.h"
#include "libs/trajmap/core/cloud_tools.h"
#include "libs/trajmap/loop/occupied_voxel_map.h"
#include "libs/trajmap/registration/gicp_matcher.h"

namespace {

using Pose = SLAM::Rigid3<double>;

constexpr float kCheckVoxelMetres = 0.2F;
constexpr double kOctreeLeafMetres = 0.4;
// Counted after thinning, so a dense target that fills few voxels is refused too.
constexpr std::size_t kMinTargetPoints = 100;

constexpr std::size_t kRankingPoints = 2000;
constexpr float kRankingRadiusMetres = 0.5F;

constexpr int kGicpIterations = 12;
constexpr double kGicpTranslationEpsilon = 0.01;
constexpr double kGicpRotationEpsilon = 0.005;
constexpr double kGicpCorrespondenceMetres = 1.0;
constexpr int kGicpNeighbours = 15;
constexpr double kInlierSquaredMetres = 2.0;

constexpr float kOverlapRadiusMetres = 0.1F;
constexpr double kMinOverlapIndoor = 0.7;
constexpr double kMinOverlapOutdoor = 0.6;
// An overlap lower by up to this much can still win through a smaller fitness.
constexpr double kSimilarOverlap = 0.02;

constexpr double kCeilingRadiusMetres = 2.0;
constexpr double kMinCeilingMetres = 0.5;
constexpr double kMaxCeilingMetres = 4.0;
constexpr std::ptrdiff_t kMinCeilingPoints = 8;

struct GuessCandidate {
  int index;
  Pose guess;
  double overlap;
};

LoopCloud::ConstPtr thinned(const LoopCloud::ConstPtr& cloud) {
  auto result = std::make_shared<LoopCloud>();
  if (cloud->empty()) return result;
  pcl::VoxelGrid<pcl::PointXYZI> grid;
  grid.setLeafSize(kCheckVoxelMetres, kCheckVoxelMetres, kCheckVoxelMetres);
  grid.setInputCloud(cloud);
  grid.filter(*result);
  return result;
}

std::array<GuessCandidate, 2> rankGuesses(const LoopCloud& source,
                                          const LoopCloud::ConstPtr& target, const Pose& guess,
                                          const Pose& alternative) {
  LoopCloud sample;
  // Whole steps keep at least 2000 points of a larger cloud: 5000 points give step 2 and a sample
  // of 2500. The lower bound of 1 keeps the loop moving for small clouds.
  const std::size_t step = std::max<std::size_t>(source.size() / kRankingPoints, 1);
  for (std::size_t i = 0; i < source.size(); i += step) sample.push_back(source[i]);

  const auto rate = [&](int index, const Pose& start) {
    return GuessCandidate{index, start,
                          overlapRatioByOctree(sample, target, start, kRankingRadiusMetres)};
  };
  std::array ranked = {rate(0, guess), rate(1, alternative)};
  // Equal overlaps leave the caller's guess first. The index travels with each candidate, so the
  // result can still tell which start was used.
  if (ranked[1].overlap > ranked[0].overlap) std::swap(ranked[0], ranked[1]);
  return ranked;
}

RegistrationCheckInfo registerFrom(const GuessCandidate& start, const LoopCloud::ConstPtr& source,
                                   const LoopCloud::ConstPtr& target, int threads) {
  registration::GicpMatcher<pcl::PointXYZI, pcl::PointXYZI> gicp;
  gicp.setMaximumIterations(kGicpIterations);
  gicp.setTransformationEpsilon(kGicpTranslationEpsilon);
  gicp.setRotationEpsilon(kGicpRotationEpsilon);
  gicp.setMaxCorrespondenceDistance(kGicpCorrespondenceMetres);
  gicp.setNeighbourCount(kGicpNeighbours);
  gicp.setWorkerThreads(threads);
  gicp.setInputSource(source);
  gicp.setInputTarget(target);
  LoopCloud aligned;
  gicp.align(aligned, start.guess.matrix().cast<float>());

  // Overlap, indoor, the differences and the reject reason keep their defaults here. The caller
  // must fill them before it reads accepted(), since an empty reason means acceptance.
  return {.transform = Pose::fromMatrix(gicp.getFinalTransformation().cast<double>()),
          .fitness = static_cast<float>(gicp.getFitnessScore()),
          .gicp_score = static_cast<float>(gicp.getFitnessScore(kInlierSquaredMetres)),
          .gicp_converged = gicp.hasConverged(),
          .ndt_converged = true,
          .ndt_guess = start.index,
          .ndt_score = static_cast<float>(start.overlap)};
}

void measureAgainst(const Pose& guess, RegistrationCheckInfo& info) {
  // The map's up axis seen from the sensor. A pure turn about z leaves it unchanged, so a 50
  // degree yaw gives a rotation difference of 50 but a tilt of 0.
  const auto vertical = [](const Pose& pose) -> Eigen::Vector3d {
    return pose.rotation.conjugate() * Eigen::Vector3d::UnitZ();
  };
  // Rounding can push the product of two unit vectors just past 1, where acos would return NaN.
  const double tiltCosine = std::clamp(vertical(guess).dot(vertical(info.transform)), -1.0, 1.0);
  const Eigen::Vector3d shift = info.transform.translation - guess.translation;
  info.final_delta_yaw = SLAM::toDegrees(guess.rotation.angularDistance(info.transform.rotation));
  info.final_delta_tilt = SLAM::toDegrees(std::acos(tiltCosine));
  info.final_delta_z = std::abs(shift.z());
  info.final_delta_translation = shift.norm();
}

// The position is the source's origin in the target's frame. Eight points on a 0.2 m grid are
// about 0.3 square metres of flat ceiling, so a few stray points do not make a place indoor.
bool hasCeiling(const LoopCloud& map, const Eigen::Vector3d& position) {
  const auto overhead = [&position](const pcl::PointXYZI& point) {
    const Eigen::Vector3d offset = positionOf(point) - position;
    return offset.z() > kMinCeilingMetres && offset.z() < kMaxCeilingMetres &&
           offset.head<2>().norm() < kCeilingRadiusMetres;
  };
  return std::ranges::count_if(map, overhead) >= kMinCeilingPoints;
}

// Needs overlap and indoor to be set already. An overlap of 0.65 is refused indoors and accepted
// outdoors.
const char* rejectReason(const RegistrationCheckInfo& info) {
  if (!info.gicp_converged) return "gicp_not_converged";
  if (info.indoor && info.overlap < kMinOverlapIndoor) return "low_overlap_indoor";
  if (!info.indoor && info.overlap < kMinOverlapOutdoor) return "low_overlap_outdoor";
  return "";
}

bool isBetter(const RegistrationCheckInfo& a, const RegistrationCheckInfo& b) {
  return a.overlap > b.overlap ||
         (b.overlap - a.overlap <= kSimilarOverlap && a.fitness < b.fitness);
}

}  // namespace

RegistrationCheckInfo consistencyCheckByGicp(const LoopCloud::ConstPtr& source,
                                             const LoopCloud::ConstPtr& target, const Pose& guess,
                                             const Pose& alternative, int threads) {
  // Both early returns leave ndt_converged false and ndt_guess at -1, which shows that no
  // registration was run.
  if (source->empty()) return {.reject_reason = "source_too_sparse"};
  const LoopCloud::ConstPtr thinTarget = thinned(target);
  if (thinTarget->size() < kMinTargetPoints) return {.reject_reason = "target_too_sparse"};

  std::optional<RegistrationCheckInfo> best;
  for (const GuessCandidate& start : rankGuesses(*source, thinTarget, guess, alternative)) {
    RegistrationCheckInfo info = registerFrom(start, source, thinTarget, threads);
    measureAgainst(guess, info);
    // The thinned target would not do here: its points can lie further apart than the 0.1 m
    // radius, so even a perfect fit would score low.
    info.overlap = overlapRatioByOctree(*source, target, info.transform, kOverlapRadiusMetres);
    info.indoor = hasCeiling(*thinTarget, info.transform.translation);
    info.reject_reason = rejectReason(info);
    if (info.accepted()) return info;
    if (!best || isBetter(info, *best)) best = info;
  }
  // Set by now, because there are two starts and the first refused result is stored
  // unconditionally.
  return *best;
}

// Builds the octree anew on each call, so the cost grows with the target as well as the source.
// The early return for empty clouds also prevents a division by zero.
double overlapRatioByOctree(const LoopCloud& source, const LoopCloud::ConstPtr& target,
                            const Pose& transform, float radius) {
  if (source.empty() || target->empty()) return 0;
  pcl::octree::OctreePointCloudSearch<pcl::PointXYZI> octree(kOctreeLeafMetres);
  octree.setInputCloud(target);
  octree.addPointsFromInputCloud();

  pcl::Indices found;
  std::vector<float> squaredDistances;
  const auto hasNeighbour = [&](const pcl::PointXYZI& point) {
    return octree.radiusSearch(point, radius, found, squaredDistances, /*max_nn=*/1) > 0;
  };
  return static_cast<double>(std::ranges::count_if(
             cloudTools::pointCloudTransfrom(source, transform), hasNeighbour)) /
         static_cast<double>(source.size());
}

double overlapRatioCheck(const LoopCloud& source, const LoopCloud& target, const Pose& transform) {
  // Both maps need the same voxel size, and the source is moved into the target's frame first, or
  // their voxels would not correspond.
  OccupiedVoxelMap sourceVoxels(kCheckVoxelMetres);
  sourceVoxels.setInput(cloudTools::pointCloudTransfrom(source, transform));
  OccupiedVoxelMap targetVoxels(kCheckVoxelMetres);
  targetVoxels.setInput(target);
  return sourceVoxels.compareWith(targetVoxels);
}
