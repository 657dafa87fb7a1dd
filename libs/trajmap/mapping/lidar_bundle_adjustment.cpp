// The two stages of the voxel-plane bundle adjustment of a run's frames.
#include <algorithm>
#include <cstdio>

#include "libs/trajmap/mapping/cloud_grids.h"
#include "libs/trajmap/mapping/generate_map.h"
#include "libs/trajmap/mapping/plane_cost_solver.h"
#include "libs/trajmap/mapping/voxel_plane_octree.h"

namespace {

using lidar_ba::FramePoses;
using lidar_ba::FramePoseState;

constexpr int kWindowFrames = 30;
constexpr double kAnchorLeaf = 0.01;   // m
constexpr double kDisplayLeaf = 0.05;  // m
// A block is adjusted only with at least this many planes per frame.
constexpr std::size_t kMinPlanesPerFrame = 3;

// The frame's pose in the anchor's coordinates, inverse(anchor) · frame, with the transpose as the
// inverse of a rotation. The end of runLidarBA undoes it with anchor · relative.
FramePoseState relativePose(const FramePoseState& anchor, const FramePoseState& frame) {
  FramePoseState relative;
  relative.rotation = anchor.rotation.transpose() * frame.rotation;
  relative.position = anchor.rotation.transpose() * (frame.position - anchor.position);
  return relative;
}

// Works on a copy and computes in double; only the stored coordinates are rounded to float, and
// the point's other fields stay.
SLAM::ColorCloud moved(const SLAM::ColorCloud& cloud, const FramePoseState& pose) {
  SLAM::ColorCloud copy = cloud;
  for (PointXYZIRTRGB& point : copy) {
    point.getVector3fMap() =
        (pose.rotation * point.getVector3fMap().cast<double>() + pose.position).cast<float>();
  }
  return copy;
}

// The grid and the plane list of one problem; the list points into the grid.
struct PlaneProblem {
  lidar_ba::VoxelGrid grid;
  lidar_ba::PlaneCostTerms terms;

  PlaneProblem(const FramePoses& poses, const std::vector<SLAM::ColorCloud::Ptr>& clouds,
               double voxel_size, SLAM::ColorCloud* display) {
    const int frames = static_cast<int>(poses.size());
    terms.frame_count = frames;
    for (int k = 0; k < frames; ++k) {
      // A null cloud adds no points, but its frame keeps its index and its six variables.
      if (clouds[k]) lidar_ba::insertFramePoints(grid, *clouds[k], poses[k], k, frames, voxel_size);
    }
    for (auto& [key, root] : grid) {
      // Cells are cut only after every frame has put in its points, and planes are collected only
      // from cells that have been through the cutting.
      root->subdivideCell(poses);
      root->collectPlanes(terms);
      if (display) root->appendPlanePoints(*display, poses, 0);
    }
  }
  void refine(FramePoses& poses) const {
    const int frames = static_cast<int>(poses.size());
    const lidar_ba::PlaneCostSolver solver{frames, 6 * frames};
    solver.refinePoses(poses, terms);
  }
};

}  // namespace

void GenerateMap::runWindowBA(const std::vector<FramePoseState>& poses,
                              std::vector<SLAM::ColorCloud::Ptr>& clouds,
                              std::vector<FramePoseState>& anchorPoses,
                              std::vector<SLAM::ColorCloud::Ptr>& anchorClouds) {
  anchorPoses.clear();
  anchorClouds.clear();
  const int frames = static_cast<int>(poses.size());
  std::printf("[WindowBA] Running Window LiDAR BA, window size=%d, anchor leaf=%.2f ...\n",
              kWindowFrames, kAnchorLeaf);
  if (frames < 1) {
    std::printf("\n");
    return;
  }
  if (baRelativePoses_.size() < poses.size()) baRelativePoses_.resize(poses.size());
  if (baAnchorIndex_.size() < poses.size()) baAnchorIndex_.resize(poses.size(), -1);
  int windows = 0;
  int skipped = 0;
  for (int start = 0; start < frames; start += kWindowFrames) {
    const int end = std::min(start + kWindowFrames, frames);
    const int n = end - start;
    ++windows;
    FramePoses refined(poses.begin() + start, poses.begin() + end);
    // Kept because the solver overwrites `refined`, and the block has to be put back where its
    // first frame was.
    const FramePoses initial = refined;
    std::vector<SLAM::ColorCloud::Ptr> window;
    for (int k = start; k < end; ++k) {
      // The window takes the clouds over, even for a block that is then skipped; a missing cloud
      // becomes null.
      window.push_back(k < static_cast<int>(clouds.size()) ? std::move(clouds[k]) : nullptr);
    }

    {
      const PlaneProblem problem(refined, window, baVoxelSize_, nullptr);
      // A full block needs 90 planes, a last one of 5 frames needs 15. A skipped block gets no
      // anchor, so anchor numbers count adjusted blocks and not windows.
      if (problem.terms.planes.size() < kMinPlanesPerFrame * n) {
        ++skipped;
        continue;
      }
      problem.refine(refined);
    }

    // Back onto the first frame's initial pose, which the block's anchor keeps.
    const Eigen::Matrix3d turn = initial[0].rotation * refined[0].rotation.transpose();
    // Turn and shift carry refined[0] onto initial[0] and move the block as one rigid body.
    // Without rotation, a first frame refined from x = 1.0 to 1.2 gives a shift of -0.2, and a
    // frame refined to 3.2 lands at 3.0, which is 2.0 from the anchor.
    const Eigen::Vector3d shift = initial[0].position - turn * refined[0].position;
    const auto anchor = static_cast<int>(anchorPoses.size());
    SLAM::ColorCloud::Ptr merged(new SLAM::ColorCloud);
    for (int k = 0; k < n; ++k) {
      FramePoseState frame = initial[k];
      frame.rotation = turn * refined[k].rotation;
      frame.position = turn * refined[k].position + shift;
      const FramePoseState relative = relativePose(initial[0], frame);
      // The merged cloud is in the anchor's coordinates, so the global stage can move it as if it
      // were one frame.
      if (window[k]) *merged += moved(*window[k], relative);
      baRelativePoses_[start + k] = relative;
      baAnchorIndex_[start + k] = anchor;
    }
    window.clear();
    anchorPoses.push_back(initial[0]);
    anchorClouds.push_back(SLAM::ColorCloud::Ptr(
        new SLAM::ColorCloud(lidar_ba::keepNearestToCellCentres(*merged, kAnchorLeaf))));
  }
  std::printf("\n[WindowBA] skipped %d/%d windows (%.2f%%)\n", skipped, windows,
              100.0 * skipped / windows);
}

void GenerateMap::runLidarBA(std::vector<FramePoseState>& poses,
                             std::vector<SLAM::ColorCloud::Ptr>& clouds) {
  if (poses.empty()) {
    SLAM_LOG_WARNING << "No poses in buffer, skip runLidarBA.";
    return;
  }
  if (clouds.size() != poses.size()) {
    SLAM_LOG_ERROR << "runLidarBA needs one cloud per pose: " << poses.size() << " poses, "
                   << clouds.size() << " clouds.";
    return;
  }
  // runWindowBA writes these entries only for adjusted blocks, so the reset is what leaves -1 for
  // the frames of skipped ones.
  baRelativePoses_.assign(poses.size(), FramePoseState());
  baAnchorIndex_.assign(poses.size(), -1);
  FramePoses anchorPoses;
  std::vector<SLAM::ColorCloud::Ptr> anchorClouds;
  runWindowBA(poses, clouds, anchorPoses, anchorClouds);
  // Swapping with a temporary frees the list's own memory too, which clear() would keep.
  std::vector<SLAM::ColorCloud::Ptr>().swap(clouds);

  std::printf("[runLidarBA] Global LiDAR BA start... Stage 1\n");
  lidar_ba::setPlaneRatioByDepth(baEigenRatios_);
  {
    SLAM::ColorCloud display;
    const PlaneProblem problem(anchorPoses, anchorClouds, baVoxelSize_, &display);
    // Only a picture for inspection: without it the adjustment goes on.
    lidar_ba::writeDisplayCloud(solverParams_.strProjectFolder + "/stage" + "0" + ".pcd",
                                lidar_ba::averageCells(display, kDisplayLeaf));
    // With no anchors there are no planes, and this returns without a change.
    problem.refine(anchorPoses);
  }
  std::printf("[runLidarBA] Global adjustment Finish...\n");

  const auto anchors = static_cast<int>(anchorPoses.size());
  for (std::size_t l = 0; l < baAnchorIndex_.size() && l < poses.size(); ++l) {
    const int k = baAnchorIndex_[l];
    // Frames of skipped blocks keep the pose they came with.
    if (k < 0 || k >= anchors) continue;
    // The new pose is anchor · relative. An anchor that the global stage leaves in place still
    // passes on the block stage's change, since the relative pose was taken from the refined
    // block.
    poses[l].rotation = anchorPoses[k].rotation * baRelativePoses_[l].rotation;
    poses[l].position =
        anchorPoses[k].rotation * baRelativePoses_[l].position + anchorPoses[k].position;
  }
}
