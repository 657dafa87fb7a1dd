// The odometry and its voxel filter against the point-cloud library's own: its ICP and its voxel
// grid, on the same frames and in the same run, so that the ratios do not depend on what else the
// machine does. The frames are those of the odometry benchmark: a walk through the building.
#include <benchmark/benchmark.h>
#include <omp.h>
#include <pcl/filters/voxel_grid.h>
#include <pcl/registration/icp.h>

#include <algorithm>
#include <chrono>
#include <iostream>

#include "libs/trajmap/odometry/tests/scene_run.h"
#include "libs/trajmap/registration/voxel_filter.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kSolverCores = 3;
constexpr int kFrames = 200;
constexpr float kLeafM = 0.3F;  // the odometry's fixed leaf

double median(std::vector<double> values) {
  const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
  std::ranges::nth_element(values, middle);
  return *middle;
}

double msSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The start's messages would drown the results.
class QuietOutput {
 public:
  QuietOutput() { std::cout.setstate(std::ios::failbit); }
  ~QuietOutput() { std::cout.clear(); }
};

// Without the two zero points that mark the frame's ends.
template <typename PointT>
pcl::PointCloud<PointT>::Ptr positions(const SLAM::LidarCloud& frame) {
  auto cloud = std::make_shared<pcl::PointCloud<PointT>>();
  for (std::size_t i = 1; i + 1 < frame.size(); ++i) {
    PointT point;
    point.getVector3fMap() = frame[i].getVector3fMap();
    if constexpr (requires { point.intensity; }) point.intensity = frame[i].intensity;
    cloud->push_back(point);
  }
  return cloud;
}

// One tracked frame against ICP of the same frame onto the one before, from the identity, with
// PCL's defaults (10 iterations) but for a correspondence distance of 1 m; that is about what a
// scan-to-scan matcher at walking pace would be given.
void OdometryAgainstIcp(benchmark::State& state) {
  omp_set_num_threads(kSolverCores);
  const QuietOutput quiet;
  test::SceneRun run(sim::Scene(sim::building(), {.still_seconds = 2}));
  if (!run.start()) state.SkipWithError("no start");
  std::vector<test::SceneRun::Frame> frames;
  for (int i = 0; i < kFrames + 1; ++i) frames.push_back(run.nextFrame());
  run.process(frames[0]);

  pcl::IterativeClosestPoint<pcl::PointXYZ, pcl::PointXYZ> icp;
  icp.setMaxCorrespondenceDistance(1.0);
  pcl::PointCloud<pcl::PointXYZ> aligned;
  std::vector<double> odometry_ms, icp_ms;
  int untracked = 0, converged = 0;
  for (auto _ : state) {
    const std::size_t i = odometry_ms.size() + 1;
    const test::SceneRun::Step step = run.process(frames[i]);
    untracked += step.code != LidarOdometry::kOk;
    odometry_ms.push_back(step.seconds * 1e3);
    state.SetIterationTime(step.seconds);

    const auto source = positions<pcl::PointXYZ>(*frames[i].cloud);
    const auto target = positions<pcl::PointXYZ>(*frames[i - 1].cloud);
    const Clock::time_point start = Clock::now();
    icp.setInputSource(source);
    icp.setInputTarget(target);
    icp.align(aligned);
    icp_ms.push_back(msSince(start));
    converged += icp.hasConverged();
  }
  const double odometry = median(odometry_ms), plain_icp = median(icp_ms);
  state.counters["odometry_ms"] = odometry;
  state.counters["icp_ms"] = plain_icp;
  state.counters["ratio"] = odometry / plain_icp;
  state.counters["untracked"] = untracked;
  state.counters["icp_converged"] = converged;
}
BENCHMARK(OdometryAgainstIcp)->Iterations(kFrames)->UseManualTime()->Unit(benchmark::kMillisecond);

// Ours keeps one point of each voxel and may use the solver's cores, PCL's averages the voxel's
// points on one. Argument: the frames in one cloud, each at its true pose.
void VoxelFilterAgainstPcl(benchmark::State& state) {
  omp_set_num_threads(kSolverCores);
  const QuietOutput quiet;
  test::SceneRun run(sim::Scene(sim::building(), {.still_seconds = 2}), std::nullopt);
  std::vector<pcl::PointCloud<pcl::PointXYZI>::Ptr> clouds;
  const int per_cloud = static_cast<int>(state.range(0));
  for (int i = 0; i < std::clamp(300 / per_cloud, 2, 20); ++i) {
    auto cloud = std::make_shared<pcl::PointCloud<pcl::PointXYZI>>();
    for (int f = 0; f < per_cloud; ++f) {
      const test::SceneRun::Frame frame = run.nextFrame();
      const Eigen::Affine3f pose = run.truePose(frame.cloud->back().time).cast<float>();
      auto points = positions<pcl::PointXYZI>(*frame.cloud);
      for (pcl::PointXYZI& point : *points) point.getVector3fMap() = pose * point.getVector3fMap();
      *cloud += *points;
    }
    clouds.push_back(cloud);
  }

  filter::VoxelFilter<pcl::PointXYZI> ours(kLeafM);
  pcl::VoxelGrid<pcl::PointXYZI> theirs;
  theirs.setLeafSize(kLeafM, kLeafM, kLeafM);
  pcl::PointCloud<pcl::PointXYZI> ours_out, theirs_out;
  std::vector<double> ours_ms, theirs_ms;
  double points = 0, ours_points = 0, theirs_points = 0;
  for (auto _ : state) {
    const auto& cloud = clouds[ours_ms.size() % clouds.size()];
    points += cloud->size();
    ours_out.clear();
    const Clock::time_point start = Clock::now();
    ours.Filter(*cloud, ours_out);
    ours_ms.push_back(msSince(start));
    state.SetIterationTime(ours_ms.back() * 1e-3);

    const Clock::time_point theirs_start = Clock::now();
    theirs.setInputCloud(cloud);
    theirs.filter(theirs_out);
    theirs_ms.push_back(msSince(theirs_start));
    ours_points += ours_out.size();
    theirs_points += theirs_out.size();
  }
  const double n = static_cast<double>(ours_ms.size());
  const double mine = median(ours_ms), pcl_ms = median(theirs_ms);
  state.counters["points_in"] = points / n;
  state.counters["ours_points"] = ours_points / n;
  state.counters["pcl_points"] = theirs_points / n;
  state.counters["ours_ms"] = mine;
  state.counters["pcl_ms"] = pcl_ms;
  state.counters["ratio"] = mine / pcl_ms;
}
BENCHMARK(VoxelFilterAgainstPcl)
    ->Arg(1)
    ->Arg(100)
    ->Iterations(40)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
