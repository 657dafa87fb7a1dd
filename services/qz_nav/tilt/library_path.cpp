/*
 * Turns IMU samples into inputs for the tilt-measurement library and passes its results on as UX
 * messages. For a sample, vido_process() builds the input, adding a GNSS epoch when a new one is
 * due, then runs either the calibration or the measurement. With raw output on, the same input
 * also becomes a text sentence, sent in batches. Epoch, pulse and restart decisions depend on
 * members kept from earlier samples, so samples must come in time order.
 */
#include "services/qz_nav/tilt/library_path.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "framework/log/log.h"

namespace qz::nav {
namespace {

constexpr double kNewEpochS = 0.01;
constexpr long kEpochStepMs = 200;  // the epochs handed to the library
constexpr double kPpsStepS = 0.2;
constexpr double kReinitS = 2;
constexpr std::int32_t kFixedStatus = 11;  // at which this path stands down
constexpr int kDefaultDivider = 20;
constexpr int kLevelTableMode = 1;
constexpr std::size_t kSentenceBuffer = 2048;
constexpr int kSentencesPerMessage = 20;
const char* const kStaticLog = "/tmp/imu_static.log";

}  // namespace

TILT_REPLY_STRUCT LibraryTiltPath::reply_of(const tilt_result& out) {
  return {.gpstime = out.gpstime,
          .week = out.week,
          .tiltmeasure = std::uint32_t(out.tiltmeasure),
          .lat_tilt = out.lat_tilt,
          .lon_tilt = out.lon_tilt,
          .alt_tilt = out.alt_tilt,
          .var_e = out.var_e,
          .var_n = out.var_n,
          .var_u = out.var_u,
          .tilt_angle = out.tilt_angle,
          .direct_angle = out.direct_angle,
          .var_tilt = out.var_tilt,
          .var_dircect = out.var_dircect,
          .lat_ant = out.lat_ant,
          .lon_ant = out.lon_ant,
          .alt_ant = out.alt_ant,
          .pitch = out.pitch_pps,
          .roll = out.roll_pps,
          .heading = out.heading_pps,
          .LL = out.LL};
}

// The gyro values, imu[3] to imu[5], are written before the accelerations. The check is the XOR of
// the characters between "$" and "*", as two hex digits.
std::string LibraryTiltPath::imu_sentence(const tilt_data_double& in) {
  char body[192];
  const int n = std::snprintf(body, sizeof body, "GTIMU,%d,%0.3lf,%.6f,%.6f,%.6f,%.6f,%.6f,%.6f,%u",
                              in.week, in.imutime, in.imu[3], in.imu[4], in.imu[5], in.imu[0],
                              in.imu[1], in.imu[2], 0u);
  unsigned char check = 0;
  for (int i = 0; i < n; ++i) check ^= static_cast<unsigned char>(body[i]);
  char tail[8];
  std::snprintf(tail, sizeof tail, "*%02X\r\n", check);
  return std::string("$") + body + tail;
}

void LibraryTiltPath::fill_input(const RTK_IMU_DATA_STRUCT& sample) {
  input_ = {};
  input_.imutime = sample.second_of_week;
  for (int k = 0; k < 3; ++k) {
    input_.imu[k] = sample.accel[k];
    input_.imu[3 + k] = sample.gyro[k];
  }
  const IMU_GNSS_DATA_STRUCT epoch = ports_.imu_gnss_data();
  // An epoch counts as new when it is more than 10 ms later than the last one seen. That time
  // moves on even if the epoch is then left out for being off the 200 ms grid.
  if (epoch.gpstime > last_epoch_s_ + kNewEpochS) {
    last_epoch_s_ = epoch.gpstime;
    // Rounding to whole milliseconds keeps floating-point residue out of the test: 12.4 s gives
    // 12400 and is handed over, 12.5 s gives 12500, leaves 100 and is not.
    if (std::llround(epoch.gpstime * 1000) % kEpochStepMs == 0) {
      // The copy below overwrites the input from gpstime up to rod, so both layouts must agree on
      // the length of that block.
      static_assert(kLibraryGnssBytes ==
                    offsetof(tilt_data_double, rod) - offsetof(tilt_data_double, gpstime));
      std::memcpy(reinterpret_cast<std::byte*>(&input_) + offsetof(tilt_data_double, gpstime),
                  &epoch, kLibraryGnssBytes);
      input_.bgnss = 1;
    }
  }
  input_.rod = kPoleM;
  const double fraction = sample.second_of_week - std::floor(sample.second_of_week);
  const int slot = static_cast<int>(fraction / kPpsStepS);
  // Each second has five slots of 0.2 s. A sample at 10.19 s is in slot 0 and one at 10.21 s in
  // slot 1, so the second gets bflag 1. The very first sample has no slot to compare with and gets
  // 0.
  if (last_slot_ >= 0 && slot != last_slot_) {
    if (!pps_seen_) QZ_LOG_INFO("iPPSstat refresh second_of_week=%lf", sample.second_of_week);
    pps_seen_ = true;
  }
  input_.bflag = pps_seen_ && slot != last_slot_ ? 1 : 0;
  last_slot_ = slot;
}

void LibraryTiltPath::run_byStruct() {
  // Calibration takes the place of the measurement: it answers for each sample and returns before
  // the enable state or the last output is touched.
  if (settings_.calibration_mode == kLevelTableMode) {
    tilt_calib_result result{};
    MSG_IMU_CALIB_STATUS status{};
    status.result = VIDO_InstallAngleErr_Cal_struct_v2(&input_, &result, kStaticLog, kImuType);
    QZ_LOG_INFO("result:%d", status.result);
    if (status.result != 1) {
      status.install_err_x = result.install_pitch;
      status.install_err_y = result.install_roll;
    }
    ports_.to_ux(NAV_UX_DATA_IMU_CALIB_STATUS, record_bytes(status));
    return;
  }
  const TILT_MEASURE_PARAM_STRUCT& param = settings_.tilt_param;
  bool enabled = param.enable == 1 && input_.state != kFixedStatus;
  // The first enabled sample sets a restart 2 s ahead, and measuring goes on meanwhile. Enabled at
  // 100 s, the first sample at or after 102 s is treated as disabled, and the next one resumes.
  // reinit_at_ stays non-zero, which keeps that resumption from setting another restart.
  if (enabled && !was_enabled_ && !waiting_ && reinit_at_ == 0) {
    reinit_at_ = input_.imutime + kReinitS;
    waiting_ = true;
  }
  if (enabled && waiting_ && input_.imutime >= reinit_at_) {
    enabled = false;  // this one sample starts the measurement again
    waiting_ = false;
  }
  if (enabled) {
    // The third argument is 2 for tilt_mode 1 and 0 for other modes; the branch below passes 1
    // once, on the first disabled sample after an enabled one.
    VIDO_PROCESS_Struct(&input_, &output_, param.tilt_mode == 1 ? 2 : 0, kImuType, param.gnsstype);
  } else if (was_enabled_) {
    VIDO_PROCESS_Struct(&input_, &output_, 1, kImuType, param.gnsstype);
    output_.tiltmeasure = std::int32_t(kDisabledStatus);
  }
  was_enabled_ = enabled;
  input_.bgnss = 0;
  input_.bflag = 0;
  // An output whose time has not changed since the last check is not considered again.
  if (output_.gpstime == last_reply_s_) return;
  last_reply_s_ = output_.gpstime;
  const long divider = param.data_divider == 0 ? kDefaultDivider : param.data_divider;
  // The divider counts hundredths of a second: with 20, an output at 12.0 s gives 1200 and is
  // sent, while 12.5 s gives 1250 and is not.
  if (static_cast<long>(output_.gpstime * 100) % divider == 0) {
    const TILT_REPLY_STRUCT reply = reply_of(output_);
    ports_.to_ux(NAV_UX_DATA_TILT_REPLY, record_bytes(reply));
  }
}

void LibraryTiltPath::collect(const std::string& sentence) {
  // A sentence that would not fit sends what is collected first.
  if (sentences_.size() + sentence.size() > kSentenceBuffer) {
    ports_.to_ux(NAV_UX_DATA_RAW_IMU, bytes_of(sentences_));
    sentences_.clear();
    sentence_count_ = 0;
  }
  sentences_ += sentence;
  // A smaller batch waits in sentences_ for further samples.
  if (++sentence_count_ >= kSentencesPerMessage) {
    ports_.to_ux(NAV_UX_DATA_RAW_IMU, bytes_of(sentences_));
    sentences_.clear();
    sentence_count_ = 0;
  }
}

int LibraryTiltPath::vido_process(const RTK_IMU_DATA_STRUCT* sample) {
  if (!sample) return -1;
  const auto [week, ms] = ports_.gnss_time();
  if (week == 0 && ms == 0) return -1;
  fill_input(*sample);
  // Copied before the run, which hands input_ to the library by address and clears bgnss and
  // bflag.
  const tilt_data_double sent = input_;
  run_byStruct();
  if (settings_.raw_imu_output) collect(imu_sentence(sent));
  return 0;
}

}  // namespace qz::nav
