/*
 * Turns each IMU sample, paired with a position epoch, into one run of the tilt core, and sends
 * the results on as tilt replies, attitude sentences or calibration status. imu_init comes first;
 * after it imu_measure_process fills the two inputs, one for the core and one for the calibration
 * library, and run_step feeds the core and picks the step for the current mode. The normal mode
 * reports attitude, and the two calibration modes end by parking the task. Counters of runs and of
 * new epochs set the pace of the output, so the steps depend on being called once per sample.
 */
#include "services/qz_nav/tilt/tilt_process.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "framework/bus/bus.h"
#include "framework/config/cfg_json.h"
#include "framework/log/log.h"
#include "libs/tilt_core/vintrope.h"
#include "messages/events.h"

namespace qz::nav {
namespace {

namespace fs = std::filesystem;
using namespace qz::tilt;

constexpr float kDefaultPoleM = 1.934F;
constexpr double kPoleUnsetM = 0.001;
// An epoch counts as new when its time is more than this past the previous one, so the same epoch
// matched again for later samples is not.
constexpr double kNewEpochS = 0.01;
constexpr std::uint32_t kCoreImuType = 17;
constexpr int kLibraryImuType = 16505;
constexpr std::uint32_t kInputImuType = 42652;
constexpr float kInitLevel = 0.5F;
constexpr std::uint64_t kFpdRuns = 20;
constexpr std::uint64_t kStatusRuns = 40;
constexpr std::uint64_t kLevelTableRuns = 2;
// This many replies after the filter start carry the initialising status, whatever the core
// reports.
constexpr int kForcedStatusReplies = 5;
constexpr int kTetrahedronEndChecks = 6;
constexpr std::uint32_t kStatusInitialising = 0x4000;
constexpr double kDegreesPerRadian = 57.29577951308232;
constexpr double kGravity = 9.80665;
constexpr std::chrono::seconds kSettle{1};

constexpr std::uint8_t kCoreCommandStart = 1;
constexpr std::uint8_t kCoreCommandTetrahedron = 6;
constexpr std::uint8_t kCoreCommandFinish = 9;

// The running values are set when a mode is taken up, the saved and stopped ones when a
// calibration ends. A failed level-table calibration also ends as kLevelTableStopped.
enum CalibStatus : std::uint8_t {
  kNone = 0,
  kTetrahedronRunning = 1,
  kLevelTableRunning = 2,
  kTetrahedronSaved = 11,
  kLevelTableSaved = 12,
  kLevelTableStopped = 254,
  kTetrahedronStopped = 255,
};

const fs::path kFpdPipe = "/data/app/ipc/slam_fpd_fifo";
const fs::path kLevelTableFile = "/data/app/conf/vido_tiltmeasure.cfg";
const fs::path kCoreFile = "/data/app/conf/vtp_config_file.txt";
const fs::path kNoInitMarker = "/data/app/conf/imu_noinit.conf";
const fs::path kBackupFolder = "/userconfig/conf";
const char* const kStaticLog = "/tmp/imu_static.log";

// The error_code overloads keep a full or missing disk from throwing into the data task. A failure
// to create the folder is not logged by itself but shows up as the failed copy that follows.
void copy_to_backup(const fs::path& file) {
  std::error_code error;
  fs::create_directories(kBackupFolder, error);
  fs::copy_file(file, kBackupFolder / file.filename(), fs::copy_options::overwrite_existing, error);
  if (error) QZ_LOG_ERROR("copy %s failed: %s", file.c_str(), error.message().c_str());
}

void remove_file(const fs::path& file) {
  std::error_code error;
  fs::remove(file, error);
}

// The level-table file converted for the tilt core; nothing when it is missing or unreadable.
std::optional<VINTROPE_PARAM> get_qz_imu_calibration_config() {
  cfg_json_handle file;
  if (cfg_json_init(file, kLevelTableFile, "") != kOk) {
    QZ_LOG_WARN("imu calibration file %s not found", kLevelTableFile.c_str());
    return std::nullopt;
  }
  // Angles and gyro biases are stored in radians and handed over in degrees.
  const auto get = [&file](const char* key) { return cfg_json_get_number(file, key); };
  VINTROPE_PARAM param{};
  param.inst_roll_deg = static_cast<float>(get("installangle.roll") * kDegreesPerRadian);
  param.inst_pitch_deg = static_cast<float>(get("installangle.pitch") * kDegreesPerRadian);
  // The biases take the same axis swap and sign as map_axes gives the core's samples, so the two
  // must change together. Dividing by gravity turns m/s² into g: an aystaticbias of 0.0980665
  // becomes -0.01 in accel_bias[0].
  param.accel_bias[0] = static_cast<float>(-get("imu.aystaticbias") / kGravity);
  param.accel_bias[1] = static_cast<float>(-get("imu.axstaticbias") / kGravity);
  param.accel_bias[2] = static_cast<float>(-get("imu.azstaticbias") / kGravity);
  param.gyro_bias[0] = static_cast<float>(-get("imu.gystaticbias") * kDegreesPerRadian);
  param.gyro_bias[1] = static_cast<float>(-get("imu.gxstaticbias") * kDegreesPerRadian);
  param.gyro_bias[2] = static_cast<float>(-get("imu.gzstaticbias") * kDegreesPerRadian);
  return param;
}

void log_param(const char* what, const VINTROPE_PARAM& p) {
  QZ_LOG_INFO("%s: roll=%f pitch=%f acc bias=%f,%f,%f gyro bias=%f,%f,%f", what, p.inst_roll_deg,
              p.inst_pitch_deg, p.accel_bias[0], p.accel_bias[1], p.accel_bias[2], p.gyro_bias[0],
              p.gyro_bias[1], p.gyro_bias[2]);
}

void copy_solution(const IMU_GNSS_DATA_STRUCT& from, GPS_STRUCT_ZARPO& to) {
  to.week = from.week;
  to.second_of_week = from.second_of_week;
  to.p_sol_stat = from.p_sol_stat;
  to.pos_type = from.pos_type;
  to.lat = from.lat;
  to.lon = from.lon;
  // The core gets the height with the undulation added: a height of 20 with an undulation of -12
  // becomes 8. The library's copy in pair_epoch keeps the original value.
  to.hgt = from.hgt + from.undulation;
  to.undulation = from.undulation;
  to.datum_id = from.datum_id;
  to.lat_dev = from.lat_dev;
  to.lon_dev = from.lon_dev;
  to.hgt_dev = from.hgt_dev;
  to.diff_age = from.diff_age;
  to.sol_age = from.sol_age;
  to.SVs = from.SVs;
  to.solnSVs = from.solnSVs;
  to.v_sol_stat = from.v_sol_stat;
  to.vel_type = from.vel_type;
  to.latency = from.latency;
  to.age = from.age;
  to.hor_spd = from.hor_spd;
  to.trk_gnd = from.trk_gnd;
  to.vert_spd = from.vert_spd;
}

}  // namespace

TiltProcess::TiltProcess(UxSettings& settings, EpochRing& receiver_epochs, EpochRing& pose_epochs,
                         TiltPorts ports)
    : settings_(settings),
      receiver_epochs_(receiver_epochs),
      pose_epochs_(pose_epochs),
      ports_(std::move(ports)) {}

int TiltProcess::imu_init() {
  Vintrope_init();
  char version[32] = {};
  // One byte is held back so that the text stays terminated. The clamp below matters because
  // printf treats a negative precision as none at all.
  const int length = Vintrope_version(version, sizeof version - 1);
  QZ_LOG_INFO("vintrope version: %.*s", std::max(length, 0), version);
  Vintrope_set_initlevel(kInitLevel);
  QZ_LOG_INFO("vintrope init level: %f", Vintrope_get_initlevel());
  QZ_LOG_INFO("imu type: vtp=%u, inclino=%d", kCoreImuType, kLibraryImuType);

  std::error_code error;
  // Constructing the stream creates an empty file; its existence is what counts.
  if (!fs::exists(kNoInitMarker, error)) std::ofstream{kNoInitMarker};

  VINTROPE_PARAM stored{};
  // The level-table file is only looked for here; its contents are first read in hand_parameters.
  if (Vintrope_Read_Param(&stored) == 1 || fs::exists(kLevelTableFile, error)) {
    calib_flag_ = 2;
  } else {
    calib_flag_ = 1;
    QZ_LOG_WARN("imu has no calibration, default parameters are used");
  }
  if (ipc_init(fpd_pipe_, kFpdPipe, PipeMode::kNonBlocking) != kOk) {
    QZ_LOG_ERROR("slam fpd fifo init failed!");
    return -1;
  }
  QZ_LOG_INFO("slam fpd fifo init ok");
  return 0;
}

float TiltProcess::pole_length(double antenna_height) {
  return antenna_height >= -kPoleUnsetM && antenna_height <= kPoleUnsetM
             ? kDefaultPoleM
             : static_cast<float>(antenna_height);
}

// Nothing reaches the core until the time is known, an epoch has been matched and one has been
// copied to the core's input. The axes are mapped before the run and again serve save_imu after
// it, so save_imu must stay behind map_axes.
Result TiltProcess::imu_measure_process(const RTK_IMU_DATA_STRUCT& sample) {
  const auto [week, milliseconds] = ports_.gnss_time();
  if (week == 0 || milliseconds == 0) return -1;

  const float pole = pole_length(settings_.tilt_param.antena_height);
  // Set anew for each sample, which brings in a changed setting and undoes the default pole that
  // run_step puts here during a calibration.
  input_._survey.stick_len = pole;
  library_input_.rod = pole;

  // The ring not in use is emptied for each sample, so after a change of source no epoch from
  // before it can be paired.
  EpochRing& used = ports_.receiver_positions() ? receiver_epochs_ : pose_epochs_;
  (&used == &receiver_epochs_ ? pose_epochs_ : receiver_epochs_).clean();
  // A match exactly at an epoch's time returns kOk without writing, so epoch_ may still hold the
  // previous epoch. pair_epoch sees no advance in its time then and does not announce it again.
  if (used.match(sample.week, epoch_, sample.second_of_week) != kOk) return kErrNotReady;

  input_._imu.week = static_cast<std::uint32_t>(sample.week);
  input_._imu.second_of_week = sample.second_of_week;
  library_input_.imutime = sample.second_of_week;
  pair_epoch(epoch_, sample.second_of_week);
  if (!epoch_received_) return -1;

  library_input_.bflag = 2;
  map_axes(sample);
  run_step();
  // Cleared after the run, so each new epoch moves the reply divider once however many samples
  // share it.
  upload_ = false;

  // The lever arm and calibration are handed over once, at the first run that yields a fix type
  // other than 0; until then the core works without them.
  if (!parameters_set_ && output_.fixType != 0) {
    hand_parameters();
    parameters_set_ = true;
    QZ_LOG_INFO("vintrope fix type=%u", output_.fixType);
    calib_ready_ = 1;
    QZ_LOG_INFO("imu calibration can be started now");
  }
  if (settings_.save_imu_mode) save_imu(sample);
  if (settings_.save_imu_log && log_.log_lens != 0) {
    // The reported length is capped at the buffer, and then reset so that the same text is not
    // written twice.
    vtp_log_.write({reinterpret_cast<const char*>(log_.log_buff),
                    std::min<std::size_t>(log_.log_lens, sizeof log_.log_buff)});
    log_.log_lens = 0;
  }
  return 0;
}

// Works in two stages, as an epoch can arrive with a sample that is not yet later than it. The
// library gets a new epoch at once, the core only with the first sample after it.
void TiltProcess::pair_epoch(const IMU_GNSS_DATA_STRUCT& epoch, double sample_seconds) {
  if (epoch.second_of_week - last_epoch_s_ > kNewEpochS) {
    // A raw copy that relies on the library's fields from gpstime on having the layout of the
    // start of IMU_GNSS_DATA_STRUCT. A change to the order or size of the fields in either would
    // break it silently.
    std::memcpy(&library_input_.gpstime, &epoch, kLibraryGnssBytes);
    library_input_.bgnss = 1;
    new_epoch_ = true;
    upload_ = true;
  }
  last_epoch_s_ = epoch.second_of_week;
  // The comparison is strict: with an epoch at 100.2, a sample at 100.2 leaves new_epoch_ set and
  // one at 100.21 takes the epoch over. The core thus never gets a solution ahead of its sample.
  if (new_epoch_ && epoch.second_of_week < sample_seconds) {
    copy_solution(epoch, input_._gps);
    new_epoch_ = false;
    epoch_received_ = true;
    if (settings_.save_imu_mode) save_gnss(gnss_log_, &epoch);
  }
}

// The core and the library use different axes. An acceleration of {0.1, 0.2, 1} becomes {-0.2,
// -0.1, -1} for the core and {-0.2, 0.1, 1} for the library; the gyro follows the same pattern.
void TiltProcess::map_axes(const RTK_IMU_DATA_STRUCT& sample) {
  const auto& a = sample.accel;
  const auto& g = sample.gyro;
  input_._imu.imu_type = kInputImuType;
  input_._imu.accel[0] = -a[1];
  input_._imu.accel[1] = -a[0];
  input_._imu.accel[2] = -a[2];
  input_._imu.gyro[0] = -g[1];
  input_._imu.gyro[1] = -g[0];
  input_._imu.gyro[2] = -g[2];
  library_input_.imu[0] = -a[1];
  library_input_.imu[1] = a[0];
  library_input_.imu[2] = a[2];
  library_input_.imu[3] = -g[1];
  library_input_.imu[4] = g[0];
  library_input_.imu[5] = g[2];
}

std::int64_t TiltProcess::reply_every(std::int32_t data_divider) {
  // Widened before the multiplication, since a divider above about 214 million would overflow 32
  // bits. A divider of 200 gives 20, and anything from 1 to 9 gives 0.
  return data_divider == 0 ? 10 : std::int64_t{data_divider} * 10 / 100;
}

void TiltProcess::run_step() {
  // Both calibrations work with the default pole. mode_ is still that of the previous run here, so
  // the run that takes up a calibration uses the configured pole.
  if (mode_ == 1 || mode_ == 2) input_._survey.stick_len = kDefaultPoleM;
  if (settings_.save_imu_mode) save_gnss(gnss_2_log_, nullptr);
  ++runs_;
  Vintrope_run(&input_, &output_, &log_);
  // The && keeps the divider still on runs without a new epoch. It does advance during a
  // calibration, where the result is not used.
  const bool due = upload_ && replies_.due(reply_every(settings_.tilt_param.data_divider));
  // The exchange reads and clears the flag in one step, so a change made by another thread right
  // after it is kept for the next run.
  if (settings_.calibration_mode_is_flush.exchange(false)) take_mode_change();
  // A parked task still runs the core and takes up mode changes, but takes no further step.
  // Nothing here clears parked_.
  if (parked_) return;
  if (mode_ == 1) {
    if (runs_ % kStatusRuns == 0) tetrahedron_step();
  } else if (mode_ == 2) {
    if (runs_ % kLevelTableRuns == 0) level_table_step();
  } else {
    normal_step(due);
  }
}

void TiltProcess::take_mode_change() {
  // Read once, so that all the branches and the final assignment see the same value.
  const std::int32_t mode = settings_.calibration_mode;
  if (mode == 1) {
    Vintrope_cmd(kCoreCommandTetrahedron);
    calib_status_ = kTetrahedronRunning;
    QZ_LOG_INFO("[倾斜测量][标定]四面体标定开始");
  } else if (mode == 2) {
    calib_status_ = kLevelTableRunning;
    QZ_LOG_INFO("[倾斜测量][标定]水平台标定开始");
  } else if (mode == 0 && mode_ == 1) {
    QZ_LOG_INFO("[倾斜测量][标定]四面体标定停止");
    park(kTetrahedronStopped);
  } else if (mode == 0 && mode_ == 2) {
    QZ_LOG_INFO("[倾斜测量][标定]水平台标定停止");
    park(kLevelTableStopped);
  } else if (mode == 0) {
    calib_status_ = kNone;
    QZ_LOG_INFO("[倾斜测量][标定]无标定");
  }
  // Assigned last, because the stop branches need the previous mode to tell which calibration is
  // being ended.
  mode_ = mode;
}

MSG_IMU_CALIB_STATUS TiltProcess::status_of(const SURVEY_TILT& out) {
  // Starts zeroed: result and the installation errors have no source in the core's output and are
  // left to the caller.
  MSG_IMU_CALIB_STATUS status{};
  status.lat_rtk = out.lat_rtk;
  status.lon_rtk = out.lon_rtk;
  status.alt_rtk = out.alt_rtk;
  status.px_cor = out.px_cor;
  status.py_cor = out.py_cor;
  status.pz_cor = out.pz_cor;
  status.titlt = out.titlt;
  status.accuracy = static_cast<float>(out.accuracy);
  std::memcpy(status.imu, out.imu, sizeof status.imu);
  status.status = out.status;
  status.len = out.len;
  status.resdl = out.resdl;
  status.fixType = out.fixType;
  status.svnum = out.svnum;
  status.diff_age = out.diff_age;
  status.inst_att = out.inst_att;
  status.gps_week_num = out.gps_week_num;
  std::memcpy(status.att, out.att, sizeof status.att);
  status.ms_of_week = out.ms_of_week;
  return status;
}

void TiltProcess::tetrahedron_step() {
  VINTROPE_PARAM param{};
  Vintrope_param_get(&param);
  MSG_IMU_CALIB_STATUS status = status_of(output_);
  // The x error is the pitch and the y error the roll, as in level_table_step.
  status.install_err_x = param.inst_pitch_deg;
  status.install_err_y = param.inst_roll_deg;
  QZ_LOG_INFO("[倾斜测量][标定]四面体标定进度 %.1f%%", status.resdl);
  // The cast drops the fraction, so 99.9 still counts as running and is published with result 1.
  if (static_cast<int>(status.resdl) != 100) {
    status.result = 1;
    return publish(status);
  }
  // Counts the checks made at 100 percent. The first sends the finish command and the sixth saves;
  // with one check every 40 runs, the core gets 200 more runs before its file is copied.
  if (end_checks_++ == 0) {
    QZ_LOG_INFO("[倾斜测量][标定]四面体标定结果 pitch=%f roll=%f", status.install_err_x,
                status.install_err_y);
    Vintrope_cmd(kCoreCommandFinish);
  }
  if (end_checks_ < kTetrahedronEndChecks) return;
  // Holds up the calling data task for a second, which is done once, just before the task parks.
  std::this_thread::sleep_for(kSettle);
  copy_to_backup(kCoreFile);
  calib_status_ = kTetrahedronSaved;
  QZ_LOG_INFO("[倾斜测量][标定]四面体标定完成并保存");
  ::sync();
  status.result = 0;
  publish(status);
  park(kTetrahedronSaved);
}

void TiltProcess::level_table_step() {
  tilt_calib_result result{};
  MSG_IMU_CALIB_STATUS status{};
  status.result =
      VIDO_InstallAngleErr_Cal_struct_v2(&library_input_, &result, kStaticLog, kLibraryImuType);
  // The library answers 1 while it is still working, 0 on success and something else on failure.
  // It is called every second run, but progress is published only every fortieth.
  if (status.result == 1) {
    if (runs_ % kStatusRuns != 0) return;
    QZ_LOG_INFO("[倾斜测量][标定]水平台标定中");
    return publish(status);
  }
  status.install_err_x = result.install_pitch;
  status.install_err_y = result.install_roll;
  // Set for a failure too: 100 means finished, and result tells how.
  status.resdl = 100;
  if (status.result == 0) {
    QZ_LOG_INFO("[倾斜测量][标定]水平台标定成功 pitch=%f roll=%f", status.install_err_x,
                status.install_err_y);
  } else {
    QZ_LOG_ERROR("[倾斜测量][标定]水平台标定失败 result=%d", status.result);
  }
  std::ofstream{kStaticLog, std::ios::trunc};
  remove_file(kStaticLog);
  std::this_thread::sleep_for(kSettle);
  CalibStatus end = kLevelTableStopped;
  if (status.result != 0) {
    // A failed calibration also removes the level-table file, so a later start does not find an
    // older one either.
    remove_file(kLevelTableFile);
  } else {
    // The converted level-table calibration is used from the next start.
    remove_file(kCoreFile);
    // hand_parameters prefers what the core has stored over the level table, so the core's file
    // goes from both folders and cannot outrank the new result.
    remove_file(kBackupFolder / kCoreFile.filename());
    copy_to_backup(kLevelTableFile);
    end = kLevelTableSaved;
  }
  calib_status_ = end;
  QZ_LOG_INFO("[倾斜测量][标定]水平台标定结束 status=%u", static_cast<unsigned>(end));
  ::sync();
  publish(status);
  park(end);
}

std::uint32_t TiltProcess::status_word(const SURVEY_TILT& out) {
  constexpr float kHeadingSpreadDeg = 1.55F;
  if (out.accuracy == 4) return kStatusInitialising;
  // The spread matters for accuracy 1 alone, and the limit itself still passes.
  if (out.accuracy == 1) return out.accuracy_t <= kHeadingSpreadDeg ? 0 : 64;
  return 512;
}

TILT_REPLY_STRUCT TiltProcess::reply_of(const SURVEY_TILT& out, std::uint32_t status) {
  // Turns the yaw by half a circle and wraps it: -30 gives -210 and then 150. One wrap is enough
  // for yaw between -360 and 720.
  float heading = out.att[2] - 180.0F;
  if (heading > 180.0F) {
    heading -= 360.0F;
  } else if (heading < -180.0F) {
    heading += 360.0F;
  }
  return {.gpstime = out.ms_of_week / 1000.0,
          .week = out.gps_week_num,
          .tiltmeasure = status,
          .tilt_angle = out.titlt,
          .lat_ant = out.lat_rtk,
          .lon_ant = out.lon_rtk,
          .alt_ant = out.alt_rtk,
          .pitch = -out.att[1],
          .roll = -out.att[0],
          .heading = heading};
}

std::size_t TiltProcess::fpd_sentence(const SURVEY_TILT& out, std::span<char, 128> line) {
  const int length =
      std::snprintf(line.data(), line.size(),
                    "$GPFPD,%d,%.2f,%.3f,%.3f,%.3f,%lf,%lf,%lf,0.0,0.0,0.0,%.3f,%d,0,%d*AA\r\n",
                    out.gps_week_num, out.ms_of_week / 1000.0, out.att[2], out.att[1], out.att[0],
                    out.lat_rtk, out.lon_rtk, out.alt_rtk, out.accuracy_t, out.svnum, out.fixType);
  // snprintf returns the length it wanted, or a negative value on error. The clamp turns these
  // into at most 127 and into 0, so the result never reaches past the text.
  return std::clamp<std::size_t>(length < 0 ? 0 : length, 0, line.size() - 1);
}

void TiltProcess::normal_step(bool reply_is_due) {
  // Starts the filter at the first run outside a calibration, so a calibration requested before
  // that delays the start.
  if (!filter_started_) {
    Vintrope_cmd(kCoreCommandStart);
    QZ_LOG_INFO("vintrope start imu init");
    filter_started_ = true;
    forced_status_ = kForcedStatusReplies;
  }
  if (reply_is_due) {
    std::uint32_t word = status_word(output_);
    // Counted down at each due reply even while tilt is disabled, so enabling it later may find
    // the forced replies used up.
    if (forced_status_ > 0) {
      word = kStatusInitialising;
      --forced_status_;
    }
    const TILT_REPLY_STRUCT reply = reply_of(output_, word);
    if (settings_.tilt_param.enable == 1) {
      ports_.to_ux(NAV_UX_DATA_TILT_REPLY, record_bytes(reply));
    }
  }
  // Independent of the reply divider and of whether tilt is enabled, so the SLAM service gets
  // attitude in either case.
  if (runs_ % kFpdRuns == 0) {
    std::array<char, 128> line;
    const std::size_t length = fpd_sentence(output_, line);
    QZ_LOG_DEBUG("%.*s", static_cast<int>(length), line.data());
    ipc_write(fpd_pipe_, bytes_of({line.data(), length}));
  }
}

void TiltProcess::publish(const MSG_IMU_CALIB_STATUS& status) const {
  qz_platform_sal_publish(MSG_ID_IMU_CALIB_STATUS, status);
  ports_.to_ux(NAV_UX_DATA_IMU_CALIB_STATUS, record_bytes(status));
}

void TiltProcess::park(std::uint8_t status) {
  // The status is stored before the flag, so a thread that sees parked() true also reads the final
  // status.
  calib_status_ = status;
  parked_ = true;
}

void TiltProcess::hand_parameters() {
  Vintrope_leverArm_set(-0.03162F, -0.03973F, -0.02966F);
  float x = 0, y = 0, z = 0;
  Vintrope_leverArm_get(&x, &y, &z);
  QZ_LOG_INFO("vintrope lever arm: %f %f %f", x, y, z);
  VINTROPE_PARAM param{};
  // A calibration stored by the core wins; otherwise the level-table file is used, and without it
  // a zero installation angle and bias.
  if (Vintrope_Read_Param(&param) == 1) return log_param("vintrope stored calibration", param);
  param = get_qz_imu_calibration_config().value_or(VINTROPE_PARAM{});
  Vintrope_param_set(&param);
  // Read back so that the log shows what the core holds rather than what was sent.
  Vintrope_param_get(&param);
  log_param("vintrope calibration", param);
}

// With `epoch`, the line also has the solution's height without its undulation.
void TiltProcess::save_gnss(DebugLog& log, const IMU_GNSS_DATA_STRUCT* epoch) {
  // Logs what the core is fed, whose height includes the undulation. run_step writes such a line
  // for every run, pair_epoch only for a newly copied epoch.
  const GPS_STRUCT_ZARPO& g = input_._gps;
  char line[512];
  int length =
      std::snprintf(line, sizeof line, "GNSS,%lf,%d,%d,%d,%.10lf,%.10lf,%lf,", g.second_of_week,
                    g.week, g.p_sol_stat, g.pos_type, g.lat, g.lon, g.hgt);
  if (epoch) length += std::snprintf(line + length, sizeof line - length, "%lf,", epoch->hgt);
  length += std::snprintf(line + length, sizeof line - length,
                          "%f,%d,%f,%f,%f,%f,%f,%d,%d,%d,%d,%f,%f,%lf,%lf,%lf,%f\n", g.undulation,
                          g.datum_id, g.lat_dev, g.lon_dev, g.hgt_dev, g.diff_age, g.sol_age, g.SVs,
                          g.solnSVs, g.v_sol_stat, g.vel_type, g.latency, g.age, g.hor_spd,
                          g.trk_gnd, g.vert_spd, input_._survey.stick_len);
  log.write({line, std::min<std::size_t>(length, sizeof line - 1)});
}

void TiltProcess::save_imu(const RTK_IMU_DATA_STRUCT& sample) {
  constexpr const char* kFormat = "%lf,%.8f,%.8f,%.8f,%.8f,%.8f,%.8f,%d\n";
  char line[256];
  int length = std::snprintf(line, sizeof line, kFormat, sample.second_of_week, sample.gyro[0],
                             sample.gyro[1], sample.gyro[2], sample.accel[0], sample.accel[1],
                             sample.accel[2], 2);
  raw_imu_log_.write({line, std::min<std::size_t>(length, sizeof line - 1)});
  // The second file holds the same sample as map_axes left it for the core, in the same column
  // order, so the two can be compared line by line.
  const auto& mapped = input_._imu;
  length = std::snprintf(line, sizeof line, kFormat, mapped.second_of_week, mapped.gyro[0],
                         mapped.gyro[1], mapped.gyro[2], mapped.accel[0], mapped.accel[1],
                         mapped.accel[2], 2);
  change_imu_log_.write({line, std::min<std::size_t>(length, sizeof line - 1)});
}

}  // namespace qz::nav
