#pragma once

#include <ceres/problem.h>
#include <trajmap/run_types.h>
#include <trajmap/sensor_types.h>

#include <Eigen/Geometry>
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "libs/trajmap/core/constraints.h"
#include "libs/trajmap/fusion/ekf_estimator.h"
#include "libs/trajmap/fusion/schur_prior.h"
#include "libs/trajmap/fusion/zero_moving_detector.h"
#include "libs/trajmap/init/imu_factors/imu_preintegrator.h"
#include "libs/trajmap/pose_graph/gnss_filters.h"

// A sliding-window estimator that fuses the odometry's poses with RTK positions and the IMU, in a
// local east-north-up frame whose origin is the first GNSS fix with a pose close to it in time.
// The owner feeds synchronised measurements from its thread; a worker of the estimator moves them
// into the window, solves it and marginalises its oldest entries; the owner reads the newest fused
// pose, carried forward by a filter between solves.
//
// The owner sets the sync interval, the antenna and the initial velocity before the first
// measurement, calls refreshOdometryMisalignment once the odometry is levelled, and then calls
// evaluateInitConditionSufficient repeatedly: it fixes the origin and starts the worker.
class FusedPoseEstimator {
 public:
  // One state of the window; the two arrays are the parameter blocks of the window problem.
  struct StateData {
    StateData(double time, const SLAM::Rigid3<double>& pose, const Eigen::Vector3d& velocity,
              const Eigen::Vector3d& accBias, const Eigen::Vector3d& gyrBias);

    double time;
    std::array<double, 7> pose;       // position; quaternion x, y, z, w
    std::array<double, 9> speedBias;  // velocity, accelerometer bias, gyroscope bias
  };

  explicit FusedPoseEstimator(const int& fileIndex);
  ~FusedPoseEstimator();
  FusedPoseEstimator(const FusedPoseEstimator&) = delete;
  FusedPoseEstimator& operator=(const FusedPoseEstimator&) = delete;

  // Opens the three trajectory logs in `folder`: P<index>_fusedTrajLog.txt, _gnssTrajLog.txt and
  // _slamTrajLog.txt.
  void setOutputPath(const std::string& folder);
  void setAntenna(const Eigen::Vector3d& leverArm) { antennaLever_ = leverArm; }
  void setSyncIntervalSlamGnss(const double& seconds) { syncIntervalSlamGnss_ = seconds; }
  void setGravityNorm(const double& g) { gravity_ = {0, 0, g}; }
  void setInitialVelocity(const Eigen::Vector3d& velocity) { initialVelocity_ = velocity; }
  void refreshOdometryMisalignment(const Eigen::Quaterniond& /*misalignment*/) {
    flagMisalignmentRefreshed_ = true;
  }
  // May be called while the worker runs; entries paired from then on start from these biases.
  void refreshOdometryImuBias(const Eigen::Vector3d& accBias, const Eigen::Vector3d& gyrBias);
  void refreshSkyInfomation(const SLAM::SkyrInfo& info);

  // One synchronised measurement: an odometry pose, the IMU samples up to it and the GNSS node of
  // that moment.
  void pushFusedMeasurement(const SLAM::PoseNode& pose, const std::vector<SLAM::IMUData>& imu,
                            const SLAM::GNSSNode& gnss);

  void startSlidingWindowOptimization();
  // Stops and joins the worker and empties the input queues; the window stays. Harmless when the
  // worker does not run.
  void stopSlidingWindowOptimization();

  // Steps the initialisation; true once the first window solve is done.
  bool evaluateInitConditionSufficient();

  // The newest fused pose, relative to the antenna of the window's reference pose, with an
  // accuracy estimate written into `pose`'s record (whose per-axis quality inputs it reads).
  // `origin` gets the station centre (latitude, longitude, height) once it is fixed.
  void getLastestPose(SLAM::PoseNode& pose, const SLAM::GNSSNode& gnss,
                      Eigen::Quaterniond& misalignment, Eigen::Vector3d& origin);
  // The first-move progress and its status code.
  void getMisalignmentAngleQualityStatus(SLAM::SystemStatus& status);

  // For tests and diagnostics: the number of window solves so far, of worker passes, and whether
  // the worker waits with at most one pose queued (which waits for the next GNSS node).
  int solveCount() const { return solveCount_; }
  long workerPasses() const { return workerPasses_; }
  bool settled();
  bool workerRunning() const { return running_; }

 private:
  using PosePair = std::pair<SLAM::PoseNode, SLAM::PoseNode>;

  bool evaluateGnssQuality(SLAM::GNSSNode& node);
  void estimatorSpin();
  bool processStationCenterOrigin();
  // True if a pose went into the window.
  bool refreshOptimizedSequence();
  bool convertImuIntegration(double previousTime, double time, std::vector<SLAM::IMUData>& batch);
  void deleteNode();
  void graphOptimization();
  void markAndRemoveGnssOutlier(ceres::Problem& problem, double threshold);
  void updateState();
  bool updateEkf(SLAM::Rigid3<double>& pose, EKFEstimator::Matrix6d& covariance);
  void marginalization();

  Eigen::Vector3d toEnu(double latitude, double longitude, double height) const;
  // Whether the window's GNSS node k gets a factor.
  bool gnssUsable(std::size_t k) const;
  // The GNSS factor of window entry k.
  ceres::CostFunction* gnssFactor(std::size_t k) const;
  // Window index of the entry whose odometry time is that of `entry`, or -1.
  int windowIndexOf(const PosePair* entry) const;
  // The window index where the first pre-integration starts.
  std::size_t imuOffset() const;
  Eigen::Vector3d antennaOf(const SLAM::Rigid3<double>& pose) const;

  int fusedStatus_ = 0;
  bool flagMisalignmentRefreshed_ = false;
  bool flagOriginFixed_ = false;
  std::atomic<bool> isInitialized_{false};
  double lastOptimizedTime_ = -1.0;
  SLAM::PoseNode priorPoseNode_;
  int currWindowSize = 0;
  bool flagGnssContinuousValid_ = false;
  int minOptimizeSize_ = 10;
  int WindowSize_ = 100;
  double syncIntervalSlamGnss_ = 0;
  Eigen::Vector3d antennaLever_ = Eigen::Vector3d::Zero();
  Eigen::Vector3d odomAccBias_ = Eigen::Vector3d::Zero();  // guarded by the input mutexes
  Eigen::Vector3d odomGyrBias_ = Eigen::Vector3d::Zero();  // likewise
  Eigen::Vector3d gravity_{0, 0, 9.79};
  Eigen::Vector3d initialVelocity_ = Eigen::Vector3d::Zero();
  double validGnssRatio_ = 0;
  Eigen::Vector3d lastGnssEnu_ = Eigen::Vector3d::Zero();
  std::deque<SLAM::PoseNode> slamPoseDeque_;
  std::deque<SLAM::GNSSNode> rtkDeque_;
  std::deque<std::vector<SLAM::IMUData>> imuDeque_;
  std::deque<PosePair> slamPoseForOptDeque_;
  std::deque<SLAM::GNSSNode> rtkForOptDeque_;
  std::deque<std::vector<SLAM::IMUData>> imuForOptDeque_;
  std::deque<ImuPreintegrator> imuIntegrationForOptDeque_;
  std::deque<StateData> stateForOptDeque_;
  int gnssFactorCount_ = 100;
  std::unique_ptr<gnssBaseFilter::gnssFilterForFusedPoseEstimator> gnssFilter_;
  double gnssWeight_ = 1.0;
  bool flagStationCenterSet_ = false;
  double sinLon0_ = 0, cosLon0_ = 0, sinLat0_ = 0, cosLat0_ = 0;
  Eigen::Vector3d originEcef_ = Eigen::Vector3d::Zero();
  Eigen::Vector3d originLla_ = Eigen::Vector3d::Zero();
  Eigen::Matrix<double, 6, 1> slamBetweenWeight_;
  Eigen::Vector3d priorPosWeight_{1000, 1000, 1000};
  Eigen::Vector3d priorRotWeight_{1000, 1000, 100};
  double gnssHuberDelta_ = 1.0;
  Eigen::Matrix<double, 6, 1> priorBiasWeight_;
  ZeroMovingDetector zeroMovingDetector_;
  ZeroMovingDetector::Couples zuptPoseCouple_;
  std::deque<SLAM::PoseNode> slamEkfPoseDeque;
  std::deque<SLAM::GNSSNode> rtkEkfDeque;
  SLAM::PoseNode lastEkfPoseNode_;
  EKFEstimator ekfEstimator_;
  std::shared_ptr<SchurPrior> lastSchurPrior_;
  std::vector<double*> lastMarginalizationParameterBlocks_;
  SLAM::GNSSNode originGnssNode_;
  SLAM::PoseNode originPoseNode_;
  SLAM::PoseNode latestSlamPoseNode_;
  SLAM::PoseNode latestOptPoseNode_;
  SLAM::GNSSNode latestGnssNode_;
  double lastPushedPoseTime_ = -1.0;
  SLAM::PoseNode gnssAnchorPoseNode_;
  std::deque<SLAM::PoseNode> outputPoseDeque_;
  std::string outputPath_;
  std::ofstream fusedTrajLog_, gnssTrajLog_, slamTrajLog_;
  int fileIndex_;
  std::mutex slamMutex_;
  std::mutex rtkMutex_;
  std::condition_variable measureCondition_;
  std::atomic<bool> running_{false};
  std::mutex stateMutex_;
  std::uint64_t measureCount_ = 0;  // measurements pushed; guarded by slamMutex_
  std::atomic<int> solveCount_{0};
  std::atomic<long> workerPasses_{0};
  bool workerWaiting_ = false;                      // guarded by slamMutex_
  std::vector<ceres::ResidualBlockId> gnssBlocks_;  // of the problem being solved
  std::thread estimatorThread_;
};
