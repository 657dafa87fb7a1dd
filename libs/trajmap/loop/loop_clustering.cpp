/*
 * Thins loop candidates by setting their `valid` flags. nonMaximalSuppressionSort groups loops
 * whose current and matched frames are both close, using dbscan. A loop outside any cluster stands
 * on its own score, while keepBestOf picks a few well-spaced loops from each cluster. Lower scores
 * are better throughout.
 */
#include "libs/trajmap/loop/loop_clustering.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>

namespace {

using SLAM::RelaTrans;

constexpr double kClusterRadiusFrames = 100.0;
constexpr std::size_t kMinClusterSize = 2;
constexpr double kMaxLoneScore = 1.0;
constexpr std::size_t kLoopsPerKept = 3;
constexpr std::size_t kMaxKept = 3;
constexpr double kMinSpacingFrames = 30;

double framesBetween(std::uint64_t a, std::uint64_t b) {
  return std::abs(static_cast<double>(a) - static_cast<double>(b));
}

std::vector<std::size_t> getNeighborhood(std::span<const RelaTrans> loops, std::size_t index,
                                         double eps) {
  std::vector<std::size_t> neighbours;
  for (std::size_t i = 0; i < loops.size(); ++i) {
    // Distance in the plane of the two frame indices: 60 frames apart in one and 80 in the other
    // is exactly 100, still within the radius.
    const double distance =
        std::hypot(framesBetween(loops[i].frame_index_cur, loops[index].frame_index_cur),
                   framesBetween(loops[i].frame_index_match, loops[index].frame_index_match));
    // The loop itself is included, so a minimum of 2 means one other loop nearby.
    if (distance <= eps) neighbours.push_back(i);
  }
  return neighbours;
}

// Labels the core loops that can be reached from the seed. False when the seed is none itself.
bool expandCluster(std::span<const RelaTrans> loops, std::vector<int>& labels, std::size_t seed,
                   int cluster, double eps, std::size_t minPts) {
  std::vector<std::size_t> open = {seed};
  while (!open.empty()) {
    const std::size_t index = open.back();
    open.pop_back();
    // Skips loops that are already labelled, which ends the search and makes a seed from an
    // earlier cluster return false.
    if (labels[index] != kNoiseLabel) continue;
    const std::vector<std::size_t> neighbours = getNeighborhood(loops, index, eps);
    if (neighbours.size() < minPts) continue;
    labels[index] = cluster;
    open.insert(open.end(), neighbours.begin(), neighbours.end());
  }
  return labels[seed] == cluster;
}

void keepBestOf(std::vector<RelaTrans*>& cluster) {
  // The frame indices break ties, so equal scores give the same choice whatever the input order.
  std::ranges::sort(cluster, {}, [](const RelaTrans* loop) {
    return std::tuple(loop->score, loop->frame_index_cur, loop->frame_index_match);
  });
  // A third of the cluster, rounded up and at most 3: 2 loops keep 1, 4 keep 2, and 7 or more keep
  // 3. Spacing can leave fewer.
  std::size_t quota = std::min((cluster.size() + kLoopsPerKept - 1) / kLoopsPerKept, kMaxKept);
  for (RelaTrans* loop : cluster) {
    const auto crowds = [loop](const RelaTrans* other) {
      // Compares current frames only, and only with loops already kept from this cluster.
      return other->valid &&
             framesBetween(other->frame_index_cur, loop->frame_index_cur) < kMinSpacingFrames;
    };
    if (std::ranges::any_of(cluster, crowds)) continue;
    loop->valid = 1;
    if (--quota == 0) return;
  }
}

}  // namespace

std::vector<int> dbscan(std::span<const RelaTrans> loops, double eps, std::size_t minPts) {
  std::vector<int> labels(loops.size(), kNoiseLabel);
  int nextCluster = 1;
  for (std::size_t i = 0; i < loops.size(); ++i) {
    // The number advances only when a cluster was formed, so labels run from 1 without gaps.
    if (expandCluster(loops, labels, i, nextCluster, eps, minPts)) ++nextCluster;
  }
  return labels;
}

void nonMaximalSuppressionSort(std::span<RelaTrans> loops) {
  const std::vector<int> labels = dbscan(loops, kClusterRadiusFrames, kMinClusterSize);
  std::map<int, std::vector<RelaTrans*>> clusters;
  for (std::size_t i = 0; i < loops.size(); ++i) {
    // Also clears the flag of every clustered loop. This must be done before keepBestOf, which
    // takes a set flag to mean a loop it has kept.
    loops[i].valid = labels[i] == kNoiseLabel && loops[i].score < kMaxLoneScore;
    if (labels[i] != kNoiseLabel) clusters[labels[i]].push_back(&loops[i]);
  }
  for (auto& [label, cluster] : clusters) keepBestOf(cluster);
}
