/*
 * Runs one project at a time from start to stop. A start prepares the folders, builds a solver and
 * a decoder, and opens the gate last; from then on lidar frames and sensor inputs pass through the
 * gate into the solver, whose callbacks feed the live stream and the status. A stop closes the
 * gate, waits for inputs and files to settle, and ends the solver, normally on a thread that also
 * makes the map. solver_ outlives the stop, and the next start joins that thread before it
 * releases the solver.
 */
#include "services/qz_slam/solver/solver_driver.h"

#include "framework/bus/bus.h"
#include "framework/util/files.h"
#include "framework/util/process.h"
#include "framework/util/thread.h"
#include "messages/events.h"
#include "services/qz_slam/files.h"
#include "services/qz_slam/solver/logged_call.h"

namespace qz::laser {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr auto kPollPeriod = 100ms;
constexpr int kQuietChecks = 100;
constexpr int kStepsPerDirtCheck = DirtMonitor::kPeriodSeconds * 1s / kPollPeriod;
constexpr int kFramesPerLogLine = 10;
constexpr TIME_DIFF_STRUCT kNoTimeDifference{1, 1.0f, 1, 1.0f};

// The navigation service makes them as it takes the start, which the SLAM service hears at the same
// moment; it makes none when it cannot start the project at all.
constexpr auto kNavigationFoldersTimeout = 5s;

bool wait_for_navigation_folders(const fs::path& project, const std::stop_token& abort) {
  const auto deadline = std::chrono::steady_clock::now() + kNavigationFoldersTimeout;
  std::error_code error;
  // The error_code overload keeps exists from throwing; a failed query counts as a missing folder
  // and is tried again until the deadline.
  while (!fs::exists(project / "GPS/Rtk", error) || !fs::exists(project / "GPS/Ctrl", error)) {
    if (abort.stop_requested()) {
      QZ_LOG_WARN("[SLAM]the wait for the navigation folders of %s is given up", project.c_str());
      return false;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      QZ_LOG_ERROR("[SLAM]the navigation folders of %s are missing after %llds", project.c_str(),
                   static_cast<long long>(kNavigationFoldersTimeout / 1s));
      return false;
    }
    QZ_LOG_INFO("[SLAM]等待文件夹创建完毕");
    std::this_thread::sleep_for(kPollPeriod);
  }
  return true;
}

// Frame files of an earlier project of the same name would end up in this one's map.
bool prepare_folders(const SLAM::SolverParams& params) {
  std::error_code error;
  fs::remove_all(params.strTempFolder, error);
  if (error)
    QZ_LOG_ERROR("cannot clear %s: %s", params.strTempFolder.c_str(), error.message().c_str());
  dir_create(params.strTempFolder);
  dir_create(params.strOutFolder);
  return !error;
}

}  // namespace

SolverDriver::SolverDriver(SolverFactory make_solver, std::function<bool()> frames_wanted)
    : make_solver_(std::move(make_solver)), frames_wanted_(std::move(frames_wanted)) {}

bool SolverDriver::laser_slam_init() {
  ipc_channel pose_pipe;
  if (ipc_init(pose_pipe, kSlamOutPipe, PipeMode::kNonBlocking) != kOk) {
    QZ_LOG_ERROR("laser slam ux out ipc init failed");
    return false;
  }
  if (!inputs_.laser_slam_ipc_init()) return false;
  preview_.emplace(stream_.emplace(std::move(pose_pipe)));
  // Set last, because report and preview dereference preview_ once they see it true.
  initialised_ = true;
  QZ_LOG_INFO("laser slam init success");
  return true;
}

bool SolverDriver::laser_slam_start(const SLAM::SolverParams& params, project_color options,
                                    const std::stop_token& abort) {
  project_ = params.strProjectFolder;
  if (!wait_for_navigation_folders(project_, abort)) return false;
  // Assigning an empty jthread joins the old one, so the previous map is finished before the
  // solver it works on is released below.
  map_thread_ = {};
  {
    // The library runs one solver at a time.
    const std::lock_guard lock(mutex_);
    solver_.reset();
  }
  status_.end_project();
  dirt_.laser_slam_dirt_state_reset();
  if (!prepare_folders(params)) return false;
  try {
    // Built outside the mutex: control_point meanwhile finds no solver and answers at once instead
    // of waiting.
    std::shared_ptr<Solver> solver = make_solver_(params, callbacks());
    const std::lock_guard lock(mutex_);
    solver_ = std::move(solver);
  } catch (const std::exception& error) {
    QZ_LOG_ERROR("[SLAM]setSolverData failed: %s", error.what());
    return false;
  }
  start_decoder();
  // Pushed directly, since the gate is still closed; it thus reaches the solver ahead of anything
  // that the gate lets through.
  if (inputs_.real_time()) solver_->push_time_difference(kNoTimeDifference);
  preview_->begin_project();
  inputs_.begin_project(project_ / "GPS/Rtk/rtk.gga", options.PrjColor());
  gate_.open(solver_);
  QZ_LOG_INFO("laser slam start success");
  return true;
}

// A decoder that cannot start shows as a solver that does not initialise; the recording goes on.
void SolverDriver::start_decoder() {
  const std::lock_guard lock(mutex_);
  decoder_ = std::make_unique<hld::HesaiLidarDecoder>();
  decoder_->SetFrameCallback(std::bind_front(&SolverDriver::laser_slam_pcl_callback, this));
  {
    const LoggedCall call("[SDK]SetParams");
    decoder_->SetParams({.angle_correction_path = kAngleCorrectionPath,
                         .firetime_correction_path = kFiretimeCorrectionPath});
  }
  const LoggedCall call("[SDK]PclStart");
  decoder_->Start();
}

void SolverDriver::stop_decoder() {
  const LoggedCall call("[SDK]PclStop");
  decoder_->Stop();
}

SolverCallbacks SolverDriver::callbacks() {
  return {.progress = std::bind_front(&SolverStatus::laser_slam_progress, &status_),
          .pose =
              [this](const laserSlamPosData& pose) {
                // A callback that comes after the gate has closed, such as one during map making,
                // is dropped.
                if (!gate_.is_open()) return;
                QZ_LOG_INFO("[SLAM]pose: time = %lf x = %lf y = %lf z = %lf", pose.time, pose.x,
                            pose.y, pose.z);
                stream_->add_pose(pose);
              },
          .cloud =
              [this](std::span<const laserSlamLasData> points) {
                if (gate_.is_open()) stream_->add_points(points);
              },
          .state =
              [this](int state, int sub_state, int progress) {
                if (!status_.laser_slam_state_out(state, sub_state, progress, gate_.is_open())) {
                  return;
                }
                qz_platform_sal_publish(MSG_ID_LSLAM_PROJECT_READY);
                QZ_LOG_INFO("[SLAM]初始化完成");
              }};
}

void SolverDriver::laser_slam_pcl_callback(const hld::Frame& frame) {
  // The emptiness test also guards front() in the log line below.
  if (frame.points.empty() || !frames_wanted_()) return;
  const bool pushed = gate_.pass(Input::kLidar, [&](Solver& solver) { solver.push_frame(frame); });
  if (pushed && ++frames_ % kFramesPerLogLine == 0) {
    QZ_LOG_INFO("[SAMPLE]PclReceive: pcl_time = %lf", frame.points.front().time);
  }
}

// The gate closes first so that no new input can enter during the wait. Low battery and a timeout
// end the solver on this thread without a map and still count as a successful stop; only a map
// thread that cannot be started makes this return false.
bool SolverDriver::laser_slam_stop(project_stop_reason reason) {
  close_gate();
  status_.end_project();
  const bool quiet = wait_until_quiet();
  bool stopped = true;
  if (quiet && reason != project_stop_reason::kLowBattery) {
    QZ_LOG_INFO("[SLAM]正常关闭SLAM");
    stopped = start_map_thread();
    // Without its thread there is no map, but the solver still ends and reports the stop, which
    // the device waits for before it takes the next project.
    if (!stopped) stop_solver("[SLAM]stopSolver", &Solver::stop);
  } else {
    QZ_LOG_WARN(quiet ? "[SLAM]低电量快速关闭SLAM，跳过地图生成"
                      : "[SLAM]等待线程执行完毕和文件关闭超时10秒，非正常关闭SLAM");
    stop_solver("[SLAM]stopSolver", &Solver::stop);
  }
  stop_decoder();
  dirt_.laser_slam_dirt_state_reset();
  if (stopped) QZ_LOG_INFO("laser slam stop success");
  return stopped;
}

void SolverDriver::close_gate() {
  // This drops just the gate's own reference; solver_ keeps the solver alive for the stop that
  // follows. The watchdog in step may have closed the gate before laser_slam_stop does so.
  gate_.close();
  inputs_.end_project();
  preview_->end_project();
}

bool SolverDriver::wait_until_quiet() const {
  // The first check comes without delay, and 100 checks with a 100 ms sleep after each make up the
  // 10 s limit.
  for (int check = 0; check < kQuietChecks; ++check, std::this_thread::sleep_for(kPollPeriod)) {
    if (!is_quiet()) continue;
    QZ_LOG_INFO("[SLAM]线程执行完毕并且文件已关闭");
    return true;
  }
  return false;
}

// The map is made from files that other services write, so those must be complete too.
bool SolverDriver::is_quiet() const {
  if (const char* activity = inputs_.busy_with()) {
    QZ_LOG_INFO("[SLAM]等待%s线程执行完毕", activity);
  } else if (is_file_open_anywhere(project_ / "GPS/Time/time.diff")) {
    QZ_LOG_INFO("[SLAM]等待TimeDiff文件关闭");
  } else if (is_file_open_anywhere(project_ / "GPS/Ctrl/ctrl.point")) {
    QZ_LOG_INFO("[SLAM]等待CtrlPoint文件关闭");
  } else {
    return true;
  }
  return false;
}

bool SolverDriver::start_map_thread() try {
  // The stop token goes unused, so a join waits for the whole map. As the last member, map_thread_
  // is joined on destruction before the solver goes.
  map_thread_ = start_thread("laser_map", [this](std::stop_token) {
    stop_solver("[SLAM]stopSolverAndGenerateMap", &Solver::stop_and_generate_map);
  });
  return true;
} catch (const std::system_error&) {
  QZ_LOG_ERROR("[SLAM]stopSolverAndGenerateMap thread create FAILURE");
  return false;
}

// Reads solver_ without the mutex, which holds because only a start replaces it, and that joins
// the map thread first. The stop message goes out after a failure too, since the device waits for
// it.
void SolverDriver::stop_solver(const char* name, void (Solver::*stop)()) {
  try {
    // Inside the try, so that its destructor runs during unwinding and leaves out the FINISH line
    // after an exception.
    const LoggedCall call(name);
    ((*solver_).*stop)();
  } catch (const std::exception& error) {
    QZ_LOG_ERROR("%s failed: %s", name, error.what());
    status_.report_unrecoverable_error();
  }
  qz_platform_sal_publish(MSG_ID_LSLAM_PROJECT_STOP);
}

void SolverDriver::step() {
  if (status_.step_watchdog(gate_.is_open())) {
    QZ_LOG_ERROR("[SLAM]强制关采集");
    close_gate();
  }
  stream_->step_client_timeout();
  steps_ = (steps_ + 1) % kStepsPerDirtCheck;
  // steps_ wraps at 100, so the ratio is read every 10 s, and only with the gate open: by then
  // start_decoder has made decoder_. The mutex keeps a start from replacing it during the call.
  if (steps_ == 0 && gate_.is_open()) {
    const std::lock_guard lock(mutex_);
    dirt_.update(decoder_->GetDirtRatio());
  }
}

void SolverDriver::report(LSLAM_NOTIFY_STRUCT& record) {
  status_.report(record);
  if (dirt_.laser_slam_get_dirt_flag()) record.processErrcode |= LASER_ERR_WINDOW_DIRTY;
  if (initialised_) record.checkCloudPreviewStatus = preview_->take_status();
}

std::optional<laserSlamPosData> SolverDriver::control_point(const Vector3& lever_arm) {
  // Held through the solver's call, so that a start cannot release the solver meanwhile.
  const std::lock_guard lock(mutex_);
  const auto pose =
      solver_ && status_.initialised() ? solver_->control_point(lever_arm) : std::nullopt;
  if (!pose) QZ_LOG_WARN("#action-point# 初始化未完成，无法请求控制点");
  return pose;
}

bool SolverDriver::preview(const std::string& path, CloudPreviewAction action) {
  return initialised_ && preview_->laser_slam_check_cloud_preview(path, action);
}

}  // namespace qz::laser
