/*
 * Feeds receiver bytes to the GNSS library and spreads the records it decodes. The library calls
 * the static device_pub_dat, which finds the object through g_instance and passes the record to
 * handle. From there records go to qz_ux or the bus, and their fields are gathered in record_,
 * which complete adds to epochs_ once position, velocity and time have been seen. Two results can
 * also be read at any moment: the time, held in one atomic, and the latest epoch, held under
 * epoch_mutex_.
 */
#include "services/qz_nav/gnss/rtk_gnss.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

#include "framework/bus/bus.h"
#include "framework/log/log.h"
#include "libs/gnss/common/basics.h"
#include "messages/events.h"

namespace qz::nav {
namespace {

using namespace qz::gnss;

constexpr std::int32_t kMaxRecord = 6144;
// Ids of the library's velocity and sigma records.
constexpr auto kVelocityInfo = static_cast<DAT_ID>(67);
constexpr auto kSigmaInfo = static_cast<DAT_ID>(68);
// The parts of an epoch; when all are seen it goes to the tilt process.
constexpr std::uint8_t kBlhSeen = 0x1, kVelSeen = 0x2, kTimeSeen = 0x4;
// The library's callback has no argument for an object, so this pointer supplies it. It holds one
// instance at a time: constructing a second one takes over the records.
std::atomic<RtkGnss*> g_instance{nullptr};

template <typename T>
T record_as(ByteView record) {
  // A record shorter than T leaves the remaining fields zero, and a longer one is cut. Copying
  // also avoids any demand on the alignment of the library's buffer. T must be trivially copyable.
  T value{};
  std::memcpy(&value, record.data(), std::min(sizeof value, record.size()));
  return value;
}

}  // namespace

RtkGnss::RtkGnss(DataLink& ux, EpochRing& epochs,
                 const std::atomic<std::uint32_t>& position_divider)
    : ux_(ux), epochs_(epochs), position_divider_(position_divider) {
  g_instance = this;
}

RtkGnss::~RtkGnss() { g_instance = nullptr; }

Result RtkGnss::rtk_gnss_init() {
  qz_gnss_set_debug_enable(0);
  GNSS_BASIC_INIT_INFO info{};
  info.oemtype = OEM_TYPE_UNICORE;
  info.boardtype = GNSS_BOARD_TYPE__UM980;
  info.device_pub_dat = device_pub_dat;
  if (qz_gnss_init(&info) != 0) {
    QZ_LOG_ERROR("gnss init err");
    return kErrFailed;
  }
  QZ_LOG_INFO("gnss init ok");
  return kOk;
}

void RtkGnss::rtk_gnss_data_write_to_buf(ByteView bytes) {
  if (bytes.empty()) return;
  const std::int32_t result =
      qz_save_gnss_data_to_buf(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
  if (result < 0) QZ_LOG_ERROR("write gnss err iReturn=%d", result);
  // Runs even after a failed write, so that what is already buffered still gets processed.
  qz_gnss_process_data();
}

DAT_STRUCT_TIME RtkGnss::get_gnss_time() const {
  // The week is in the upper 32 bits and sec in the lower. One load gets both, so a reader can't
  // pair an old week with a new time.
  const std::uint64_t packed = gnss_time_.load();
  return {static_cast<std::uint32_t>(packed >> 32), static_cast<std::uint32_t>(packed)};
}

RtkGnss::Epoch RtkGnss::latest_epoch() const {
  std::lock_guard lock(epoch_mutex_);
  return epoch_;
}

std::int32_t RtkGnss::device_pub_dat(DAT_ID id, const void* data, std::int32_t length) {
  RtkGnss* self = g_instance.load();
  // Checked before the cast to an unsigned size, which would make a negative length huge.
  if (self == nullptr || data == nullptr || length <= 0 || length > kMaxRecord) {
    QZ_LOG_ERROR("device_pub_dat id err");
    return -1;
  }
  self->handle(id,
               ByteView(static_cast<const std::uint8_t*>(data), static_cast<std::size_t>(length)));
  return 0;
}

void RtkGnss::handle(DAT_ID id, ByteView record) {
  switch (id) {
    case DAT_ID_BLH:
      qz_platform_sal_publish(MSG_ID_BLH, record);
      // The bus gets the position either way. While the flag is off kBlhSeen isn't set, so no
      // further epoch can be completed beyond one that already has its position.
      if (blh_data_used_) {
        on_blh(record_as<DAT_STRUCT_BLH>(record));
        ux_.module_communication_data_to_ux(NAV_UX_DATA_BLH, record);
      }
      break;
    case DAT_ID_TIME: {
      const auto time = record_as<DAT_STRUCT_TIME>(record);
      gnss_time_ = (static_cast<std::uint64_t>(time.week) << 32) | time.sec;
      record_.gpsweek = time.week;
      // sec is in milliseconds here: 345600500 becomes 345600.5.
      record_.gpstime = time.sec / 1000.0;
      // Comes after the fields are set, because it may hand record_ on at once. The same order
      // holds in on_blh and on_vel.
      complete(kTimeSeen);
      ux_.module_communication_data_to_ux(NAV_UX_DATA_TIME, record);
      break;
    }
    case DAT_ID_DOP:
      record_.hdop = record_as<DAT_STRUCT_DOP>(record).hdop;
      ux_.module_communication_data_to_ux(NAV_UX_DATA_DOP, record);
      break;
    case DAT_ID_SV_TRACK: {
      const auto track = record_as<DAT_STRUCT_SV_TRACK>(record);
      // Satellites missing from a short record are zero after record_as, so they don't count as
      // used.
      record_.satellites_used = static_cast<std::uint32_t>(
          std::ranges::count_if(track.sv_info, [](const SV_INFO& sv) { return sv.use != 0; }));
      ux_.module_communication_data_to_ux(NAV_UX_DATA_SV_TRACK, record);
      break;
    }
    case DAT_ID_BASE_POSITION:
      ux_.module_communication_data_to_ux(NAV_UX_DATA_BASE_POSITION, record);
      break;
    case DAT_ID_POSINFO:
      if (blh_data_used_ && positions_.due(position_divider_)) {
        ux_.module_communication_data_to_ux(NAV_UX_DATA_POSINFO, record);
      }
      break;
    case DAT_ID_XYZ:
      on_xyz(record_as<DAT_STRUCT_XYZ_INFO>(record));
      break;
    case DAT_ID_VEL:
      on_vel(record_as<DAT_STRUCT_VEL>(record));
      break;
    case kVelocityInfo: {
      const auto velocity = record_as<DAT_STRUCT_VELOCITY_INFO>(record);
      record_.vel_enu[0] = velocity.velocitye;
      record_.vel_enu[1] = velocity.velocityn;
      record_.vel_enu[2] = velocity.velocityu;
      break;
    }
    // The order is north, east, up, unlike the velocity's east, north, up. on_xyz writes the same
    // fields, so the record that came last before the epoch is completed decides them.
    case kSigmaInfo: {
      const auto sigma = record_as<DAT_STRUCT_SIGMA_INFO>(record);
      record_.pos_sigma[0] = sigma.sigman;
      record_.pos_sigma[1] = sigma.sigmae;
      record_.pos_sigma[2] = sigma.sigmau;
      std::ranges::fill(record_.vel_sigma, 0.0);
      record_.spare = 0;
      break;
    }
    default:
      break;
  }
}

// Converts an earth-centred position and velocity to geodetic position and local east, north, up.
// The deviations are squared into a diagonal covariance, as no correlations are given, then
// rotated by covenu, and the roots of the new diagonal are the local sigmas. With 0.02 on all
// three axes the rotation changes nothing, and each sigma is 0.02 again.
void RtkGnss::on_xyz(const DAT_STRUCT_XYZ_INFO& xyz) {
  Epoch epoch{};
  const double r[3] = {xyz.P_X, xyz.P_Y, xyz.P_Z};
  const double v[3] = {xyz.V_X, xyz.V_Y, xyz.V_Z};
  ecef2pos(r, epoch.pos);
  ecef2enu(epoch.pos, v, epoch.vel_enu);
  const auto diagonal = [](float x, float y, float z, double* P) {
    std::fill_n(P, 9, 0.0);
    P[0] = double(x) * x;
    P[4] = double(y) * y;
    P[8] = double(z) * z;
  };
  double P[9], Q[9];
  diagonal(xyz.P_X_dev, xyz.P_Y_dev, xyz.P_Z_dev, P);
  covenu(epoch.pos, P, Q);
  epoch.pos_sigma[0] = std::sqrt(Q[4]);  // north
  epoch.pos_sigma[1] = std::sqrt(Q[0]);  // east
  epoch.pos_sigma[2] = std::sqrt(Q[8]);
  diagonal(xyz.V_X_dev, xyz.V_Y_dev, xyz.V_Z_dev, P);
  covenu(epoch.pos, P, Q);
  epoch.vel_sigma[0] = std::sqrt(Q[4]);
  epoch.vel_sigma[1] = std::sqrt(Q[0]);
  epoch.vel_sigma[2] = std::sqrt(Q[8]);
  std::ranges::copy(epoch.vel_enu, record_.vel_enu);
  std::ranges::copy(epoch.pos_sigma, record_.pos_sigma);
  std::ranges::copy(epoch.vel_sigma, record_.vel_sigma);
  // The epoch is built in a local first, so the lock is held only for the copy and latest_epoch
  // can't see a half-filled one.
  std::lock_guard lock(epoch_mutex_);
  epoch_ = epoch;
}

void RtkGnss::on_blh(const DAT_STRUCT_BLH& blh) {
  record_.blh[0] = blh.b;
  record_.blh[1] = blh.l;
  record_.blh[2] = blh.h;
  record_.st = blh.st;
  record_.week = blh.week;
  record_.second_of_week = blh.second_of_week;
  record_.p_sol_stat = blh.p_sol_stat;
  record_.pos_type = blh.pos_type;
  record_.lat = blh.lat;
  record_.lon = blh.lon;
  record_.hgt = blh.hgt;
  record_.undulation = blh.undulation;
  record_.datum_id = blh.datum_id;
  record_.lat_dev = blh.lat_dev;
  record_.lon_dev = blh.lon_dev;
  record_.hgt_dev = blh.hgt_dev;
  record_.diff_age = blh.diff_age;
  record_.sol_age = blh.sol_age;
  record_.SVs = blh.SVs;
  record_.solnSVs = blh.solnSVs;
  complete(kBlhSeen);
}

void RtkGnss::on_vel(const DAT_STRUCT_VEL& vel) {
  record_.v_sol_stat = vel.v_sol_stat;
  record_.vel_type = vel.vel_type;
  record_.latency = vel.latency;
  record_.age = vel.age;
  record_.hor_spd = vel.hor_spd;
  record_.trk_gnd = vel.trk_gnd;
  record_.vert_spd = vel.vert_spd;
  complete(kVelSeen);
}

void RtkGnss::complete(std::uint8_t part) {
  // The parts may come in any order, and a repeated one just overwrites its fields: after time,
  // position, time and velocity, the epoch carries the second time.
  parts_seen_ |= part;
  if (parts_seen_ != (kBlhSeen | kVelSeen | kTimeSeen)) return;
  // Only the marks are reset. Values without a mark, such as hdop and the satellite count, stay in
  // record_ and go into later epochs until they are replaced.
  parts_seen_ = 0;
  epochs_.add(record_);
}

}  // namespace qz::nav
