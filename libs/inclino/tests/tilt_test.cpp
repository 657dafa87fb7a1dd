// The tilt process through libinclino.so, on a simulated survey pole.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <numbers>
#include <optional>
#include <vector>

#include "libs/inclino/api/inclino.h"
#include "sim/scene/gnss.h"
#include "sim/scene/pole.h"

namespace {

using Eigen::Vector3d;
using sim::kDegree;

constexpr int kModel = 16505;
constexpr int kReceiver = 1;
constexpr int kNormal = 0, kReset = 1, kByPose = 2;
constexpr int kWeek = 2371;
constexpr double kStartOfWeek = 300000;
constexpr double kPole = 2.0;
constexpr double kScale = 9.80665;  // of the accelerometer's counts
constexpr double kLatitude = 30.5, kHeight = 25;

// The tilt library's own normal gravity at the scene's origin.
double normal_gravity() {
  const double s2 = std::pow(std::sin(kLatitude * kDegree), 2);
  return 9.80665 * (1 + 0.00527094 * s2 + 2.32718e-5 * s2 * s2) - 3.086e-6 * kHeight;
}

// x³ - x⁴/2 up to 1, then straight on: a smooth start from rest.
double eased(double x) {
  if (x <= 0) return 0;
  if (x >= 1) return x - 0.5;
  return x * x * x * (1 - x / 2);
}

// Still, then a walk along `heading` from `start` to `stop` at `speed`, then still again and
// swinging about the tip from `swing_from` on.
struct Walk {
  double heading = 0;  // clockwise from north
  double start = 5, stop = 20, speed = 1.2;
  double swing_from = 22;
  sim::Swing swing{.amplitude = 30 * kDegree, .period = 4, .still_seconds = 0};

  sim::Stance operator()(double t) const {
    const double along = speed * (eased(t - start) - eased(t - stop));
    sim::Stance stance = t > swing_from ? swing(t - swing_from) : sim::Stance{};
    stance.tip = along * Vector3d(std::sin(heading), std::cos(heading), 0);
    stance.heading = heading;
    return stance;
  }
};

sim::PoleSettings settings(std::uint64_t seed) {
  sim::PoleSettings s{.seed = seed, .length = kPole, .gravity = normal_gravity()};
  s.noise.gnss = 0.01;
  s.origin = {kLatitude, 114.4, kHeight};
  return s;
}

struct Truth {
  Vector3d tip;  // east, north, up of the world
  double tilt;   // radians
};

// Feeds the library one IMU sample each 10 ms and a fix each 100 ms, handed over with the sample
// after it, and keeps the outcome of every fix.
class PoleRun {
 public:
  PoleRun(std::function<sim::Stance(double)> stance, std::uint64_t seed)
      : stance_(stance), settings_(settings(seed)), pole_(stance, settings_) {}

  using Tamper = std::function<void(int epoch, tilt_data_double&)>;

  // Epochs from `first`; stops early once `until` holds for an output. Gives the next epoch.
  int run(int first, int last, int type, const Tamper& tamper = {},
          const std::function<bool(const tilt_result&)>& until = {}) {
    for (int i = first; i < last; ++i) {
      const double t = i * 0.01;
      tilt_data_double in = input(t, i);
      if (tamper) tamper(i, in);
      if (replay_) in = through_text(in);
      tilt_result out{};
      if (extended_) {
        VIDO_PROCESS_Struct_V2(&in, &out, unsigned(type), kModel, kReceiver, nullptr);
      } else {
        VIDO_PROCESS_Struct(&in, &out, type, kModel, kReceiver);
      }
      last_ = out;
      outputs_.push_back(out);
      const bool gnss_epoch = i % 10 == 1;
      if (out.tiltmeasure == 0 && !first_usable_) first_usable_ = t;
      if (gnss_epoch && out.tiltmeasure == 0) record(out, t - 0.01);
      if (until && until(out)) return i + 1;
    }
    return last;
  }

  bool replay_ = false;
  bool extended_ = false;
  std::vector<tilt_result> outputs_;
  std::optional<double> first_usable_;
  tilt_result last_{};
  int fixes_ = 0;
  double tip_sq_ = 0;  // sum of squared horizontal and vertical errors
  double tilt_max_ = 0;

 private:
  // As a replay tool reads the recorded lines into one record.
  tilt_data_double through_text(const tilt_data_double& in) {
    char line[512];
    if (in.bgnss) {
      std::snprintf(line, sizeof line,
                    "GNSS,%.17g,%d,%.17g,%.17g,%.17g,%.17g,%.17g,%.17g,%.17g,%.17g,%.17g,%.17g,"
                    "%.17g,%.17g,%d,%d,%.17g,%.17g",
                    in.gpstime, in.week, in.lat, in.lon, in.hgt, in.vel[0], in.vel[1], in.vel[2],
                    in.pos_std[0], in.pos_std[1], in.pos_std[2], in.vel_std[0], in.vel_std[1],
                    in.vel_std[2], in.state, in.nsat, in.hdop, in.rod);
      EXPECT_EQ(decode_rawdata(line, &replayed_), 1);
    }
    std::snprintf(line, sizeof line, "IMU,%.17g,%.17g,%.17g,%.17g,%.17g,%.17g,%.17g,%d", in.imutime,
                  in.imu[3], in.imu[4], in.imu[5], in.imu[0], in.imu[1], in.imu[2], in.bflag);
    EXPECT_EQ(decode_rawdata(line, &replayed_), 2);
    tilt_data_double out = replayed_;
    replayed_.bgnss = 0;
    return out;
  }

  tilt_data_double input(double t, int i) const {
    const sim::ImuSample sample = pole_.imu(t);
    // The pole's axes are forward, left, up; the library's right, forward, up.
    const Vector3d acc(-sample.acc.y(), sample.acc.x(), sample.acc.z());
    const Vector3d gyr(-sample.gyr.y(), sample.gyr.x(), sample.gyr.z());
    tilt_data_double in{.imutime = kStartOfWeek + t};
    const Vector3d g = acc / kScale, rate = gyr / kDegree;
    const double imu[6] = {-g.y(), g.x(), g.z(), -rate.y(), rate.x(), rate.z()};
    std::copy(imu, imu + 6, in.imu);
    in.rod = kPole;
    if (i % 10 == 1) {
      const double tg = t - 0.01;
      const sim::GnssFix fix = pole_.gnss_fix(tg);
      in.gpstime = kStartOfWeek + tg;
      in.week = kWeek;
      in.lat = fix.position.latitude * kDegree;
      in.lon = fix.position.longitude * kDegree;
      in.hgt = fix.position.height;
      for (int k = 0; k < 3; ++k) {
        in.vel[k] = fix.velocity[k];
        in.pos_std[k] = 0.01;
        in.vel_std[k] = 0.05;
      }
      in.state = 11;
      in.nsat = 24;
      in.hdop = 0.7;
      in.bgnss = 1;
      in.bflag = 1;
    }
    return in;
  }

  void record(const tilt_result& out, double t) {
    const sim::Stance stance = stance_(t);
    const sim::Geodetic tip = sim::to_geodetic(settings_.origin, stance.tip);
    const double R = 6378137;
    const Vector3d error(
        (out.lon_tilt - tip.longitude) * kDegree * R * std::cos(tip.latitude * kDegree),
        (out.lat_tilt - tip.latitude) * kDegree * R, out.alt_tilt - tip.height);
    tip_sq_ += error.squaredNorm();
    tilt_max_ = std::max(tilt_max_, std::abs(out.tilt_angle - stance.lean.norm() / kDegree));
    ++fixes_;
  }

  tilt_data_double replayed_{};
  std::function<sim::Stance(double)> stance_;
  sim::PoleSettings settings_;
  sim::Pole pole_;
};

void restart_library() {
  tilt_data_double in{};
  tilt_result out{};
  VIDO_PROCESS_Struct(&in, &out, kReset, kModel, kReceiver);
  EXPECT_EQ(out.tiltmeasure, 0x4000);
}

TEST(TiltProcess, AlignsWhileWalkingAndFollowsTheTip) {
  for (const double heading : {30.0, 180.0}) {
    SCOPED_TRACE(heading);
    restart_library();
    PoleRun run(Walk{.heading = heading * kDegree}, 7);
    run.run(0, 15000, kNormal);
    ASSERT_TRUE(run.first_usable_);
    EXPECT_LT(*run.first_usable_, 120);
    ASSERT_GT(run.fixes_, 500);
    EXPECT_LT(std::sqrt(run.tip_sq_ / run.fixes_), 0.05);
    EXPECT_LT(run.tilt_max_, 0.3);
    EXPECT_EQ(run.last_.tiltmeasure, 0);
    std::printf("heading %.0f: usable at %.1f s, tip %.4f m RMS, tilt within %.3f deg\n", heading,
                *run.first_usable_, std::sqrt(run.tip_sq_ / run.fixes_), run.tilt_max_);
  }
}

TEST(TiltProcess, AlignsByTiltingThePoleAboutItsTip) {
  restart_library();
  PoleRun run(sim::Swing{.heading = 75 * kDegree, .amplitude = 30 * kDegree, .still_seconds = 6},
              11);
  run.run(0, 15000, kByPose);
  ASSERT_TRUE(run.first_usable_);
  EXPECT_LT(*run.first_usable_, 120);
  ASSERT_GT(run.fixes_, 500);
  EXPECT_LT(std::sqrt(run.tip_sq_ / run.fixes_), 0.05);
  EXPECT_LT(run.tilt_max_, 0.3);
  std::printf("by pose: usable at %.1f s, tip %.4f m RMS, tilt within %.3f deg\n",
              *run.first_usable_, std::sqrt(run.tip_sq_ / run.fixes_), run.tilt_max_);
}

// Swings about the tip, settles to rest from 47 to 50 s and swings again from 58 s.
sim::Stance swing_rest_swing(double t) {
  constexpr double kHeading = 75 * kDegree;
  const sim::Swing first{.heading = kHeading, .still_seconds = 6};
  const sim::Swing second{.heading = kHeading, .still_seconds = 58};
  const double x = std::clamp((t - 47) / 3, 0.0, 1.0);
  const double fade = 1 - x * x * (3 - 2 * x);
  return {.lean = fade * first(t).lean + second(t).lean, .heading = kHeading};
}

TEST(TiltProcess, StartsAgainAfterAFaultAndRecovers) {
  constexpr int kAt = 4000;  // 40 s, well after the first usable result
  const struct {
    const char* fault;
    PoleRun::Tamper tamper;
  } cases[] = {
      {"a gap of 0.21 s", {}},
      {"two samples beyond 6 g",
       [](int i, tilt_data_double& in) {
         if (i == kAt || i == kAt + 1) in.imu[1] = 6.2;
       }},
      {"51 refused solutions",
       [](int i, tilt_data_double& in) {
         static tilt_data_double first;
         if (i == kAt + 1) first = in;
         if (i > kAt + 1 && i <= kAt + 1 + 10 * 51 && in.bgnss) {
           in.lat = first.lat;
           in.lon = first.lon;
           in.hgt = first.hgt;
         }
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fault);
    restart_library();
    PoleRun run(swing_rest_swing, 21);
    run.run(0, kAt, kByPose);
    ASSERT_TRUE(run.first_usable_);
    ASSERT_EQ(run.last_.tiltmeasure, 0);
    // The gap: the samples in between never come.
    const int resume = c.tamper ? kAt : kAt + 21;
    bool restarted = false;
    const int next = run.run(resume, 15000, kByPose, c.tamper, [&](const tilt_result& out) {
      restarted = restarted || (out.tiltmeasure & 0x4000) != 0;
      return restarted;
    });
    EXPECT_TRUE(restarted);
    run.first_usable_.reset();
    run.run(next, 15000, kByPose, c.tamper);
    ASSERT_TRUE(run.first_usable_);
    EXPECT_GT(*run.first_usable_, next * 0.01);
    EXPECT_EQ(run.last_.tiltmeasure, 0);
    std::printf("%s: restarted at %.2f s, usable again at %.1f s\n", c.fault, next * 0.01,
                *run.first_usable_);
  }
}

TEST(TiltProcess, GivesTheSameOutputForTheRecordedTextLines) {
  std::vector<tilt_result> runs[2];
  for (const bool replay : {false, true}) {
    restart_library();
    PoleRun run(Walk{.heading = 200 * kDegree}, 5);
    run.replay_ = replay;
    run.run(0, 4000, kNormal);
    ASSERT_TRUE(run.first_usable_);
    runs[replay] = run.outputs_;
  }
  ASSERT_EQ(runs[0].size(), runs[1].size());
  // Before the first fix the antenna's position is the last one of the run before.
  for (std::size_t i = 1; i < runs[0].size(); ++i) {
    ASSERT_EQ(std::memcmp(&runs[0][i], &runs[1][i], sizeof(tilt_result)), 0) << i;
  }
}

// The extended entry has a process of its own; with option 4 it reports the install-angle search,
// which follows the user's swings once the measurement is usable.
TEST(TiltProcess, ExtendedEntryAlignsByPoseAndReportsTheSearch) {
  PoleRun run(sim::Swing{.heading = 120 * kDegree, .still_seconds = 6}, 13);
  run.extended_ = true;
  run.run(0, 500, 4);
  EXPECT_EQ(reinterpret_cast<const unsigned char*>(run.last_.search)[0], 1);  // aligning
  run.run(500, 6000, 4);
  ASSERT_TRUE(run.first_usable_);
  EXPECT_LT(std::sqrt(run.tip_sq_ / run.fixes_), 0.05);
  // The swing in one plane passes for the first of the four.
  EXPECT_EQ(reinterpret_cast<const unsigned char*>(run.last_.search)[0], 3);
}

}  // namespace
