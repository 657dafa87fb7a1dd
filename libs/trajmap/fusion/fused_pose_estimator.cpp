/*
 * Fuses SLAM poses, IMU samples and GNSS fixes into one trajectory. pushFusedMeasurement queues
 * the input; a worker thread pairs it by time, solves a sliding window with Ceres, folds the
 * entries leaving the window into a prior and restarts a Kalman filter at the newest solved pose.
 * getLastestPose runs that filter over the input queued since. evaluateInitConditionSufficient
 * must be polled: it fixes the local origin, then starts the worker, then reports the first solve.
 * slamMutex_ and rtkMutex_ are taken together for the input queues, and stateMutex_ guards the
 * solved state and the filter.
 */
#include "libs/trajmap/fusion/fused_pose_estimator.h"

#include <ceres/ceres.h>
#include <omp.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <iomanip>

#include "libs/trajmap/core/log.h"
#include "libs/trajmap/init/imu_factors/pose_parameterization.h"
#include "libs/trajmap/init/imu_factors/preintegrated_imu_cost.h"
#include "libs/trajmap/init/imu_factors/prior_bias_factor.h"
#include "libs/trajmap/pose_graph/cost_functions.h"

namespace {

using Eigen::Quaterniond;
using Eigen::Vector3d;
using Rigid = SLAM::Rigid3<double>;

// In metres. Together with the squared eccentricity below it defines the ellipsoid toEcef works
// on.
constexpr double kSemiMajorAxis = 6378137.0;
constexpr double kEccentricitySquared = 0.006694379989313028;
constexpr double kDegree = 0.017453292519943295;
// In seconds: how far the last IMU sample may lie from the pose that opens the first
// pre-integration.
constexpr double kFirstSampleTolerance = 0.005;
// In seconds: two times closer than this count as the same entry, which absorbs rounding in the
// stored doubles.
constexpr double kSameTime = 1e-6;
constexpr double kOutlierThreshold = 0.1;
// Number of consecutive usable GNSS nodes updateState asks for before it moves the accuracy
// anchor.
constexpr int kContinuousRun = 10;
constexpr auto kWorkerWait = std::chrono::milliseconds(50);
constexpr std::int32_t kNoMoveCode = 0x100000;
constexpr std::int32_t kStandingCode = 0x200000;

// Takes degrees and metres. n is the radius of curvature across the meridian, which grows from the
// equator to the poles. At latitude 0, longitude 0, height 0 the result is (6378137, 0, 0); at
// latitude 90 z is about 6356752, the shorter polar radius.
Vector3d toEcef(double latitude, double longitude, double height) {
  const double phi = latitude * kDegree;
  const double lambda = longitude * kDegree;
  const double n =
      kSemiMajorAxis / std::sqrt(1 - kEccentricitySquared * std::sin(phi) * std::sin(phi));
  return {(n + height) * std::cos(phi) * std::cos(lambda),
          (n + height) * std::cos(phi) * std::sin(lambda),
          (n * (1 - kEccentricitySquared) + height) * std::sin(phi)};
}

// Blocks hold x, y, z, qx, qy, qz, qw, while Eigen's constructor takes w first, hence index 6 in
// front. Normalizing removes the small length error a solve can leave in the quaternion.
Rigid poseOf(const std::array<double, 7>& block) {
  return {Vector3d(block[0], block[1], block[2]),
          Quaterniond(block[6], block[3], block[4], block[5]).normalized()};
}

// The inverse of poseOf, with w stored last. The quaternion is written as given, so the caller
// supplies a unit one.
void writePose(const Rigid& pose, std::array<double, 7>& block) {
  for (int i = 0; i < 3; ++i) block[i] = pose.translation[i];
  block[3] = pose.rotation.x();
  block[4] = pose.rotation.y();
  block[5] = pose.rotation.z();
  block[6] = pose.rotation.w();
}

// A prior on one pose block: its translation and the vector part of its turn from a reference.
class FusedPriorPosFactor final : public ceres::SizedCostFunction<6, 7> {
 public:
  FusedPriorPosFactor(const Rigid& prior, const Vector3d& positionWeight,
                      const Vector3d& rotationWeight)
      : position_(prior.translation),
        rotation_(prior.rotation),
        positionWeight_(positionWeight),
        rotationWeight_(rotationWeight) {}

  // The rotation residual is twice the vector part of prior⁻¹·q, close to the rotation vector for
  // small turns: 0.1 rad about z gives 2·sin(0.05) = 0.09996 before weighting. The translation
  // residual is the plain weighted difference.
  bool Evaluate(double const* const* parameters, double* residuals,
                double** jacobians) const override {
    const double* x = parameters[0];
    const Quaterniond q(x[6], x[3], x[4], x[5]);
    const Quaterniond turn = rotation_.conjugate() * q;
    Eigen::Map<Eigen::Matrix<double, 6, 1>> r(residuals);
    r.head<3>() = positionWeight_.cwiseProduct(Vector3d(x) - position_);
    r.tail<3>() = rotationWeight_.cwiseProduct(2 * turn.vec());
    // Ceres passes null when it needs residuals alone, or when this block is held constant.
    if (jacobians != nullptr && jacobians[0] != nullptr) {
      Eigen::Map<Eigen::Matrix<double, 6, 7, Eigen::RowMajor>> j(jacobians[0]);
      j.setZero();
      j.topLeftCorner<3, 3>() = positionWeight_.asDiagonal();
      Eigen::Matrix3d cross;
      const Vector3d v = turn.vec();
      cross << 0, -v.z(), v.y(), v.z(), 0, -v.x(), -v.y(), v.x(), 0;
      // Derivative by a small rotation applied on the right: 2·vec(turn·(1, δ/2)) changes by w·δ +
      // v×δ. Columns 3 to 5 therefore belong to the tangent step and not to the raw quaternion
      // components, and column 6 stays zero. The block's parameterization has to follow the same
      // convention.
      j.block<3, 3>(3, 3) =
          rotationWeight_.asDiagonal() * (turn.w() * Eigen::Matrix3d::Identity() + cross);
    }
    return true;
  }

 private:
  Vector3d position_;
  Quaterniond rotation_;
  Vector3d positionWeight_;
  Vector3d rotationWeight_;
};

// Does nothing while the log is closed, so callers need no check. Each line is flushed, which
// keeps the log complete up to the last entry if the process ends abruptly.
void logLine(std::ofstream& log, std::initializer_list<double> values) {
  if (!log.is_open()) return;
  log << std::fixed << std::setprecision(3);
  bool first = true;
  for (const double value : values) {
    log << (first ? "" : " ") << value;
    first = false;
  }
  log << '\n' << std::flush;
}

}  // namespace

FusedPoseEstimator::StateData::StateData(double time, const Rigid& pose, const Vector3d& velocity,
                                         const Vector3d& accBias, const Vector3d& gyrBias)
    : time(time) {
  // The parameter hides the member of the same name, so the block is reached through this.
  writePose(pose, this->pose);
  for (int i = 0; i < 3; ++i) {
    // Layout of the nine values: velocity at 0, accelerometer bias at 3, gyroscope bias at 6.
    // updateState reads them back in this order.
    speedBias[i] = velocity[i];
    speedBias[3 + i] = accBias[i];
    speedBias[6 + i] = gyrBias[i];
  }
}

FusedPoseEstimator::FusedPoseEstimator(const int& fileIndex)
    : gnssFilter_(std::make_unique<gnssBaseFilter::gnssFilterForFusedPoseEstimator>()),
      fileIndex_(fileIndex) {
  // Three translation weights, then three rotation weights. updateEkf also uses their inverses,
  // 0.001 and 0.0001, as the diagonal of the filter's process noise, so a change here shifts the
  // balance in both estimators.
  slamBetweenWeight_ << 1000, 1000, 1000, 10000, 10000, 10000;
  priorBiasWeight_.setConstant(10000);
}

FusedPoseEstimator::~FusedPoseEstimator() {
  // The worker writes the logs, so it stops before they close.
  stopSlidingWindowOptimization();
  for (std::ofstream* log : {&fusedTrajLog_, &gnssTrajLog_, &slamTrajLog_}) {
    if (log->is_open()) log->close();
  }
}

// Truncates logs left by an earlier run with the same file index. If the folder does not exist the
// streams stay closed and later log lines are skipped without an error.
void FusedPoseEstimator::setOutputPath(const std::string& folder) {
  outputPath_ = folder;
  const std::string stem = outputPath_ + "/P" + std::to_string(fileIndex_);
  fusedTrajLog_.open(stem + "_fusedTrajLog.txt", std::ios::out | std::ios::trunc);
  gnssTrajLog_.open(stem + "_gnssTrajLog.txt", std::ios::out | std::ios::trunc);
  slamTrajLog_.open(stem + "_slamTrajLog.txt", std::ios::out | std::ios::trunc);
  fusedTrajLog_.clear();
  gnssTrajLog_.clear();
  slamTrajLog_.clear();
}

// Takes both locks because refreshOptimizedSequence reads the biases under them. New values reach
// pre-integrations and states created later, and the bias prior of a solve that has no
// marginalization prior; existing entries keep theirs.
void FusedPoseEstimator::refreshOdometryImuBias(const Vector3d& accBias, const Vector3d& gyrBias) {
  std::scoped_lock lock(slamMutex_, rtkMutex_);
  odomAccBias_ = accBias;
  odomGyrBias_ = gyrBias;
}

void FusedPoseEstimator::refreshSkyInfomation(const SLAM::SkyrInfo& info) {
  std::scoped_lock lock(slamMutex_, rtkMutex_);
  gnssFilter_->refreshSkyInfo(info);
}

void FusedPoseEstimator::pushFusedMeasurement(const SLAM::PoseNode& pose,
                                              const std::vector<SLAM::IMUData>& imu,
                                              const SLAM::GNSSNode& gnss) {
  {
    // Both locks cover all the queues at once, so slamPoseDeque_ stays aligned by index with
    // imuDeque_, and slamEkfPoseDeque with rtkEkfDeque. Whoever removes a pose must remove its
    // partner too.
    std::scoped_lock lock(slamMutex_, rtkMutex_);
    slamPoseDeque_.push_back(pose);
    slamEkfPoseDeque.push_back(pose);
    // The batch covers the half-open interval from the previous pose up to this one, so
    // overlapping input is not integrated twice. With poses at 10.0 and 10.1, a sample at exactly
    // 10.0 goes to the second batch. The first pose has no predecessor and takes the 0.1 s before
    // it.
    const double lower = lastPushedPoseTime_ > 0 ? lastPushedPoseTime_ : pose.time - 0.1;
    lastPushedPoseTime_ = pose.time;
    std::vector<SLAM::IMUData> batch;
    for (const SLAM::IMUData& sample : imu) {
      if (sample.time >= lower && sample.time < pose.time) batch.push_back(sample);
    }
    imuDeque_.push_back(std::move(batch));
    // Grading writes into the node, so it works on a copy, and both GNSS queues receive the same
    // graded result.
    SLAM::GNSSNode graded = gnss;
    evaluateGnssQuality(graded);
    rtkDeque_.push_back(graded);
    rtkEkfDeque.push_back(graded);
    // Lets the worker tell a new measurement from a timeout or a spurious wake-up.
    ++measureCount_;
  }
  // Notified after the locks are released, so the worker does not wake just to block on them.
  measureCondition_.notify_one();
}

// Called with both queue locks held. A node that fails the delay check is marked and not
// discarded: it still has to pair with its pose, and gnssUsable later keeps it out of the solve.
bool FusedPoseEstimator::evaluateGnssQuality(SLAM::GNSSNode& node) {
  if (!gnssFilter_->evaluateQualityByDelayTimeWindow(node, 0.0)) {
    node.usable = 0;
    return false;
  }
  gnssFilter_->evaluateQualityBySkyInfo(node);
  node.usable = 1;
  return true;
}

void FusedPoseEstimator::startSlidingWindowOptimization() {
  // A second call while the worker exists is a no-op; assigning to a joinable std::thread would
  // terminate the program.
  if (estimatorThread_.joinable()) return;
  // Set before the thread starts, since estimatorSpin returns as soon as it sees the flag down.
  running_ = true;
  estimatorThread_ = std::thread(&FusedPoseEstimator::estimatorSpin, this);
}

void FusedPoseEstimator::stopSlidingWindowOptimization() {
  // Lowered before the lock below is taken. A worker that has just tested its condition is by then
  // really waiting, so the notification reaches it.
  running_ = false;
  {
    std::lock_guard lock(slamMutex_);
    // Emptying the queues leaves a pass still in progress nothing more to pair. The solved window
    // and the filter's own queues are kept.
    slamPoseDeque_.clear();
    imuDeque_.clear();
    rtkDeque_.clear();
  }
  measureCondition_.notify_all();
  // Joining makes the thread object non-joinable, so the optimization can be started again
  // afterwards.
  if (estimatorThread_.joinable()) estimatorThread_.join();
}

void FusedPoseEstimator::estimatorSpin() {
  bool paired = true;
  std::uint64_t seen = 0;
  while (true) {
    {
      std::unique_lock lock(slamMutex_);
      // Read by settled under the same lock, so it is true just while the worker holds no
      // unfinished pass.
      workerWaiting_ = true;
      // After a pass that paired nothing, only a new measurement can change anything.
      measureCondition_.wait_for(lock, kWorkerWait, [&] {
        return !running_ || (paired ? !slamPoseDeque_.empty() : measureCount_ != seen);
      });
      // Taken before the lock is released. A measurement pushed during the pass then makes
      // measureCount_ differ, and the next wait ends at once.
      seen = measureCount_;
      workerWaiting_ = false;
    }
    if (!running_) return;
    ++workerPasses_;
    paired = refreshOptimizedSequence();
    // A solve needs enough entries and a newest entry later than the last one solved. A timeout
    // pass that paired nothing therefore does not repeat the same optimization.
    if (std::ssize(slamPoseForOptDeque_) > minOptimizeSize_ &&
        (lastOptimizedTime_ < 0 || slamPoseForOptDeque_.back().first.time > lastOptimizedTime_)) {
      lastOptimizedTime_ = slamPoseForOptDeque_.back().first.time;
      SLAM_LOG_INFO << "[FusedPoseEstimator] The current length of the queue to be optimized = "
                    << slamPoseForOptDeque_.size();
      const double started = omp_get_wtime();
      SLAM_LOG_INFO << "[FusedPoseEstimator] Excute graph optimization...";
      graphOptimization();
      SLAM_LOG_INFO << "[FusedPoseEstimator] Excute marginalization...";
      // Must follow the solve: it linearizes at the solved values and uses the window size, the
      // GNSS marks and the standstill couples that graphOptimization left behind.
      marginalization();
      SLAM_LOG_INFO << "[FusedPoseEstimator] Optimization time: " << omp_get_wtime() - started
                    << "s";
      ++solveCount_;
    }
  }
}

bool FusedPoseEstimator::settled() {
  std::lock_guard lock(slamMutex_);
  // One pose may remain queued, because refreshOptimizedSequence holds a matching pair back until
  // a second GNSS node has arrived.
  return workerWaiting_ && slamPoseDeque_.size() <= 1;
}

// Rotates the Earth-fixed offset from the origin into east, north and up, using the sines and
// cosines stored by processStationCenterOrigin, which must have run first. A point 10 m straight
// above the origin gives (0, 0, 10).
Vector3d FusedPoseEstimator::toEnu(double latitude, double longitude, double height) const {
  const Vector3d d = toEcef(latitude, longitude, height) - originEcef_;
  return {-sinLon0_ * d.x() + cosLon0_ * d.y(),
          -sinLat0_ * cosLon0_ * d.x() - sinLat0_ * sinLon0_ * d.y() + cosLat0_ * d.z(),
          cosLat0_ * cosLon0_ * d.x() + cosLat0_ * sinLon0_ * d.y() + sinLat0_ * d.z()};
}

// Searches for the first GNSS node with a pose close enough in time and makes it the local origin.
// False means more input is needed; nodes that can be ruled out are dropped on the way.
bool FusedPoseEstimator::processStationCenterOrigin() {
  std::scoped_lock lock(slamMutex_, rtkMutex_);
  while (!rtkDeque_.empty()) {
    const SLAM::GNSSNode& g = rtkDeque_.front();
    // The node is newer than the newest pose, so its partner may still arrive; it stays queued.
    if (slamPoseDeque_.empty() || g.time > slamPoseDeque_.back().time) return false;
    if (g.time < slamPoseDeque_.front().time) {
      rtkDeque_.pop_front();
      continue;
    }
    int match = -1;
    // The comparison below is strict, so a pose exactly at the limit does not match.
    double best = syncIntervalSlamGnss_;
    for (std::size_t i = 0; i < slamPoseDeque_.size(); ++i) {
      const double d = slamPoseDeque_[i].time - g.time;
      // Poses are in time order, so once one is too late the rest are as well. For a node at 10.00
      // and poses at 9.97 and 10.01 the offsets are -0.03 and 0.01; given a limit of 0.05, the
      // second is chosen.
      if (d > syncIntervalSlamGnss_) break;
      if (std::abs(d) < best) {
        best = std::abs(d);
        match = static_cast<int>(i);
      }
    }
    if (match < 0) {
      rtkDeque_.pop_front();
      continue;
    }
    // Drops the poses before the match together with their IMU batches, so the matched pose is at
    // the front. The GNSS node is left in its queue, which keeps the reference g valid and lets
    // the worker pair the two as its first entry.
    for (int i = 0; i < match; ++i) {
      slamPoseDeque_.pop_front();
      imuDeque_.pop_front();
    }
    // The origin is fixed once; moving it later would shift the local coordinates under positions
    // already computed.
    if (flagOriginFixed_) return true;
    sinLon0_ = std::sin(g.longitude * kDegree);
    cosLon0_ = std::cos(g.longitude * kDegree);
    sinLat0_ = std::sin(g.latitude * kDegree);
    cosLat0_ = std::cos(g.latitude * kDegree);
    originLla_ = {g.latitude, g.longitude, g.height};
    originEcef_ = toEcef(g.latitude, g.longitude, g.height);
    flagStationCenterSet_ = true;
    originGnssNode_ = g;
    // Becomes the prior pose of the first solve, and its antenna position is the zero point of the
    // reported trajectory.
    originPoseNode_ = slamPoseDeque_.front();
    flagOriginFixed_ = true;
    return true;
  }
  return false;
}

// Advances by at most one stage per call: 0 to 1 when the origin is found, 1 to 2 when the worker
// is started. It returns true from stage 2 on, once graphOptimization has finished its first
// solve, so it takes at least three calls.
bool FusedPoseEstimator::evaluateInitConditionSufficient() {
  if (fusedStatus_ == 2 && isInitialized_) return true;
  if (fusedStatus_ == 1) {
    fusedStatus_ = 2;
    startSlidingWindowOptimization();
  } else if (fusedStatus_ == 0 && flagMisalignmentRefreshed_ && processStationCenterOrigin()) {
    fusedStatus_ = 1;
  }
  // Locked only here because processStationCenterOrigin takes the same two locks itself.
  std::scoped_lock lock(slamMutex_, rtkMutex_);
  SLAM_LOG_INFO << "FUSED status: " << fusedStatus_;
  SLAM_LOG_INFO << "slamPoseDeque_.size() = " << slamPoseDeque_.size()
                << ", rtkDeque_.size() = " << rtkDeque_.size();
  return false;
}

// Moves matched pose and GNSS pairs from the input queues into the window, appending one element
// each to the pose, GNSS, state and IMU deques so that an index means the same moment in all four.
// Returns whether at least one pair was added; the worker uses this to decide what to wait for.
bool FusedPoseEstimator::refreshOptimizedSequence() {
  std::scoped_lock lock(slamMutex_, rtkMutex_);
  const std::size_t passes = slamPoseDeque_.size();
  bool paired = false;
  for (std::size_t pass = 0; pass < passes && !slamPoseDeque_.empty(); ++pass) {
    // Copied, because the queue entry is popped before the last use.
    const SLAM::PoseNode pose = slamPoseDeque_.front();
    bool done = false;
    while (!rtkDeque_.empty() && !done) {
      const SLAM::GNSSNode& g = rtkDeque_.front();
      const double d = g.time - pose.time;
      if (std::abs(d) <= syncIntervalSlamGnss_) {
        // The pair waits until another GNSS node is queued behind it.
        if (rtkDeque_.size() < 2) return paired;
        SLAM::GNSSNode enu = g;
        enu.pos_enu = toEnu(g.latitude, g.longitude, g.height);
        rtkForOptDeque_.push_back(enu);
        rtkDeque_.pop_front();
        // The -1 is not used as a time: without an earlier state there is no pre-integration
        // either, and convertImuIntegration then takes its opening branch.
        const double previous = stateForOptDeque_.empty() ? -1 : stateForOptDeque_.back().time;
        imuForOptDeque_.push_back(imuDeque_.front());
        imuDeque_.pop_front();
        // The result is not needed here. An entry left without a pre-integration is accounted for
        // by imuOffset.
        convertImuIntegration(previous, pose.time, imuForOptDeque_.back());
        Vector3d velocity = initialVelocity_;
        if (!stateForOptDeque_.empty()) {
          const StateData& last = stateForOptDeque_.back();
          velocity = (pose.pose.translation - Vector3d(last.pose.data())) / (pose.time - last.time);
        }
        stateForOptDeque_.emplace_back(pose.time, pose.pose, velocity, odomAccBias_, odomGyrBias_);
        // The first member keeps the raw SLAM pose, from which relative motions are taken; the
        // second receives the solved pose after each optimization.
        slamPoseForOptDeque_.emplace_back(pose, pose);
        slamPoseDeque_.pop_front();
        zeroMovingDetector_.pushNewMeasure(pose, enu);
        paired = true;
        done = true;
      } else if (d < -syncIntervalSlamGnss_) {
        // The GNSS node is too old for this pose, and later poses are further away still, so it
        // can be dropped and the next one tried.
        rtkDeque_.pop_front();
      } else {
        // The oldest GNSS node is too late for this pose, so nothing ever pairs it: drop it
        // with its IMU batch rather than stall the window behind it.
        slamPoseDeque_.pop_front();
        imuDeque_.pop_front();
        done = true;
      }
    }
    if (!done) break;  // waits for more GNSS nodes
  }
  return paired;
}

// Each pre-integration spans the interval from one entry to the next, and the newest is still
// open. A call extends the open one up to the new entry's time and then opens another there. False
// means none could be opened, which can happen only while the deque is empty.
bool FusedPoseEstimator::convertImuIntegration(double previousTime, double time,
                                               std::vector<SLAM::IMUData>& batch) {
  if (imuIntegrationForOptDeque_.empty()) {
    if (batch.empty()) return false;
    // The opening readings must belong to the pose's moment. For a pose at 10.000 a last sample at
    // 9.997 is accepted and one at 9.990 refused; the next entry then tries again.
    if (std::abs(batch.back().time - time) > kFirstSampleTolerance) {
      SLAM_LOG_ERROR << "[FusedPoseEstimator] first imuData time is out of range(5ms).";
      return false;
    }
    imuIntegrationForOptDeque_.emplace_back(batch.back().acc, batch.back().gyr, odomAccBias_,
                                            odomGyrBias_, gravity_);
    return true;
  }
  ImuPreintegrator& open = imuIntegrationForOptDeque_.back();
  if (batch.empty()) {
    // No sample in the interval: carry the last readings across it.
    const Vector3d acc = open.acc_prev;
    const Vector3d gyr = open.gyr_prev;
    open.append(time - previousTime, acc, gyr);
    imuIntegrationForOptDeque_.emplace_back(acc, gyr, odomAccBias_, odomGyrBias_, gravity_);
    return true;
  }
  double previous = previousTime;
  // The steps add up to exactly the interval between the entries. With entries at 10.00 and 10.10
  // and samples at 10.00, 10.04 and 10.08 they are 0, 0.04 and 0.04, and the call after the loop
  // adds the last 0.02.
  for (const SLAM::IMUData& sample : batch) {
    open.append(sample.time - previous, sample.acc, sample.gyr);
    previous = sample.time;
  }
  open.append(time - batch.back().time, batch.back().acc, batch.back().gyr);
  imuIntegrationForOptDeque_.emplace_back(batch.back().acc, batch.back().gyr, odomAccBias_,
                                          odomGyrBias_, gravity_);
  return true;
}

// Number of oldest entries without a pre-integration. With 5 entries and 3 pre-integrations the
// offset is 2, so entry 2 uses element 0. With no pre-integrations it equals the window size, and
// the loops starting from it do nothing.
std::size_t FusedPoseEstimator::imuOffset() const {
  // The newest pre-integration is the open one of the newest entry.
  return slamPoseForOptDeque_.size() - imuIntegrationForOptDeque_.size();
}

void FusedPoseEstimator::deleteNode() {
  if (slamPoseForOptDeque_.empty() || rtkForOptDeque_.empty() || stateForOptDeque_.empty() ||
      imuForOptDeque_.empty()) {
    return;
  }
  while (std::ssize(slamPoseForOptDeque_) > WindowSize_) {
    // The oldest pre-integration is removed only when it belongs to the oldest entry. At an offset
    // of 2, the first two removals just bring the offset down to 0.
    if (!imuIntegrationForOptDeque_.empty() && imuOffset() == 0) {
      imuIntegrationForOptDeque_.pop_front();
    }
    slamPoseForOptDeque_.pop_front();
    rtkForOptDeque_.pop_front();
    stateForOptDeque_.pop_front();
    imuForOptDeque_.pop_front();
  }
}

// The lever is given in the body frame, so it is rotated before it is added.
Vector3d FusedPoseEstimator::antennaOf(const Rigid& pose) const {
  return pose.translation + pose.rotation * antennaLever_;
}

// The same test guards the solve, the re-adding after outlier removal and the marginalization, so
// a node is judged alike in each as its mark stands at that time.
bool FusedPoseEstimator::gnssUsable(std::size_t k) const {
  const SLAM::GNSSNode& g = rtkForOptDeque_[k];
  const double horizontal = (g.stdDev[0] + g.stdDev[1]) * 0.5;
  // A deviation of 0 would make an infinite weight.
  return std::abs(g.time - slamPoseForOptDeque_[k].first.time) < syncIntervalSlamGnss_ &&
         g.usable == 1 && horizontal > 0 && g.stdDev[2] > 0;
}

// Requires gnssUsable(k), which rules out division by zero. The horizontal axes share one weight:
// deviations of 0.01 and 0.03 average 0.02 and give 50 times gnssWeight_. The caller hands the
// returned object to an owner.
ceres::CostFunction* FusedPoseEstimator::gnssFactor(std::size_t k) const {
  const SLAM::GNSSNode& g = rtkForOptDeque_[k];
  const double horizontal = gnssWeight_ / ((g.stdDev[0] + g.stdDev[1]) * 0.5);
  const Vector3d weights(horizontal, horizontal, gnssWeight_ / g.stdDev[2]);
  return new FusedAnchorPosFactor(g.pos_enu, antennaLever_, weights, priorPoseNode_.pose);
}

// Matches by time and returns -1 when the entry is no longer in the window. The pointer is
// dereferenced, so it must still point to a live pair.
int FusedPoseEstimator::windowIndexOf(const PosePair* entry) const {
  for (std::size_t i = 0; i < slamPoseForOptDeque_.size(); ++i) {
    if (std::abs(slamPoseForOptDeque_[i].first.time - entry->first.time) < kSameTime) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

// Builds the whole problem anew from the window, solves it, drops GNSS outliers, solves again and
// publishes the result. Runs on the worker thread.
void FusedPoseEstimator::graphOptimization() {
  auto* parameterization = new PoseParameterization;
  ceres::Problem problem;
  const std::size_t n = slamPoseForOptDeque_.size();
  currWindowSize = static_cast<int>(n);
  for (std::size_t k = 0; k < n; ++k) {
    StateData& state = stateForOptDeque_[k];
    if (k + 1 == n && n > 1) {
      const PosePair& before = slamPoseForOptDeque_[k - 1];
      PosePair& newest = slamPoseForOptDeque_[k];
      // Starts the newest entry from the previous solved pose plus the raw relative motion. If raw
      // x went from 10 to 11 and the previous entry was solved at 10.2, the start is 11.2, so a
      // correction already found is not lost.
      newest.second.pose = before.second.pose * (before.first.pose.inverse() * newest.first.pose);
      writePose(newest.second.pose, state.pose);
      state.speedBias = stateForOptDeque_[k - 1].speedBias;
    }
    // The blocks are solved in place inside the window's own states. One parameterization serves
    // all the poses; the problem owns it and frees it once.
    problem.AddParameterBlock(state.pose.data(), 7, parameterization);
    problem.AddParameterBlock(state.speedBias.data(), 9);
  }
  // Until the first solve is complete the origin pose is the prior. The lock is needed because
  // getLastestPose reads the prior pose from another thread.
  if (!isInitialized_) {
    std::lock_guard lock(stateMutex_);
    priorPoseNode_ = originPoseNode_;
  }
  // The marginalization prior carries what the dropped entries knew. Without one, the oldest entry
  // is tied to the prior pose and the current odometry biases, since otherwise the window would
  // lack an absolute reference whenever GNSS is absent.
  if (lastSchurPrior_ && lastSchurPrior_->isValid()) {
    problem.AddResidualBlock(new SchurPriorCost(lastSchurPrior_), nullptr,
                             lastMarginalizationParameterBlocks_);
  } else {
    problem.AddResidualBlock(
        new FusedPriorPosFactor(priorPoseNode_.pose, priorPosWeight_, priorRotWeight_), nullptr,
        stateForOptDeque_[0].pose.data());
    auto* bias = new PriorBiasFactor{.weights = priorBiasWeight_};
    {
      std::scoped_lock lock(slamMutex_, rtkMutex_);
      bias->prior_ba = odomAccBias_;
      bias->prior_bg = odomGyrBias_;
    }
    problem.AddResidualBlock(new ceres::AutoDiffCostFunction<PriorBiasFactor, 6, 9>(bias), nullptr,
                             stateForOptDeque_[0].speedBias.data());
  }
  SLAM_LOG_INFO << "[FusedPoseEstimator] Add SLAM factor...";
  for (std::size_t j = 0; j + 1 < n; ++j) {
    // Uses raw SLAM poses, so the factor constrains the relative motion alone and the accumulated
    // drift of SLAM does not enter.
    const Rigid delta =
        slamPoseForOptDeque_[j].first.pose.inverse() * slamPoseForOptDeque_[j + 1].first.pose;
    problem.AddResidualBlock(new FusedBetweenPoseFactor(delta, slamBetweenWeight_), nullptr,
                             stateForOptDeque_[j].pose.data(),
                             stateForOptDeque_[j + 1].pose.data());
  }
  SLAM_LOG_INFO << "[FusedPoseEstimator] Add GNSS factor...";
  // Clears the way for this pass's records: the chi-square check later finds each residual by the
  // block id recorded below.
  gnssFilter_->initializeChi2Filter();
  gnssBlocks_.clear();
  // One loss object is shared by the GNSS factors. The problem takes ownership with the first
  // factor that uses it; if none does, it is deleted by hand below. A null loss means plain least
  // squares.
  ceres::LossFunction* huber =
      gnssHuberDelta_ > 0 ? new ceres::HuberLoss(gnssHuberDelta_) : nullptr;
  int gnssCount = 0;
  bool huberUsed = false;
  for (std::size_t k = 0; k < n; ++k) {
    if (!gnssUsable(k)) continue;
    ++gnssCount;
    lastGnssEnu_ = rtkForOptDeque_[k].pos_enu;
    const ceres::ResidualBlockId id =
        problem.AddResidualBlock(gnssFactor(k), huber, stateForOptDeque_[k].pose.data());
    gnssBlocks_.push_back(id);
    huberUsed = true;
    gnssFilter_->recordGnssResidualBlock(static_cast<int>(k), id, rtkForOptDeque_[k]);
  }
  SLAM_LOG_INFO << "[FusedPoseEstimator] Add IMU factor...";
  // Stops before the newest pre-integration, which is still open and has no following entry to
  // connect to.
  for (std::size_t k = imuOffset(); k + 1 < n; ++k) {
    problem.AddResidualBlock(
        new PreintegratedImuCost(&imuIntegrationForOptDeque_[k - imuOffset()]), nullptr,
        stateForOptDeque_[k].pose.data(), stateForOptDeque_[k].speedBias.data(),
        stateForOptDeque_[k + 1].pose.data(), stateForOptDeque_[k + 1].speedBias.data());
  }
  SLAM_LOG_INFO << "[FusedPoseEstimator] Add ZUPT factor...";
  // Couples of entries between which the detector found no movement. They are tied by their raw
  // relative pose, and skipped when an end has left the window or its GNSS node is not usable.
  zeroMovingDetector_.updateZuptPoseCoupleMap(slamPoseForOptDeque_, zuptPoseCouple_);
  SLAM_LOG_INFO << "[FusedPoseEstimator] zuptPoseCouple_.size() = " << zuptPoseCouple_.size();
  for (const auto& [left, right] : zuptPoseCouple_) {
    const int a = windowIndexOf(left);
    const int b = windowIndexOf(right);
    SLAM_LOG_INFO << "[FusedPoseEstimator] zupt leftIndex = " << a << ", rightIndex = " << b;
    if (a < 0 || b < 0 || rtkForOptDeque_[a].usable != 1 || rtkForOptDeque_[b].usable != 1) {
      continue;
    }
    SLAM_LOG_INFO << "[FusedPoseEstimator] add zupt couple residual: " << std::fixed
                  << std::setprecision(6) << left->first.time << " " << right->first.time;
    const Rigid delta =
        slamPoseForOptDeque_[a].first.pose.inverse() * slamPoseForOptDeque_[b].first.pose;
    problem.AddResidualBlock(new FusedBetweenPoseFactor(delta, slamBetweenWeight_), nullptr,
                             stateForOptDeque_[a].pose.data(), stateForOptDeque_[b].pose.data());
  }
  if (!huberUsed) delete huber;

  ceres::Solver::Options options;
  options.max_num_iterations = 16;
  options.num_threads = 2;
  options.linear_solver_type = ceres::SPARSE_NORMAL_CHOLESKY;
  ceres::Solver::Summary summary;
  // The first solve provides the residuals by which outliers are judged. The second starts from
  // its result, with the rejected nodes gone.
  ceres::Solve(options, &problem, &summary);
  markAndRemoveGnssOutlier(problem, kOutlierThreshold);
  ceres::Solve(options, &problem, &summary);

  gnssFactorCount_ = gnssCount;
  updateState();
  // Set last, so that evaluateInitConditionSufficient reports success only after updateState has
  // published a pose.
  isInitialized_ = true;
}

// The order matters: the check reads residuals through block ids that are valid only while the
// blocks are in the problem, then the marks are copied to the window, and only then are the blocks
// removed. Those nodes still usable are added again.
void FusedPoseEstimator::markAndRemoveGnssOutlier(ceres::Problem& problem, double threshold) {
  gnssFilter_->evaluateQualityByChi2(problem, threshold);
  gnssFilter_->refreshGnssMeasure(rtkForOptDeque_);
  for (const ceres::ResidualBlockId id : gnssBlocks_) problem.RemoveResidualBlock(id);
  gnssBlocks_.clear();
  ceres::LossFunction* huber =
      gnssHuberDelta_ > 0 ? new ceres::HuberLoss(gnssHuberDelta_) : nullptr;
  bool huberUsed = false;
  for (std::size_t k = 0; k < rtkForOptDeque_.size(); ++k) {
    if (!gnssUsable(k)) continue;
    problem.AddResidualBlock(gnssFactor(k), huber, stateForOptDeque_[k].pose.data());
    huberUsed = true;
  }
  if (!huberUsed) delete huber;
}

void FusedPoseEstimator::updateState() {
  {
    std::lock_guard lock(stateMutex_);
    const StateData& newest = stateForOptDeque_.back();
    const auto& p = newest.pose;
    const auto& s = newest.speedBias;
    SLAM_LOG_INFO << "[FusedPoseEstimator] The lastest state: pos = (" << p[0] << ", " << p[1]
                  << ", " << p[2] << "), rot = (" << p[3] << ", " << p[4] << ", " << p[5] << ", "
                  << p[6] << ") vel = (" << s[0] << ", " << s[1] << ", " << s[2] << "), ba = ("
                  << s[3] << ", " << s[4] << ", " << s[5] << "), bg = (" << s[6] << ", " << s[7]
                  << ", " << s[8] << ")";
    for (int k = 0; k < currWindowSize; ++k) {
      // Copies the solved blocks back into the pose pairs, which the next solve, the anchor below
      // and the filter start from.
      slamPoseForOptDeque_[k].second.pose = poseOf(stateForOptDeque_[k].pose);
    }
    latestSlamPoseNode_ = slamPoseForOptDeque_.back().first;
    latestOptPoseNode_ = slamPoseForOptDeque_.back().second;
    latestGnssNode_ = rtkForOptDeque_.back();
    flagGnssContinuousValid_ = false;
    validGnssRatio_ = static_cast<double>(gnssFactorCount_) / currWindowSize;
    const int newestIndex = static_cast<int>(rtkForOptDeque_.size()) - 1;
    // Looks for the newest run of ten usable nodes. The smallest k is 10, covering nodes 1 to 10,
    // so the window needs at least 11 entries. If there is no run the previous anchor stays, but
    // the flag is down.
    for (int k = newestIndex; k >= kContinuousRun; --k) {
      bool run = true;
      for (int i = k - kContinuousRun + 1; i <= k && run; ++i) run = rtkForOptDeque_[i].usable == 1;
      if (!run) continue;
      flagGnssContinuousValid_ = true;
      gnssAnchorPoseNode_ = slamPoseForOptDeque_[k].second;
      const double since = rtkForOptDeque_[k].time;
      // The accuracy figures in getLastestPose measure travel since the anchor, so older output
      // poses no longer count.
      while (!outputPoseDeque_.empty() && outputPoseDeque_.front().time < since) {
        outputPoseDeque_.pop_front();
      }
      break;
    }
    // Restarts the filter at the newest solved entry with a small covariance. Corrections stay off
    // until the next restart unless the newest GNSS node is usable.
    ekfEstimator_.resetEstimator(latestSlamPoseNode_.time, latestOptPoseNode_.pose,
                                 EKFEstimator::Matrix6d::Identity() * 0.0001, antennaLever_,
                                 antennaOf(priorPoseNode_.pose), latestGnssNode_.usable == 1);
    // The raw pose and not the solved one, because updateEkf forms its increments between raw
    // poses.
    lastEkfPoseNode_ = latestSlamPoseNode_;
  }
  // The logged position is the antenna's, relative to where the antenna was at the prior pose.
  const Vector3d fused = antennaOf(latestOptPoseNode_.pose) - antennaOf(priorPoseNode_.pose);
  if (fusedTrajLog_.is_open()) {
    fusedTrajLog_ << std::fixed << std::setprecision(3) << fused.x() << ' ' << fused.y() << ' '
                  << fused.z() << ' ' << latestOptPoseNode_.time << ' ' << gnssFactorCount_ << ' '
                  << latestGnssNode_.reserved << '\n'
                  << std::flush;
  }
  if (latestGnssNode_.time > 0 && latestGnssNode_.usable == 1) {
    const SLAM::GNSSNode& g = latestGnssNode_;
    logLine(gnssTrajLog_, {g.pos_enu.x(), g.pos_enu.y(), g.pos_enu.z(), g.time, g.stdDev[0],
                           g.stdDev[1], g.stdDev[2]});
  }
}

// Called with stateMutex_ held, as it changes the filter and lastEkfPoseNode_. Returns false, with
// the outputs untouched, when no entry is newer than the filter's time.
bool FusedPoseEstimator::updateEkf(Rigid& pose, EKFEstimator::Matrix6d& covariance) {
  std::deque<SLAM::PoseNode> poses;
  std::deque<SLAM::GNSSNode> nodes;
  {
    // Here the queue locks are taken inside stateMutex_; no method may take them in the opposite
    // order, or the threads could deadlock. The queues are copied so that new input is not held up
    // by the filter steps.
    std::scoped_lock lock(slamMutex_, rtkMutex_);
    // Entries the filter has passed are never needed again.
    const double applied = ekfEstimator_.stateTime() + kSameTime;
    // The last pose is kept even when it has been applied; the loop on the copies below then skips
    // it.
    while (!slamEkfPoseDeque.empty() && !rtkEkfDeque.empty() &&
           slamEkfPoseDeque.front().time < applied && slamEkfPoseDeque.size() > 1) {
      slamEkfPoseDeque.pop_front();
      rtkEkfDeque.pop_front();
    }
    poses = slamEkfPoseDeque;
    nodes = rtkEkfDeque;
  }
  const double applied = ekfEstimator_.stateTime() + kSameTime;
  while (!poses.empty() && !nodes.empty() && poses.front().time < applied) {
    poses.pop_front();
    nodes.pop_front();
  }
  if (poses.empty() || nodes.empty()) {
    SLAM_LOG_ERROR << "[FusedPoseEstimator] slamEkfPoseDeque or rtkEkfDeque is empty.";
    return false;
  }
  EKFEstimator::Matrix6d process = EKFEstimator::Matrix6d::Zero();
  for (int j = 0; j < 6; ++j) process(j, j) = 1 / slamBetweenWeight_[j];
  Rigid result;
  EKFEstimator::Matrix6d resultCovariance;
  const std::size_t count = std::min(poses.size(), nodes.size());
  for (std::size_t i = 0; i < count; ++i) {
    // Spans the motion from the last applied raw pose, however long ago. After a restart at an
    // older solved entry, the first increment therefore covers the whole gap.
    const Rigid increment = lastEkfPoseNode_.pose.inverse() * poses[i].pose;
    lastEkfPoseNode_ = poses[i];
    const SLAM::GNSSNode& g = nodes[i];
    const Vector3d measurement = toEnu(g.latitude, g.longitude, g.height);
    // Far above the 0.5 limit in runEstimate, so a node that is not a fixed solution predicts the
    // pose without correcting it.
    Eigen::Matrix3d noise = Eigen::Matrix3d::Identity() * 99.9;
    if (g.solutionType == SLAM::kRtkFixed) {
      noise = Eigen::Vector3d(g.stdDev[0], g.stdDev[1], g.stdDev[2]).asDiagonal();
    }
    ekfEstimator_.runEstimate(poses[i].time, increment, process, measurement, noise, result,
                              resultCovariance);
  }
  pose = result;
  covariance = resultCovariance;
  return true;
}

void FusedPoseEstimator::getLastestPose(SLAM::PoseNode& pose, const SLAM::GNSSNode& /*gnss*/,
                                        Quaterniond& misalignment, Vector3d& origin) {
  std::lock_guard lock(stateMutex_);
  // Left as the caller passed it until the origin has been found.
  if (flagStationCenterSet_) origin = originLla_;
  Rigid current;
  EKFEstimator::Matrix6d covariance;
  const double started = omp_get_wtime();
  // With nothing new the filter's own pose is the newest one.
  if (!updateEkf(current, covariance)) current = ekfEstimator_.pose();
  SLAM_LOG_INFO << "[FusedPoseEstimator] updateEkf cost time: " << omp_get_wtime() - started << "s";
  pose.pose = current;
  // Taken before the shift below, while the pose and the anchor are still in the same coordinates.
  const double fromAnchor = (current.translation - gnssAnchorPoseNode_.pose.translation).norm();
  pose.pose.translation = current.translation - antennaOf(priorPoseNode_.pose);
  misalignment = Quaterniond::Identity();
  outputPoseDeque_.push_back(pose);

  // The current pose starts the sums, so count is never zero. The loop then takes output poses 1,
  // 6, 11 and so on: 12 stored poses give three samples and a count of 4.
  Eigen::Vector3d sums(pose.pos_loc_std[0], pose.pos_loc_std[1], pose.pos_loc_std[2]);
  int count = 1;
  double travel = 1.0;
  if (outputPoseDeque_.size() >= 2) {
    std::size_t last = 0;
    for (std::size_t i = 1; i < outputPoseDeque_.size(); i += 5) {
      const SLAM::PoseNode& sample = outputPoseDeque_[i];
      sums += Eigen::Vector3d(sample.pos_loc_std[0], sample.pos_loc_std[1], sample.pos_loc_std[2]);
      ++count;
      const double d = (sample.pose.translation - outputPoseDeque_[last].pose.translation).norm();
      // Shorter steps are not lost, because last stays put until the distance from it exceeds 0.5
      // m. Samples 0.3 m and then 0.6 m from last add 0.6 once, which keeps jitter at standstill
      // from adding up to travel.
      if (d > 0.5) {
        travel += d;
        last = i;
      }
    }
  }
  const Eigen::Vector3d means = sums / count;
  // The expected error grows with the distance from the anchor and with the path travelled: 10 m
  // away after a travel of 11 gives 0.01 + 0.0011 = 0.0111 horizontally.
  double horizontal = 0.001 * fromAnchor + 0.0001 * travel;
  double vertical = 0.0013 * fromAnchor + 0.00013 * travel;
  // Beyond 30 m the distance part grows twice as fast: at 50 m it is 0.05 + 0.02 = 0.07.
  if (fromAnchor > 30) {
    horizontal += 0.001 * (fromAnchor - 30);
    vertical += 0.0013 * (fromAnchor - 30);
  }
  // Maps a mean deviation smoothly to between 0 and 1: 0 gives about 0.018 and 0.8 gives 0.5, so x
  // and y gain at most 0.02 and z at most 0.03.
  const auto logistic = [](double mean) { return 1 / (std::exp(-5 * (mean - 0.8)) + 1); };
  const auto x = static_cast<float>(0.02 * logistic(means.x()) + horizontal);
  const auto y = static_cast<float>(0.02 * logistic(means.y()) + horizontal);
  const auto z = static_cast<float>(0.03 * logistic(means.z()) + vertical);
  pose.pos_llh_std[0] = x;
  pose.pos_llh_std[1] = y;
  pose.pos_llh_std[2] = z;
  const float planar = std::sqrt(x * x + y * y);
  const float spatial = std::sqrt(planar * planar + z * z);
  pose.sol_quality[0] = static_cast<float>(fromAnchor);
  pose.sol_quality[1] = spatial;
  pose.sol_quality[2] = planar;
  pose.sol_quality[3] = z;
  pose.sol_quality[4] = static_cast<float>(validGnssRatio_);
  pose.sol_type = spatial > 0.08F ? 5 : 4;
  pose.sol_aux_f = flagGnssContinuousValid_ ? 1.0F : 0.0F;
  const Vector3d antenna = antennaOf(pose.pose);
  logLine(slamTrajLog_, {antenna.x(), antenna.y(), antenna.z(), latestSlamPoseNode_.time});
}

void FusedPoseEstimator::getMisalignmentAngleQualityStatus(SLAM::SystemStatus& status) {
  std::scoped_lock lock(slamMutex_, rtkMutex_);
  int progress = 0;
  const bool moved = zeroMovingDetector_.evaluateZeroMoving(progress);
  status.sub_progress = progress;
  // At a progress of 100 the warning field keeps the value it came with.
  if (progress < 100) status.warning5 = moved ? kStandingCode : kNoMoveCode;
}

// Turns the factors touching the entries about to leave into a prior on the entries that stay, so
// their information outlives them. Runs right after a solve and finishes by trimming the window.
void FusedPoseEstimator::marginalization() {
  if (currWindowSize <= WindowSize_) {
    SLAM_LOG_INFO << "[FusedPoseEstimator] WindowSize_ = " << WindowSize_
                  << ", currWindowSize = " << currWindowSize << ". Do not need marginalization.";
    return;
  }
  const std::size_t dropped = static_cast<std::size_t>(currWindowSize - WindowSize_);
  auto prior = std::make_shared<SchurPrior>();
  for (std::size_t k = 0; k < stateForOptDeque_.size(); ++k) {
    // Gives each block a distinct id in time order: entry 3 has 6 for its pose and 7 for its speed
    // and biases.
    prior->setBlockId(stateForOptDeque_[k].pose.data(), static_cast<std::int64_t>(2 * k));
    prior->setBlockId(stateForOptDeque_[k].speedBias.data(), static_cast<std::int64_t>(2 * k + 1));
  }
  // The term takes ownership of the cost and the loss. drops holds positions within blocks, not
  // window indices.
  const auto add = [&](ceres::CostFunction* cost, ceres::LossFunction* loss,
                       std::vector<double*> blocks, std::vector<int> drops) {
    auto term = std::make_shared<PriorTerm>();
    term->cost_function.reset(cost);
    term->loss_function.reset(loss);
    term->parameter_blocks = std::move(blocks);
    term->drop_indices = std::move(drops);
    prior->addPriorTerm(term);
  };
  const auto isDropped = [&](const double* address) {
    for (std::size_t k = 0; k < dropped; ++k) {
      if (address == stateForOptDeque_[k].pose.data() ||
          address == stateForOptDeque_[k].speedBias.data()) {
        return true;
      }
    }
    return false;
  };
  // The previous prior goes into the new one; otherwise what it held from entries dropped earlier
  // would be lost.
  if (lastSchurPrior_ && lastSchurPrior_->isValid()) {
    std::vector<int> drops;
    for (std::size_t i = 0; i < lastMarginalizationParameterBlocks_.size(); ++i) {
      if (isDropped(lastMarginalizationParameterBlocks_[i])) drops.push_back(static_cast<int>(i));
    }
    add(new SchurPriorCost(lastSchurPrior_), nullptr, lastMarginalizationParameterBlocks_, drops);
  }
  for (std::size_t j = 0; j < dropped; ++j) {
    const Rigid delta =
        slamPoseForOptDeque_[j].first.pose.inverse() * slamPoseForOptDeque_[j + 1].first.pose;
    // With 12 entries and a window of 10, entries 0 and 1 leave. The factor 0-1 loses both its
    // poses, while 1-2 loses only its first, since entry 2 stays.
    add(new FusedBetweenPoseFactor(delta, slamBetweenWeight_), nullptr,
        {stateForOptDeque_[j].pose.data(), stateForOptDeque_[j + 1].pose.data()},
        j + 1 == dropped ? std::vector<int>{0} : std::vector<int>{0, 1});
  }
  for (std::size_t j = 0; j < dropped; ++j) {
    // GNSS factors of the remaining entries are left out, because the next solve adds them again
    // and they would count twice.
    if (!gnssUsable(j)) continue;
    add(gnssFactor(j), gnssHuberDelta_ > 0 ? new ceres::HuberLoss(gnssHuberDelta_) : nullptr,
        {stateForOptDeque_[j].pose.data()}, {0});
  }
  for (std::size_t k = imuOffset(); k < dropped; ++k) {
    add(new PreintegratedImuCost(&imuIntegrationForOptDeque_[k - imuOffset()]), nullptr,
        {stateForOptDeque_[k].pose.data(), stateForOptDeque_[k].speedBias.data(),
         stateForOptDeque_[k + 1].pose.data(), stateForOptDeque_[k + 1].speedBias.data()},
        k + 1 == dropped ? std::vector<int>{0, 1} : std::vector<int>{0, 1, 2, 3});
  }
  for (std::size_t l = 0; l < dropped; ++l) {
    // The map is keyed by the address of a window pair, so the couples found in the preceding
    // solve can be looked up directly.
    const auto couple = zuptPoseCouple_.find(&slamPoseForOptDeque_[l]);
    if (couple == zuptPoseCouple_.end()) continue;
    const int a = windowIndexOf(couple->first);
    const int b = windowIndexOf(couple->second);
    if (a < 0 || b < 0 || rtkForOptDeque_[a].usable != 1 || rtkForOptDeque_[b].usable != 1) {
      continue;
    }
    SLAM_LOG_INFO << "[FusedPoseEstimator] marginalize zupt couple residual: " << std::fixed
                  << std::setprecision(6) << couple->first->first.time << " "
                  << couple->second->first.time;
    const Rigid delta =
        slamPoseForOptDeque_[a].first.pose.inverse() * slamPoseForOptDeque_[b].first.pose;
    add(new FusedBetweenPoseFactor(delta, slamBetweenWeight_), nullptr,
        {stateForOptDeque_[a].pose.data(), stateForOptDeque_[b].pose.data()}, {0});
  }
  // The keys point into the window, so they are discarded before deleteNode frees those pairs.
  zuptPoseCouple_.clear();
  // Has to run before deleteNode, since the terms refer to states and pre-integrations that are
  // about to be removed.
  prior->linearize();
  lastSchurPrior_ = prior;
  // These addresses point into stateForOptDeque_ and are used by the next solve. Adding at the
  // back or removing at the front of a deque leaves the other elements in place; an insertion or
  // removal in the middle would break the prior.
  lastMarginalizationParameterBlocks_ = prior->keepBlockAddresses();
  deleteNode();
}
