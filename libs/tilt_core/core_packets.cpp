// From the caller's input to the sensor record, and from the filters to the packets.

#include <cstring>

#include "libs/tilt_core/core.h"
#include "libs/tilt_core/math/crc.h"

namespace qz::tilt {
namespace {

constexpr std::uint16_t kOutputId = 0x0166;
constexpr std::uint16_t kInputLogId = 0x0092;
constexpr std::uint16_t kEstimatorLogId = 0x0096;
constexpr float kNoProgress = -99;

// Maps the receiver's position type to the coarse fix grade that the filters test. A lone 50
// yields kRtkFixed; the L1 integer type 48 is graded with the floats, so it doesn't count as
// fixed. A type that isn't listed becomes kNoFix, and estimators then skip the position
// correction.
FixType fix_type_of(std::uint32_t pos_type) {
  switch (pos_type) {
    case 16:  // single point
    case 17:  // pseudorange differential
    case 18:  // SBAS
    case 20:
    case 68:  // PPP, converging
    case 69:  // PPP
      return kSingle;
    case 32:  // L1 float
    case 33:  // ionosphere-free float
    case 34:  // narrow-lane float
    case 48:  // L1 integer
      return kRtkFloat;
    case 50:  // narrow-lane integer
      return kRtkFixed;
    default:
      return kNoFix;
  }
}

// A packet is six bytes of header, the payload, and a four-byte check of both.
template <typename Packet>
void write_header(Packet& packet, std::uint16_t id) {
  packet.header1 = 0xAA;
  packet.header2 = 0x55;
  packet.id = id;
  // Counts the payload alone: six bytes of header and four of check come off, so a packet of 110
  // bytes announces 100.
  packet.length = sizeof packet - 10;
}

// Leaves out the last four bytes, so the check must be the final field of the packet type. The
// header has to be written before these bytes are summed, because they include it.
template <typename Packet>
std::span<const std::byte> checked_bytes(const Packet& packet) {
  return std::as_bytes(std::span(&packet, 1)).first(sizeof packet - 4);
}

// Takes the packet by value, so header and check are filled in on a copy and callers can pass a
// temporary. `log_lens` is both the write position and the total length, hence it has to be zeroed
// before the first packet of a log.
template <typename Packet>
void append(Packet packet, std::uint16_t id, SURVEY_TILT_LOG& log) {
  write_header(packet, id);
  packet.check_crc = crc_crc32(1, checked_bytes(packet));
  std::memcpy(log.log_buff + log.log_lens, &packet, sizeof packet);
  log.log_lens += sizeof packet;
}

}  // namespace

void Core::take_input(const ZARPO_STRUCT& input) {
  // Metres become whole millimetres: 1.8 gives 1800. Later users multiply by 0.001 to get back to
  // metres.
  sensor._survey.len = truncated<std::uint16_t>(input._survey.stick_len * 1000);

  IMU_STRUCT& imu = sensor._imu;
  // `time_utc_ms` carries the IMU's model number, not a time. The log copies the whole IMU record,
  // so this is how the model gets into it.
  sensor.IMU_TYPE = imu.time_utc_ms = input._imu.imu_type;
  // Milliseconds of the week stay below 604,800,000 and so fit in 32 bits.
  imu.time_gps_ms = truncated<std::uint32_t>(input._imu.second_of_week * 1000);
  imu.temperature = input._imu.temperature;
  for (int i = 0; i < 3; ++i) {
    imu.gyro[i] = input._imu.gyro[i];
    imu.accel[i] = input._imu.accel[i];
  }

  const GPS_STRUCT_ZARPO& solution = input._gps;
  const float track = solution.trk_gnd * kRadPerDeg;
  const float speed = solution.hor_spd;
  // The whole record is replaced, so nothing of the previous epoch survives. Both `pps_time_ms`
  // and `revc_time_ms` get the IMU's time, which makes their difference zero in the alignment
  // check. Speed and track are split into north and east: a track of 90 degrees puts it all into
  // `ve`. The upward speed changes sign because the filters count down as positive. Degrees times
  // 1e7 reach at most 1.8e9, within a signed 32-bit integer.
  sensor._gps = {
      .pps_time_ms = imu.time_gps_ms,
      .revc_time_ms = imu.time_gps_ms,
      .itow = truncated<std::uint32_t>(solution.second_of_week * 1000),
      .fixtype = fix_type_of(solution.pos_type),
      .numSV = solution.solnSVs,
      .lat = truncated<std::int32_t>(solution.lat * 1e7),
      .lon = truncated<std::int32_t>(solution.lon * 1e7),
      .alt = truncated<std::int32_t>(solution.hgt * 1000),
      .vn = std::cos(track) * speed,
      .ve = std::sin(track) * speed,
      .vd = static_cast<float>(-solution.vert_spd),
      .gspeed = speed,
      .headMot = static_cast<float>(solution.trk_gnd),
      .hacc = root_sum_sq2(solution.lat_dev, solution.lon_dev),
      .sacc = solution.hgt_dev,
      .diff_age = truncated<std::uint16_t>(solution.diff_age),
  };
}

// The order of the tests sets which reason is reported: a missing RTK fix hides all others, and
// over-range shows up only when everything else is in order.
Quality Core::quality() const {
  if (!sensor.rtk_fixed()) return kNotReady;
  if (!run_flag) return kWaitingForCalm;
  // Without a finished calibration, the caller must have given both the lever arm and the
  // installation (1 | 2 = 3). One alone isn't enough.
  const bool calibrated =
      parameters.calibrated() || param_get == (kLeverArmGiven | kInstallationGiven);
  if (!calibrated || get_kf().init_done < KF15_ESTIMATOR::kProvisional) return kNotReady;
  return get_kf().overrange_flag ? kOverRange : kUsable;
}

void Core::fill_output(const GPS_STRUCT_ZARPO& solution, SURVEY_TILT& output) const {
  const KF15_ESTIMATOR& selected = get_kf();
  write_header(output, kOutputId);
  output.gps_week_num = solution.week;
  output.ms_of_week = sensor._gps.itow;
  output.lat_rtk = solution.lat;
  output.lon_rtk = solution.lon;
  output.alt_rtk = solution.hgt;
  output.fixType = sensor._gps.fixtype;
  output.svnum = sensor._gps.numSV;
  output.diff_age = sensor._gps.diff_age;
  output.status = sensor._survey.st;
  output.len = sensor._survey.len;

  output.accuracy = quality();
  output.accuracy_t = selected.P_diag[KF15_ESTIMATOR::kHeading];
  output.titlt = selected.titlt;
  // An integer division: 399 standstill samples give 1, not 1.995.
  output.px_cor = selected.zupt_count / 200;
  output.py_cor = output.pz_cor = 0;
  output.inst_att = selected.maneuver_count;
  // A calibration percentage is never negative, so -99 can't be mistaken for progress.
  output.resdl =
      parameters.calibrated() || sensor.calibrating() ? selected.calib_percent : kNoProgress;

  // Uses the attitude of the GNSS epoch, not the newest one, so that it belongs to the same moment
  // as the RTK position in this packet.
  const vec3 attitude = sensor.pole_attitude(selected.attitude_at(selected.epoch_lag()));
  for (int i = 0; i < 3; ++i) {
    output.imu[i] = sensor._imu.gyro[i] - selected.imu_bias[i];
    // The accelerometer biases are kept in milli-g, while the readings are in g.
    output.imu[3 + i] = sensor._imu.accel[i] - 0.001f * selected.imu_bias[3 + i];
    output.att[i] = degrees(i == 2 ? -attitude[i] : attitude[i]);
  }

  // This packet ends in a plain sum of its bytes, unlike the log packets with their CRC. It must
  // come last, since it covers every field set above.
  std::uint32_t sum = 0;
  for (const std::byte byte : checked_bytes(output)) sum += std::to_integer<std::uint32_t>(byte);
  output.check_sum = sum;
}

KF_STRUCT Core::estimator_record(std::int32_t accuracy) const {
  const KF15_ESTIMATOR& selected = get_kf();
  // Some fields carry something other than their names say: `time_consume` the spread of the
  // ground speed, `task_period` the calibration parameter and `cpu_usage` the core's version.
  KF_STRUCT record{
      .itow = sensor._imu.time_gps_ms,
      .time_consume = selected.speed_std,
      .task_period = truncated<std::uint32_t>(parameters.p[CALIB_FLAG]),
      .cpu_usage = kVersion,
  };
  const std::int32_t status[] = {accuracy, param_get, selected.maneuver_count, selected.init_done};
  for (int i = 0; i < 4; ++i) record.rev[i] = status[i];
  for (int i = 0; i < 3; ++i) {
    // The two attitudes differ in unit: `qekf_att` is in degrees, `att_l` in radians.
    record.att_ahrs[i] = sensor.qekf_att[i];
    record.att[i] = selected.att_l[i];
    record.vel[i] = selected.vel[i];
    // Latitude and longitude go out in units of 1e-7 degree, the height in millimetres.
    record.pos[i] = truncated<std::int32_t>(selected.pos_corr[i] * (i == 2 ? 1e3 : 1e7));
  }
  for (int i = 0; i < 6; ++i) {
    record.imu_bias[i] = selected.imu_bias[i];
    record.innov[i] = selected.innov[i];
  }
  for (int i = 0; i < KF15_ESTIMATOR::kStates; ++i) record.pk[i] = selected.P_diag[i];
  return record;
}

void Core::fill_log(std::int32_t accuracy, SURVEY_TILT_LOG& log) const {
  // Starts the log afresh; both appends below build on this zero.
  log.log_lens = 0;
  append(VINTROPE_IMURTK{._imu = sensor._imu, ._gps = sensor._gps, ._survey = sensor._survey},
         kInputLogId, log);
  append(VINTROPE_KF{._kf = estimator_record(accuracy)}, kEstimatorLogId, log);
}

}  // namespace qz::tilt
