/*
 * Feeds simulated samples at rest to the two install-angle calibrations and checks their result
 * codes, angles and stored file. The level-table tests send 6001 samples through
 * calibrate_on_table, with a disturbance that should either be tolerated or lead to one particular
 * failure. The six-position test turns an IMU with bias and scale errors through its faces and
 * then to the mounted position. Both calibrations keep their progress between calls, so the order
 * of the samples matters.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "libs/inclino/api/inclino.h"
#include "sim/scene/pole.h"
#include "tests/support/files.h"

namespace {

using Eigen::Vector3d;
using sim::kDegree;

constexpr char kFile[] = "/data/app/conf/vido_tiltmeasure.cfg";
constexpr char kEarlier[] = R"({"installangle": {"pitch": 0.01}, "note": "kept"})";
constexpr char kRawLog[] = "/tmp/imu_static.log";
constexpr double kGravity = 9.80665;
constexpr int kModel = 16505;

// As the navigation service hands over a sample in the IMU's own axes.
tilt_data_double input(const Vector3d& acc, const Vector3d& gyr) {
  const Vector3d g = acc / kGravity, rate = gyr / kDegree;
  return {.imu = {-g.y(), g.x(), g.z(), -rate.y(), rate.x(), rate.z()}};
}

// Of an IMU with a pitch of 0.5 and a roll of -0.3 degrees.
Eigen::Matrix3d mounting() {
  return sim::rotation_zyx(0, 0, 0.5 * kDegree) * sim::rotation_zyx(0, -0.3 * kDegree, 0);
}

using Disturbance = void (*)(int index, sim::ImuSample&);

// Calls 0 to 5999 must answer 1, still collecting; call 6000 gives the verdict that is returned.
int calibrate_on_table(Disturbance disturb, tilt_calib_result& out) {
  sim::PoleSettings settings{.mounting = mounting(), .gravity = kGravity};
  // On a level table a constant accelerometer bias looks just like a tilt, so it would spoil the
  // expected angles.
  settings.noise.acc_bias.setZero();
  const sim::Pole pole([](double) { return sim::Stance{}; }, settings);
  for (int i = 0;; ++i) {
    sim::ImuSample sample = pole.imu(i * 0.01);
    disturb(i, sample);
    const tilt_data_double in = input(sample.acc, sample.gyr);
    const int result = VIDO_InstallAngleErr_Cal_struct_v2(&in, &out, kRawLog, kModel);
    if (i == 6000) return result;
    EXPECT_EQ(result, 1);
  }
}

TEST(LevelTable, StoresTheMountingOnceTheDeviceHasSettled) {
  test::write_file(kFile, kEarlier);
  tilt_calib_result out{};
  // Adds 1 m/s² to the first 2999 samples, which must leave no trace in the result.
  ASSERT_EQ(calibrate_on_table([](int i, sim::ImuSample& s) { s.acc.x() += i < 2999; }, out), 0);
  EXPECT_NEAR(out.install_pitch, 0.5, 0.01);
  EXPECT_NEAR(out.install_roll, -0.3, 0.01);

  const auto file = nlohmann::json::parse(test::read_file(kFile));
  // The file holds radians, the result structure degrees.
  EXPECT_DOUBLE_EQ(file["installangle"]["roll"].get<double>() / kDegree, out.install_roll);
  EXPECT_NEAR(file["imu"]["gystaticbias"].get<double>(), sim::Noise().gyr_bias.y(), 1e-4);
  EXPECT_EQ(file["note"], "kept");
  // One line more than the 6001 samples passed in.
  EXPECT_EQ(std::ranges::count(test::read_file(kRawLog), '\n'), 6002);
}

struct Failure {
  int result;
  Disturbance disturb;
};

// One calibration per process, so one test per case.
class LevelTableFailure : public testing::TestWithParam<Failure> {};

TEST_P(LevelTableFailure, LeavesTheFileAlone) {
  // The samples of the -1 case are undisturbed, so the small disk under the configuration file is
  // what makes it fail.
  if (GetParam().result == -1) test::mount_small_disk("/data/app/conf", 4096);
  test::write_file(kFile, kEarlier);
  tilt_calib_result out{};
  EXPECT_EQ(calibrate_on_table(GetParam().disturb, out), GetParam().result);
  EXPECT_EQ(test::read_file(kFile), kEarlier);
}

// Alternating offsets raise the spread, single spikes test the peaks and constant offsets shift
// the mean. The spikes sit at the edges of the window: 2999 is the first index that counts, as the
// passing test spoils all before it, and 5999 is the last before the verdict.
const Failure kFailures[] = {
    {-1, [](int, sim::ImuSample&) {}},
    {2, [](int i, sim::ImuSample& s) { s.acc.y() += i % 2 * 0.05; }},
    {2, [](int i, sim::ImuSample& s) { s.acc.z() += i == 4000 ? NAN : 0; }},
    {3, [](int i, sim::ImuSample& s) { s.gyr.x() += i % 2 * 0.031; }},
    {4, [](int i, sim::ImuSample& s) { s.acc.z() += i == 2999 ? 0.25 : 0; }},
    {5, [](int i, sim::ImuSample& s) { s.gyr.z() += i == 5999 ? 0.55 : 0; }},
    {6, [](int, sim::ImuSample& s) { s.acc.x() += 0.3; }},
    {7, [](int, sim::ImuSample& s) { s.gyr.y() -= 0.03; }},
    {8, [](int, sim::ImuSample& s) { s.acc.z() -= 0.2; }},
};
INSTANTIATE_TEST_SUITE_P(Each, LevelTableFailure, testing::ValuesIn(kFailures));

TEST(SixPosition, SeparatesTheBiasFromTheMounting) {
  const Vector3d bias(0.1, -0.2, 0.15), scale(1.01, 0.99, 1.02);
  tilt_calib_result out{};
  const auto rest = [&](const Vector3d& up, int samples) {
    // Along y, up reads 9.80665 · 0.99 - 0.2 = 9.509 and down reads -9.909. Half their sum is the
    // bias of -0.2, whatever the scale.
    const tilt_data_double in = input(kGravity * up.cwiseProduct(scale) + bias, {0.001, 0, 0});
    int result = 0;
    for (int i = 0; i < samples; ++i) {
      // Checks the result of the previous call, so a position must answer 0 until its last sample,
      // whose result is returned.
      EXPECT_EQ(result, 0);
      result = VIDO_InstallAngleErr_Cal_struct_v3(&in, &out, kRawLog, kModel);
    }
    return result;
  };
  const auto all_faces = [&] {
    for (int face = 0; face < 6; ++face) {
      // Goes through +z, -z, +y, -y, +x, -x and expects the answers 1 to 6.
      EXPECT_EQ(rest(Vector3d::Unit(2 - face / 2) * (face % 2 ? -1 : 1), 300), face + 1);
    }
  };

  EXPECT_EQ(rest(Vector3d::UnitZ(), 300), 1);
  // A slanted position is refused at once and discards the face already taken, so the sequence
  // starts again from 1.
  EXPECT_EQ(rest({0.7, 0, 0.7}, 1), -1);

  all_faces();
  // The seventh position leans by atan(0.02), about 1.15 degrees. Its samples are still collected;
  // the refusal comes with the next call, and all six faces are due again.
  EXPECT_EQ(rest({0.02, 0, 1}, 300), 7);
  EXPECT_EQ(rest(Vector3d::UnitZ(), 1), -1);

  all_faces();
  // The third row of the mounting matrix is the vertical seen in the IMU's axes, so this is the
  // device standing level with its IMU askew.
  EXPECT_EQ(rest(mounting().row(2), 300), 7);
  ASSERT_EQ(rest(Vector3d::UnitZ(), 1), 8);
  EXPECT_NEAR(out.install_pitch, 0.5, 1e-6);
  EXPECT_NEAR(out.install_roll, -0.3, 1e-6);
  const auto file = nlohmann::json::parse(test::read_file(kFile));
  // Stored in the IMU's own axes, although input() hands y over negated in the first slot.
  EXPECT_NEAR(file["imu"]["aystaticbias"].get<double>(), bias.y(), 1e-9);
}

}  // namespace
