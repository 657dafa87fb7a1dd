/*
 * Reads pose records from a pipe and decides whether they or the receiver supply positions. A full
 * record goes through take(), which ends any use of receiver positions, adds the pose to the epoch
 * ring and, at a divided rate, uploads it to the UX side. Failed or short reads are counted, and a
 * long enough run of them hands the positions back to the receiver. The ports supply the week, the
 * divider and the current position source.
 */
#include "services/qz_nav/tilt/pose_pipe.h"

#include "framework/bus/bus.h"
#include "framework/log/log.h"
#include "messages/events.h"
#include "services/qz_nav/state/pipes.h"

namespace qz::nav {
namespace {

using namespace qz::gnss;

constexpr const char* kPosePipe = "/data/app/ipc/ux_pose_out_fifo";
constexpr int kMissesToReceiver = 30;  // of 100 ms ticks
constexpr std::uint32_t kPosePosType = 50;
constexpr double kRadiansPerDegree = 0.017453292519943295;

// There is no length check here, so offset plus the size of T must lie within the bytes. parse()
// reads up to byte 60 of a 68-byte record.
template <typename T>
T at(ByteView bytes, std::size_t offset) {
  return load<T, std::endian::little>(bytes.data() + offset);
}

}  // namespace

PoseRecord PoseRecord::parse(ByteView bytes) {
  return {.time = at<float>(bytes, 8),
          .status = bytes[12],
          .quality = bytes[13],
          .satellites = bytes[14],
          .lat_e7 = at<std::int32_t>(bytes, 16),
          .lon_e7 = at<std::int32_t>(bytes, 20),
          .height_mm = at<std::int32_t>(bytes, 24),
          .vertical_speed = at<float>(bytes, 36),
          .horizontal_speed = at<float>(bytes, 40),
          .track = at<float>(bytes, 44),
          .horizontal_precision = at<float>(bytes, 48),
          .vertical_precision = at<float>(bytes, 52),
          .age = at<std::uint16_t>(bytes, 56),
          .environment = static_cast<std::int8_t>(bytes[60])};
}

Result PosePipe::nav_pose_out_fifo_init() { return open_pipe(pipe_, "nav pose out", kPosePipe); }

void PosePipe::nav_pose_fifo_data_handler() {
  std::array<std::uint8_t, PoseRecord::kBytes> buffer;
  std::size_t count = 0;
  // An empty pipe, a read error and a record of the wrong length all count as one miss.
  if (ipc_read(pipe_, buffer, count) != kOk || count != buffer.size()) {
    if (++misses_ < kMissesToReceiver) return;
    // Starting over means that, during a long gap, the source is looked at again after another 30
    // misses.
    misses_ = 0;
    if (!ports_.receiver_positions()) {
      ports_.use_receiver_positions(true);
      QZ_LOG_INFO("gnss blh data use start");
      ports_.clean_imu_samples();
    }
    return;
  }
  take(PoseRecord::parse(buffer));
}

void PosePipe::take(const PoseRecord& pose) {
  if (ports_.receiver_positions()) {
    ports_.use_receiver_positions(false);
    QZ_LOG_INFO("gnss blh data use stop");
    ports_.clean_imu_samples();
  }
  misses_ = 0;
  // Read once, so that the ring and the upload carry the same week for this pose.
  const std::uint32_t week = ports_.week();
  poses_.add(imu_gnss_data_pack_set(pose, week));
  // The ring has already taken the pose; the divider thins out what follows. With 5, every fifth
  // pose is uploaded, and a change of environment is noticed on those poses alone.
  if (!uploads_.due(ports_.position_divider())) return;
  if (pose.environment != environment_) {
    environment_ = pose.environment;
    qz_platform_sal_publish(MSG_ID_RTK_ENV_STATUS, pose.environment);
    QZ_LOG_INFO("rtk env status changed to %u", static_cast<std::uint8_t>(pose.environment));
  }
  nav_slam_blh_upload(pose, week);
}

// The order of the tests matters: quality 4 wins over any status, and status 4 wins over the other
// qualities. Quality 5 with status 4 therefore gives 20, not POS_TYPE_FLOAT.
std::uint32_t PosePipe::nav_slam_to_pos_type(const PoseRecord& pose) {
  if (pose.quality == 4) return POS_TYPE_FIX;
  if (pose.status == 4) return 20;
  switch (pose.quality) {
    case 1:
      return POS_TYPE_SINGLE;
    case 2:
      return POS_TYPE_DIF;
    case 5:
      return POS_TYPE_FLOAT;
    default:
      return POS_TYPE_UNKNOW;
  }
}

// Fills the part of the record from week onwards; the leading block for the library keeps its
// zeros. EpochRing::match() finds the epoch by week and second_of_week.
IMU_GNSS_DATA_STRUCT PosePipe::imu_gnss_data_pack_set(const PoseRecord& pose, std::uint32_t week) {
  IMU_GNSS_DATA_STRUCT epoch;
  epoch.week = week;
  epoch.second_of_week = pose.time;
  epoch.p_sol_stat = 0;
  epoch.pos_type = kPosePosType;
  // Scaled integers become degrees and metres: 312345678 gives 31.2345678 degrees, and a height of
  // 12345 mm gives 12.345 m.
  epoch.lat = pose.lat_e7 / 1e7;
  epoch.lon = pose.lon_e7 / 1e7;
  epoch.hgt = pose.height_mm / 1000.0;
  epoch.lat_dev = 0;
  epoch.lon_dev = epoch.hgt_dev = pose.vertical_precision;
  epoch.diff_age = pose.age;
  epoch.solnSVs = pose.satellites;
  epoch.hor_spd = pose.horizontal_speed;
  epoch.trk_gnd = pose.track;
  epoch.vert_spd = pose.vertical_speed;
  return epoch;
}

void PosePipe::nav_slam_blh_upload(const PoseRecord& pose, std::uint32_t week) const {
  DAT_STRUCT_BLH blh{};
  blh.lat = pose.lat_e7 / 1e7;
  blh.lon = pose.lon_e7 / 1e7;
  blh.hgt = pose.height_mm / 1000.0;
  // The same position is sent in both units, with b and l in radians beside lat and lon in
  // degrees.
  blh.b = blh.lat * kRadiansPerDegree;
  blh.l = blh.lon * kRadiansPerDegree;
  blh.h = blh.hgt;
  blh.st = static_cast<POS_TYPE>(nav_slam_to_pos_type(pose));
  blh.week = week;
  blh.second_of_week = pose.time;
  blh.pos_type = kPosePosType;
  ports_.to_ux(NAV_UX_DATA_BLH, record_bytes(blh));

  DAT_STRUCT_POSINFO info{};
  info.blh = blh;
  // Seconds become whole milliseconds with the fraction cut off: 2.5 s gives 2500.
  info.time = {week, static_cast<std::uint32_t>(pose.time * 1000)};
  info.pre.vpre = pose.vertical_precision;
  info.pre.hpre = pose.horizontal_precision;
  ports_.to_ux(NAV_UX_DATA_POSINFO, record_bytes(info));
}

}  // namespace qz::nav
