/*
 * Recognises an earlier frame by the triangles between its corners. A search lets similar stored
 * triangles vote for their frames, then looks for a transform that many pairs share and scores it
 * by the planes. Each frame needs makeDescriptors(), then SearchLoop() and refineByPlanes(), then
 * addDescriptors(): the first stores the planes that the next two take as the query's, and the
 * last advances the frame number. Calling the first and last once per frame keeps a frame's number
 * equal to its place in plane_clouds_.
 */
#include "libs/trajmap/loop/triangle_database.h"

#include <algorithm>
#include <map>

#include "libs/trajmap/loop/corners.h"
#include "libs/trajmap/loop/plane_matching.h"
#include "libs/trajmap/loop/rigid_fit.h"

namespace {

constexpr double kMaxKeyDistance = 1.5;
constexpr std::size_t kMinVotes = 5;
constexpr std::size_t kMaxTestsPerCandidate = 50;
constexpr std::ptrdiff_t kMinConsistentPairs = 4;
constexpr double kMaxVertexErrorMetres = 3.0;

Eigen::Vector3d toVector(const GridCellKey& key) {
  return Eigen::Matrix<std::int64_t, 3, 1>(key.x, key.y, key.z).cast<double>();
}

// Sides are lengths and never negative, so truncation rounds down: (15.4, 20.9, 25) becomes (15,
// 20, 25).
GridCellKey truncated(const Eigen::Vector3d& sides) {
  const auto whole = sides.cast<std::int64_t>().eval();
  return {whole.x(), whole.y(), whole.z()};
}

// Pairs the vertices column by column, which works only because triangles are built with their
// vertices in a fixed order.
SLAM::Rigid3<double> triangle_solver(const TriangleDescriptor& query,
                                     const TriangleDescriptor& stored) {
  return computeTransformation(query.vertices.cast<double>(), stored.vertices.cast<double>());
}

bool coincide(const TriangleDescriptor& query, const TriangleDescriptor& stored,
              const SLAM::Rigid3<double>& transform) {
  for (int vertex = 0; vertex < 3; ++vertex) {
    const Eigen::Vector3d moved = transform * query.vertices.col(vertex).cast<double>();
    if ((moved - stored.vertices.col(vertex).cast<double>()).norm() >= kMaxVertexErrorMetres)
      return false;
  }
  return true;
}

}  // namespace

std::vector<TriangleDescriptor> TriangleDatabase::makeDescriptors(const LoopCloud& cloud) {
  PlaneVoxelMap voxels = init_voxel_map(cloud, settings_);
  // Stored even when the cloud gives no planes, or later frames would find the wrong entry.
  plane_clouds_.push_back(std::make_shared<OrientedCloud>(getPlane(voxels)));
  build_connection(voxels, settings_);
  return build_triangles(std::make_shared<OrientedCloud>(corner_extractor(voxels, settings_)),
                         current_frame_id_, settings_);
}

std::optional<TriangleDatabase::Match> TriangleDatabase::SearchLoop(
    std::span<const TriangleDescriptor> descriptors) const {
  std::optional<Match> best;
  for (const TriangleMatchList& candidate : candidate_selector(descriptors)) {
    const std::optional<Match> match = candidate_verify(candidate);
    // The score must exceed the threshold and then the best so far, so of equal scores the
    // candidate with more votes stays.
    if (match && match->score > (best ? best->score : settings_.verify_score_threshold)) {
      best = match;
    }
  }
  return best;
}

void TriangleDatabase::addDescriptors(std::span<const TriangleDescriptor> descriptors) {
  // Advances for an empty list too. The descriptors already carry the number they were made with.
  ++current_frame_id_;
  for (const TriangleDescriptor& descriptor : descriptors) {
    descriptor_table_[truncated(descriptor.sides.array() + 0.5)].push_back(descriptor);
  }
}

SLAM::Rigid3<double> TriangleDatabase::refineByPlanes(const Match& match) const {
  return ::refineByPlanes(*plane_clouds_.back(), plane_clouds_[match.frame_id], match.transform,
                          settings_);
}

bool TriangleDatabase::resembles(const TriangleDescriptor& query,
                                 const TriangleDescriptor& stored) const {
  // With a limit of 50, frame 53 may match frame 2, but frame 52 may not.
  if (query.frame_id - stored.frame_id <= settings_.skip_near_num) return false;
  if ((query.sides - stored.sides).norm() >= query.sides.norm() * settings_.rough_dis_threshold) {
    return false;
  }
  const Eigen::Vector3d a = query.vertex_counts.cast<double>();
  const Eigen::Vector3d b = stored.vertex_counts.cast<double>();
  // The difference relative to the mean of both: counts (7, 8, 9) and (7, 8, 10) give 2 / 28.5,
  // about 0.07.
  return 2 * (a - b).norm() / (a + b).norm() < settings_.vertex_diff_threshold;
}

// Every pair of similar triangles is a vote for the stored one's frame. Most votes first.
std::vector<TriangleDatabase::TriangleMatchList> TriangleDatabase::candidate_selector(
    std::span<const TriangleDescriptor> descriptors) const {
  std::map<std::uint32_t, std::vector<TrianglePair>> votes;
  for (const TriangleDescriptor& query : descriptors) {
    forEachCellOffset([&](const GridCellKey& offset) {
      const TriangleKey key = truncated(query.sides + toVector(offset));
      const Eigen::Vector3d keyCentre = toVector(key).array() + 0.5;
      // For sides (15.2, 20.2, 25.2), key (15, 20, 26) is 1.37 away and is read, while (16, 21,
      // 26) is 2.25 away and is passed over.
      if ((query.sides - keyCentre).norm() >= kMaxKeyDistance) return;
      const auto found = descriptor_table_.find(key);
      if (found == descriptor_table_.end()) return;
      for (const TriangleDescriptor& stored : found->second) {
        // The pairs point into the caller's descriptors and the table, so they hold only as long
        // as neither changes.
        if (resembles(query, stored)) votes[stored.frame_id].push_back({&query, &stored});
      }
    });
  }

  std::vector<TriangleMatchList> candidates;
  for (auto& [frameId, pairs] : votes) {
    if (pairs.size() >= kMinVotes) candidates.push_back({frameId, std::move(pairs)});
  }
  // The map yields frames in ascending order and the sort is stable, so equal votes put the older
  // frame first.
  std::ranges::stable_sort(candidates, std::greater{}, [](const TriangleMatchList& candidate) {
    return candidate.match_list.size();
  });
  // Without the minimum, a short list would be padded with empty candidates.
  candidates.resize(std::min(candidates.size(), settings_.candidate_num));
  return candidates;
}

// Tries the transforms of evenly spread pairs, and scores the one that most pairs agree with.
std::optional<TriangleDatabase::Match> TriangleDatabase::candidate_verify(
    const TriangleMatchList& candidate) const {
  const std::vector<TrianglePair>& pairs = candidate.match_list;
  // Keeps the number of tests below 50 or so: 40 pairs are all tested, while 120 give stride 3 and
  // 40 tests.
  const std::size_t stride = pairs.size() / kMaxTestsPerCandidate + 1;
  SLAM::Rigid3<double> best;
  std::ptrdiff_t bestSupport = 0;
  for (std::size_t test = 0; test < pairs.size() / stride; ++test) {
    const TrianglePair& sample = pairs[test * stride];
    const SLAM::Rigid3<double> transform = triangle_solver(*sample.query, *sample.stored);
    // Support is counted over all pairs, not just the tested ones, and the sample itself usually
    // counts as one.
    const std::ptrdiff_t support = std::ranges::count_if(pairs, [&](const TrianglePair& pair) {
      return coincide(*pair.query, *pair.stored, transform);
    });
    if (support > bestSupport) {
      bestSupport = support;
      best = transform;
    }
  }
  // Also covers the case where no transform found support and best is still the default.
  if (bestSupport < kMinConsistentPairs) return std::nullopt;
  const double score = plane_geometric_verify(*plane_clouds_.back(),
                                              plane_clouds_[candidate.frame_id], best, settings_);
  return Match{candidate.frame_id, score, best};
}
