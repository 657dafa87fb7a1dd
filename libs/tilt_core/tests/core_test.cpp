/*
 * Runs the core against a simulated swinging pole and compares attitude, tip position, calibration
 * and stored parameters with what the simulation put in. Bench owns the pole, the core and its
 * output records; its step makes the next sample, lets a test spoil it and runs the core once. A
 * second Core or ParameterSet reads the parameter file afresh, as a new process would. The last
 * three tests need no pole.
 */
#include "libs/tilt_core/core.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <numeric>

#include "libs/tilt_core/tests/swung_pole.h"
#include "libs/tilt_core/vintrope.h"
#include "tests/support/files.h"

namespace qz::tilt {
namespace {

using sim::kDegree;

constexpr double kMetresPerDegree = 111'000;

// A core on a simulated pole.
class Bench {
 public:
  // The pole uses the estimator's own gravity, so that no error comes from a difference between
  // two constants.
  explicit Bench(const sim::Swing& swing, long period_ms = 5,
                 const Eigen::Matrix3d& mounting = Eigen::Matrix3d::Identity())
      : pole(swing, {.mounting = mounting, .gravity = KF15_ESTIMATOR::kGravity}),
        period_ms_(period_ms) {
    core.init();
    core.set_lever_arm({});
  }

  void start() {
    core.set_installation({});
    // A command is stamped with the IMU's time, so one sample goes in before the first command.
    step();
    core.post(kRestart);
  }

  void step(const std::function<void(ZARPO_STRUCT&)>& change = nullptr) {
    ZARPO_STRUCT input = input_at(pole, ms += period_ms_, first_ms_of_week);
    if (change) change(input);
    core.run(input, output, log);
  }

  // Whether the condition came to hold within that many seconds.
  bool run_until(double seconds, const std::function<bool()>& condition) {
    for (const long end = ms + seconds * 1000; ms < end && !condition();) step();
    return condition();
  }
  void run(double seconds) {
    run_until(seconds, [] { return false; });
  }
  bool becomes_usable(double seconds) {
    return run_until(seconds, [&] { return output.accuracy == kUsable; });
  }

  KF_STRUCT estimator() const {
    VINTROPE_KF packet;
    std::memcpy(&packet, log.log_buff + sizeof(VINTROPE_IMURTK), sizeof packet);
    return packet._kf;
  }

  // Over that many seconds: the worst error of roll and pitch, and the RMS error of the tip.
  std::pair<double, double> errors(double seconds) {
    double angle = 0, tip = 0;
    const sim::Geodetic origin = sim::PoleSettings().origin;
    for (const long end = ms + seconds * 1000; ms < end;) {
      const std::uint32_t last_epoch = output.ms_of_week;
      step();
      // The output changes with a GNSS epoch, not with each sample, so a result is counted once.
      if (output.ms_of_week == last_epoch) continue;
      // An epoch arrives 40 ms after its time, so the truth is taken from that moment. Row 2 is
      // the vertical in body axes, which gives roll and pitch whatever the heading.
      const Eigen::Vector3d up = pole.pose((ms - 40) / 1000.0).linear().row(2);
      const KF_STRUCT kf = estimator();
      const Eigen::Vector3d miss(
          (kf.pos[0] * 1e-7 - origin.latitude) * kMetresPerDegree,
          (kf.pos[1] * 1e-7 - origin.longitude) * kMetresPerDegree * std::cos(30.5 * kDegree),
          kf.pos[2] * 1e-3 - origin.height);
      const Eigen::Vector2d off(output.att[0] - std::atan2(up.y(), up.z()) / kDegree,
                                output.att[1] - std::asin(up.x()) / kDegree);
      // std::max below could drop a NaN and hide it.
      EXPECT_TRUE(off.allFinite());
      angle = std::max(angle, off.cwiseAbs().maxCoeff());
      // With ten epochs a second, dividing by their number makes the sum a mean.
      tip += miss.squaredNorm() / (seconds * 10);
    }
    return {angle, std::sqrt(tip)};
  }

  sim::Pole pole;
  Core core;
  SURVEY_TILT output{};
  SURVEY_TILT_LOG log{};
  long ms = 0;
  long first_ms_of_week = 300'000'000;

 private:
  long period_ms_;
};

// Both sample periods are tried with two opposite headings. After alignment the filter gets 20
// seconds to settle before its errors are measured.
TEST(TiltCore, FindsItsHeadingAndTheTipOfASwingingPole) {
  for (const long period_ms : {5, 2}) {
    for (const double heading : {20, 200}) {
      SCOPED_TRACE(testing::Message() << period_ms << " ms, " << heading << " degrees");
      Bench bench({.heading = heading * kDegree}, period_ms);
      bench.start();
      EXPECT_EQ(bench.output.accuracy, kWaitingForCalm);
      ASSERT_TRUE(bench.becomes_usable(30));
      const long aligned_ms = bench.ms;
      bench.run(20);
      const auto [angle, tip] = bench.errors(20);
      std::cout << "aligned at " << aligned_ms << " ms; " << angle << " degrees, " << tip << " m\n";
      EXPECT_LT(angle, 0.2);
      EXPECT_LT(tip, 0.03);
      EXPECT_EQ(bench.estimator().rev[3], KF15_ESTIMATOR::kFinal);
    }
  }
}

TEST(TiltCore, CalibratesTheMountingForTheNextProcess) {
  // The rounds are counted in samples. At 500 Hz they see too few epochs to tell the mounting from
  // the tip's position, unless the pole is turned between them.
  for (const auto& [period_ms, turn] : {std::pair{5, 0}, {5, 90}, {2, 90}}) {
    SCOPED_TRACE(testing::Message() << period_ms << " ms, turns of " << turn);
    std::filesystem::remove(ParameterSet::kPath);
    // The pole is the IMU rolled by 0.5 and pitched by -0.3 degrees in forward, right, down.
    Bench bench({.heading = 1, .pauses = true, .turn_per_pause = turn * kDegree}, period_ms,
                sim::rotation_zyx(0, 0.3 * kDegree, 0.5 * kDegree).transpose());
    bench.step();
    bench.core.post(kStartCalibration);
    ASSERT_TRUE(bench.run_until(400, [&] { return bench.output.resdl == 100; }))
        << bench.output.resdl;
    VINTROPE_PARAM stored;
    // Full progress alone stores nothing; that takes kFinishCalibration and a sample for the core
    // to act on it.
    EXPECT_FALSE(Core().read_stored_installation(stored));
    bench.core.post(kFinishCalibration);
    bench.step();

    ASSERT_TRUE(Core().read_stored_installation(stored));
    std::cout << "done at " << bench.ms << " ms: " << stored.inst_roll_deg << ", "
              << stored.inst_pitch_deg << '\n';
    EXPECT_NEAR(stored.inst_roll_deg, 0.5, 0.1);
    EXPECT_NEAR(stored.inst_pitch_deg, -0.3, 0.1);
  }
}

TEST(TiltCore, AFloatSolutionCancelsTheCalibration) {
  Bench bench({.pauses = true});
  bench.step();
  bench.core.post(kStartCalibration);
  ASSERT_TRUE(bench.run_until(100, [&] { return bench.output.resdl >= 25; }));
  // At 5 ms, 20 samples cover one 100 ms epoch interval, so one float solution arrives as a new
  // epoch.
  for (int i = 0; i < 20; ++i) bench.step([](ZARPO_STRUCT& input) { input._gps.pos_type = 34; });
  EXPECT_EQ(bench.output.status, kStop);
  bench.core.post(kFinishCalibration);
  bench.step();
  VINTROPE_PARAM stored;
  EXPECT_FALSE(Core().read_stored_installation(stored));
}

TEST(TiltCore, RecoversFromBadSamples) {
  // Each fault hits one sample. 600 degrees/s is beyond the attitude filter's 450 and makes it
  // wait for a restart; 0.005 s is one period, so the time repeats; 0.2 s puts an epoch that is 40
  // ms old 160 ms into the future.
  const std::pair<const char*, std::function<void(ZARPO_STRUCT&)>> faults[] = {
      {"no force", [](auto& in) { in._imu.accel[0] = in._imu.accel[1] = in._imu.accel[2] = 0; }},
      {"force not a number", [](auto& in) { in._imu.accel[1] = NAN; }},
      {"rate not a number", [](auto& in) { in._imu.gyro[1] = NAN; }},
      {"over range", [](auto& in) { in._imu.gyro[2] = 600; }},
      {"repeated time", [](auto& in) { in._imu.second_of_week -= 0.005; }},
      {"epoch ahead", [](auto& in) { in._gps.second_of_week += 0.2; }},
  };
  for (const auto& [name, fault] : faults) {
    SCOPED_TRACE(name);
    Bench bench({});
    bench.start();
    bench.run(26.03);  // the next sample brings an epoch
    bench.step(fault);
    bench.run(20);
    EXPECT_EQ(bench.output.accuracy, kUsable);
    EXPECT_LT(bench.errors(10).second, 0.04);
    EXPECT_TRUE(std::isfinite(bench.estimator().att_ahrs[0]));
  }
}

TEST(TiltCore, RunsThroughTheEndOfTheWeek) {
  Bench bench({});
  // The week ends at 40.02 s: the epoch of 40.00 s belongs to the old week and arrives at 40.04 s
  // in the new one. The errors are taken from about 38 to 48 s, across that point.
  bench.first_ms_of_week = 604'800'000 - 40'020;  // between an epoch and its arrival
  bench.start();
  bench.run(38);
  const auto [angle, tip] = bench.errors(10);
  EXPECT_LT(angle, 0.2);
  EXPECT_LT(tip, 0.03);
}

TEST(TiltCore, StoresTheGyroBiasOfAStillUnit) {
  Bench bench({.still_seconds = 100});
  bench.run(30);
  VINTROPE_PARAM stored;
  Core().read_stored_installation(stored);
  const Eigen::Vector3d bias = sim::Noise().gyr_bias / kDegree;
  EXPECT_NEAR(stored.gyro_bias[0], bias.x(), 0.01);
  // The core's z axis points down and the simulation's up, hence the sign.
  EXPECT_NEAR(stored.gyro_bias[2], -bias.z(), 0.01);
}

TEST(TiltCore, WritesItsOutputPerEpochAndItsLogPerSample) {
  Bench bench({});
  bench.step();
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(&bench.output);
  // The id 0x0166 and the length come low byte first; 109 is the record's 119 bytes less 6 of
  // header and 4 of checksum.
  EXPECT_EQ(std::vector(bytes, bytes + 6),
            (std::vector<std::uint8_t>{0xAA, 0x55, 0x66, 1, 109, 0}));
  EXPECT_EQ(+bench.output.check_sum, std::accumulate(bytes, bytes + 115, 0u));
  EXPECT_EQ(+bench.output.resdl, -99);

  bench.output = {};
  bench.log = {};
  bench.step();
  // No new epoch has come, so the cleared output stays untouched, while the log is written again:
  // 136 and 222 bytes.
  EXPECT_EQ(+bench.output.header1, 0);
  ASSERT_EQ(+bench.log.log_lens, 358u);
  // The CRC of a packet with its own CRC behind it is 0.
  EXPECT_EQ(::crc32(~1u, bench.log.log_buff, 136), 0xFFFFFFFF);
  // zlib inverts the start value and the result, so ~1u starts the register at 1 and a register of
  // 0 comes out as 0xFFFFFFFF.
  EXPECT_EQ(::crc32(~1u, bench.log.log_buff + 136, 222), 0xFFFFFFFF);
}

TEST(TiltCore, KeepsASoundParameterFileAndReplacesADamagedOne) {
  ParameterSet fresh;
  fresh.configInit();
  fresh.p[CALIB_FLAG] = 168;
  fresh.p[KF_GYROX_BIAS] = -0.01f;
  // Also writes the layout mark set by configInit; without it the next load would clear the
  // calibration.
  fresh.configParam_write();
  const std::string text = test::read_file(ParameterSet::kPath);
  // The 126 slots and the CRC. The file starts with the bit patterns of 1.0, 1.0, 0 and 3.0, and
  // -0.01 is 3156465418.
  EXPECT_EQ(std::ranges::count(text, '\n'), 127);
  EXPECT_TRUE(text.starts_with("1065353216\n1065353216\n0\n1077936128\n"));
  EXPECT_NE(text.find("\n3156465418\n"), text.npos);

  // The changed first digit still parses as a number, so only the CRC can tell; the halved text
  // runs out of lines.
  for (const auto& [content, kept] : {std::pair{text, true},
                                      {"2" + text.substr(1), false},
                                      {text.substr(0, text.size() / 2), false}}) {
    test::write_file(ParameterSet::kPath, content);
    ParameterSet loaded;
    loaded.configInit();
    EXPECT_EQ(loaded.calibrated(), kept);
    EXPECT_TRUE(loaded.configParam_read());
  }
}

TEST(TiltCore, AFullDiskCostsNoCalibration) {
  test::mount_small_disk("/data/app/conf", 4096);
  ParameterSet parameters;
  parameters.configInit();
  const std::string before = test::read_file(ParameterSet::kPath);
  parameters.p[WORKING_COUNT] = 7;
  parameters.configParam_write();
  EXPECT_EQ(test::read_file(ParameterSet::kPath), before);
  // The old file still passes its CRC, and reading it discards the count of 7 that was not saved.
  EXPECT_TRUE(parameters.configParam_read());
}

TEST(TiltCore, RefusesSettingsOutOfRange) {
  Vintrope_init();
  char version[32]{};
  EXPECT_EQ(Vintrope_version(version, 10), 10);
  EXPECT_STREQ(version, "VintropeLi");
  EXPECT_EQ(Vintrope_version(version, -1), 18);

  // The first value is accepted and the rest are refused, so 0.75 has to survive; the roll angles
  // below follow the same pattern.
  for (const float level : {0.75f, 2.0f, 0.0f, NAN}) Vintrope_set_initlevel(level);
  EXPECT_FLOAT_EQ(Vintrope_get_initlevel(), 0.75);

  VINTROPE_PARAM installation{};
  for (const float roll : {1.5f, 5.0f, NAN}) {
    installation.inst_roll_deg = roll;
    Vintrope_param_set(&installation);
  }
  Vintrope_param_get(&installation);
  EXPECT_FLOAT_EQ(installation.inst_roll_deg, 1.5);
  EXPECT_EQ(Vintrope_Read_Param(&installation), 0);
}

}  // namespace
}  // namespace qz::tilt
