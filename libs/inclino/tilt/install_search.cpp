/*
 * Finds the two mounting angles by a search over recorded swings of the pole. Results pass through
 * a sliding window whose statistics decide whether the current swing is wide, steady and in the
 * right heading sector; an accepted window is stored and the state moves on. After the fourth
 * swing a grid search looks for the angles that bring the computed tips closest together. They are
 * saved only when the remaining scatter is small enough, and the state then tells success from
 * failure.
 */
#include "libs/inclino/tilt/install_search.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "libs/gnss/common/basics.h"
#include "libs/inclino/config/config.h"
#include "libs/inclino/nav/attitude.h"
#include "libs/inclino/nav/strapdown.h"

namespace qz::inclino {
namespace {

constexpr std::size_t kReservedAccepted = 200;
constexpr double kMinRange = 20;       // degrees of swing
constexpr double kMinSwingStd = 5;     // degrees
constexpr double kMaxHeadingStd = 20;  // degrees
constexpr double kMaxScatter = 0.06;   // m
constexpr int kPasses = 7;

struct Sector {
  double low, high;  // of the heading from the first swing, degrees, bounds excluded
  bool roll;         // the swing's angle
};

// By state 2 to 5.
constexpr Sector kSectors[] = {
    {-1, -1, false}, {45, 135, true}, {135, 225, false}, {225, 315, true}};

// Takes the tip as the point LL below the antenna along the pole, turned by the mounting and the
// measured attitude into east, north, up. Working in ECEF gives metres on common axes, so tips
// from different antenna positions can be averaged and subtracted.
Vector3d tip_of(const tilt_result& r, const Matrix3d& mounting_t) {
  const double d = nav_consts.deg;
  const Matrix3d C_att = a2mat(Vector3d(r.pitch * d, r.roll * d, r.heading * d));
  const Vector3d enu = C_att * mounting_t * Vector3d(0, 0, -r.LL);
  const Vector3d pos(r.lat_ant * d, r.lon_ant * d, r.alt_ant);
  Vector3d xyz, shift;
  gnss::pos2ecef(pos.data(), xyz.data());
  gnss::enu2ecef(pos.data(), enu.data(), shift.data());
  return xyz + shift;
}

// The root mean square distance of the tips from their centroid. Two tips 0.1 m apart lie 0.05 m
// from it each and give 0.05. The list must not be empty, as its size is a divisor.
double scatter_of(const std::vector<tilt_result>& results, double pitch, double roll) {
  const Matrix3d mounting_t = a2mat(Vector3d(pitch, roll, 0)).transpose();
  std::vector<Vector3d> tips;
  tips.reserve(results.size());
  Vector3d centroid = Vector3d::Zero();
  for (const tilt_result& r : results) {
    tips.push_back(tip_of(r, mounting_t));
    centroid += tips.back();
  }
  centroid /= double(tips.size());
  double sum = 0;
  for (const Vector3d& t : tips) sum += (t - centroid).squaredNorm();
  return std::sqrt(sum / tips.size());
}

}  // namespace

CalcInstallAngle::CalcInstallAngle() {
  accepted.reserve(kReservedAccepted);
  window.reserve(kWindow + 1);
}

void CalcInstallAngle::free() { *this = CalcInstallAngle(); }

void CalcInstallAngle::GetMaxDiffPitchRoll() {
  const std::size_t n = window.size();
  if (n < kWindow) {
    mean_pitch = mean_roll = mean_heading = std_pitch = std_roll = std_heading = 0;
    range_pitch = range_roll = 0;
    return;
  }
  // Unwraps the headings in place, each against its already corrected predecessor: 359, 1, 2
  // becomes 359, 361, 362. Without this a swing across north would have a meaningless mean and a
  // huge deviation.
  for (std::size_t i = 1; i < n; ++i) {
    const double step = window[i].heading - window[i - 1].heading;
    if (step > 180) window[i].heading -= 360;
    if (step < -180) window[i].heading += 360;
  }
  double sp = 0, sr = 0, sh = 0, max_p = -180, min_p = 180, max_r = -180, min_r = 180;
  for (const tilt_result& r : window) {
    sp += r.pitch;
    sr += r.roll;
    sh += r.heading;
    max_p = std::max(max_p, r.pitch);
    min_p = std::min(min_p, r.pitch);
    max_r = std::max(max_r, r.roll);
    min_r = std::min(min_r, r.roll);
  }
  mean_pitch = sp / n;
  mean_roll = sr / n;
  mean_heading = sh / n;
  range_pitch = max_p - min_p;
  range_roll = max_r - min_r;
  double vp = 0, vr = 0, vh = 0;
  for (const tilt_result& r : window) {
    vp += std::pow(r.pitch - mean_pitch, 2);
    vr += std::pow(r.roll - mean_roll, 2);
    vh += std::pow(r.heading - mean_heading, 2);
  }
  std_pitch = std::sqrt(vp / (n - 1));
  std_roll = std::sqrt(vr / (n - 1));
  std_heading = std::sqrt(vh / (n - 1));
}

void CalcInstallAngle::VIDO_InstallAngleErr_bySearchAngle(const tilt_result& r) {
  window.push_back(r);
  if (window.size() > kWindow) window.erase(window.begin());
  if (window.size() < kWindow) {
    collecting = 1;
    return;
  }
  collecting = 0;
  GetMaxDiffPitchRoll();
  if (state < kFirstSwing || state > kLastSwing) return;
  const Sector& sector = kSectors[state - kFirstSwing];
  if (state > kFirstSwing) {
    // Unwrapped means can pass 360, so the difference is brought back to one turn. With a
    // reference of 300 and a mean of 30, -270 becomes 90, which lies inside the sector 45 to 135
    // of the second swing.
    double delta = mean_heading - heading_ref;
    if (delta > 360) delta -= 360;
    if (delta < 0) delta += 360;
    heading_wrong = !(delta > sector.low && delta < sector.high);
    if (heading_wrong) return;
  }
  const double range = sector.roll ? range_roll : range_pitch;
  const double swing = sector.roll ? std_roll : std_pitch;
  range_small = range < kMinRange;
  swing_small = swing < kMinSwingStd;
  heading_unsteady = std_heading > kMaxHeadingStd;
  // The limits are strict: a range of exactly 20 raises no flag and is not accepted either. The
  // window then simply slides on with the next result.
  if (!(range > kMinRange && std_heading < kMaxHeadingStd && swing > kMinSwingStd)) return;
  // The later sectors are all measured from this heading, so it is set by the first swing alone.
  if (state == kFirstSwing) heading_ref = mean_heading;
  accepted.insert(accepted.end(), window.begin(), window.end());
  // The next swing has to fill a window of its own; samples of this one would otherwise be judged
  // and stored twice.
  window.clear();
  if (state == kLastSwing) {
    // Sets the final state itself, so the state is not advanced here.
    finish();
  } else {
    ++state;
  }
}

void CalcInstallAngle::finish() {
  double angles[2] = {0, 0};
  scatter = SearchInstallAngle(angles);
  install_pitch = angles[0];
  install_roll = angles[1];
  std::printf("标定后测量标准差： %f cm\n", scatter * 100);
  if (scatter >= kMaxScatter) {
    std::puts("标定后测量方差过大，请重新标定！");
    state = kFailed;
    return;
  }
  load_or_generate_config();
  const double d = nav_consts.deg;
  std::printf("标定安装误差角：俯仰 %f° 滚转 %f°\n", install_pitch / d, install_roll / d);
  // The roll is written only when the pitch was stored; if either fails, the search ends as
  // failed.
  const bool stored =
      config_set_installangle_pitch(install_pitch) && config_set_installangle_roll(install_roll);
  state = stored ? kCalibrated : kFailed;
}

double CalcInstallAngle::SearchInstallAngle(double* out) const {
  // Returns before out is touched. finish() runs only after a window has been accepted, so it does
  // not meet this value.
  if (accepted.empty()) return -999;
  const double d = nav_consts.deg;
  std::array<double, 5> p{-4, -2, 0, 2, 4}, q = p;
  double half = 2;
  double best = 0, best_p = 0, best_q = 0;
  for (int pass = 0; pass < kPasses; ++pass) {
    bool first = true;
    for (double pi : p) {
      for (double qi : q) {
        const double s = scatter_of(accepted, pi * d, qi * d);
        if (first || s < best) {
          best = s;
          best_p = pi;
          best_q = qi;
          first = false;
        }
      }
    }
    // Centres the next grid on the best point and halves the step: 2 degrees in the first pass,
    // then 1, 0.5 and so on to 0.03125 in the seventh. The centre can move beyond the first grid's
    // ±4 degrees when the best point lies on its edge.
    p = {best_p - half, best_p - half / 2, best_p, best_p + half / 2, best_p + half};
    q = {best_q - half, best_q - half / 2, best_q, best_q + half / 2, best_q + half};
    half /= 2;
  }
  out[0] = best_p * d;
  out[1] = best_q * d;
  return best;
}

void CalcInstallAngle::report(double search[4]) const {
  // The eight bytes fill the storage of one double exactly. search[0] is therefore no number and
  // has to be copied back into bytes to be read.
  const std::uint8_t flags[8] = {
      state, collecting, range_small, swing_small, heading_unsteady, heading_wrong, 0, 0};
  std::memcpy(&search[0], flags, sizeof flags);
  search[1] = install_pitch;
  search[2] = install_roll;
  search[3] = scatter;
}

}  // namespace qz::inclino
