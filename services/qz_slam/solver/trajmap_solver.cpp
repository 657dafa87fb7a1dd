#include "services/qz_slam/solver/trajmap_solver.h"

#include <trajmap/solver.h>

#include "services/qz_slam/solver/logged_call.h"

namespace qz::laser {
namespace {

laserSlamPosData record_of(const SLAM::SLAMPoseData& pose) {
  return {pose.time,   pose.pos_loc[0], pose.pos_loc[1], pose.pos_loc[2], pose.att[0],
          pose.att[1], pose.att[2],     pose.speed,      pose.mileage};
}

const SolverCallbacks& callbacks_at(void* user) { return *static_cast<SolverCallbacks*>(user); }

void laser_slam_message(const char* text, void*) { QZ_LOG_INFO("[SLAM]Message: %s", text); }

void laser_slam_progress(const int& percent, const int& remaining_seconds, void* user) {
  callbacks_at(user).progress(percent, remaining_seconds);
}

void laser_slam_locat_out(const SLAM::SLAMPoseData& pose, void* user) {
  callbacks_at(user).pose(record_of(pose));
}

void laser_slam_cloud_out(SLAM::ColorCloud::Ptr cloud, void* user) {
  if (!cloud) return;
  std::vector<laserSlamLasData> records;
  records.reserve(cloud->size());
  for (const PointXYZIRTRGB& p : *cloud) {
    const auto intensity = static_cast<std::uint16_t>(static_cast<std::int64_t>(p.intensity));
    records.push_back({p.time, p.x, p.y, p.z, intensity, p.r, p.g, p.b});
  }
  callbacks_at(user).cloud(records);
}

void laser_slam_state_out(const int& state, const int& sub_state, const int& progress, void* user) {
  callbacks_at(user).state(state, sub_state, progress);
}

class TrajmapSolver final : public Solver {
 public:
  TrajmapSolver(const SLAM::SolverParams& params, SolverCallbacks callbacks)
      : callbacks_(std::move(callbacks)) {
    QZ_LOG_INFO("[SLAM]version: %s", SLAM::RealTimeSlamSolver::getVersion().c_str());
    solver_.initCallBackRT(laser_slam_message, laser_slam_progress, &callbacks_);
    solver_.outputCallBack(nullptr, laser_slam_locat_out, laser_slam_cloud_out, nullptr,
                           laser_slam_state_out, &callbacks_);
    const LoggedCall call("[SLAM]setSolverData");
    solver_.setSolverData(params);
  }

  void push_frame(const hld::Frame& frame) override {
    auto cloud = std::make_shared<SLAM::LidarCloud>();
    cloud->resize(frame.points.size());
    std::ranges::transform(frame.points, cloud->begin(), [](const hld::PointXYZIRT& decoded) {
      PointXYZIRT point;
      point.x = decoded.x;
      point.y = decoded.y;
      point.z = decoded.z;
      point.intensity = decoded.intensity;
      point.ring = decoded.ring;
      point.time = decoded.time;
      return point;
    });
    solver_.pushLiDARFrame(std::move(cloud));
  }

  void push_imu(const ImuSample& sample) override {
    solver_.pushImuData({{sample.time, Eigen::Vector3d(sample.acceleration.data()),
                          Eigen::Vector3d(sample.angular_rate.data())}});
  }

  void push_image(int camera, double time, const cv::Mat& image) override {
    solver_.pushImage({camera, time, image});
  }

  void push_sentence(std::string_view sentence) override {
    solver_.pushRTKMsg(std::vector<unsigned char>(sentence.begin(), sentence.end()));
  }

  void push_time_difference(const TIME_DIFF_STRUCT& difference) override {
    solver_.pushTimeDiff(difference.real_week, difference.real_second, difference.fake_week,
                         difference.fake_second);
  }

  std::optional<laserSlamPosData> control_point(const Vector3& arm) override {
    SLAM::SLAMPoseData pose;
    if (solver_.detectGroundControlPoint(arm[0], arm[1], arm[2], pose) < 0) return std::nullopt;
    return record_of(pose);
  }

  void stop() override { solver_.stopSolver(); }
  void stop_and_generate_map() override { solver_.stopSolverAndGenerateMap(); }

 private:
  SolverCallbacks callbacks_;
  SLAM::RealTimeSlamSolver solver_;
};

}  // namespace

std::shared_ptr<Solver> make_trajmap_solver(const SLAM::SolverParams& params,
                                            SolverCallbacks callbacks) {
  return std::make_shared<TrajmapSolver>(params, std::move(callbacks));
}

}  // namespace qz::laser
