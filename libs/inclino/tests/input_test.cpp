/*
 * Checks the steps between raw input and filter: decoding GNSS and IMU samples, levelling a force
 * vector, and reading and storing the configuration. The configuration test needs a process in
 * which no file has been loaded yet.
 */
#include <gtest/gtest.h>

#include "libs/inclino/calibration/install_angles.h"
#include "libs/inclino/config/config.h"
#include "libs/inclino/input/decoders.h"
#include "libs/inclino/input/units.h"
#include "tests/support/files.h"

namespace qz::inclino {
namespace {

TEST(Decoders, EachAcceptsAPositionOnceAndBoundsItsNoise) {
  GnssDecoders decoders;
  CLCData epoch;
  // The deviations lie on both sides of the limits. Velocity 0.05 is raised to 0.1 and 3 is cut to
  // 2, giving variances 0.01 and 4, while 0.5 passes as 0.25.
  tilt_data_double in{.pos_std = {0.005, 0.02, 0.01}, .vel_std = {0.05, 3, 0.5}, .state = 11};
  // Refused because the position is still all zero.
  EXPECT_EQ(decoders.decode_gnss_BD990(in, epoch), kRefused);
  in.hgt = 1;
  EXPECT_EQ(decoders.decode_gnss_BD990(in, epoch), kGnssDecoded);
  EXPECT_EQ(decoders.decode_gnss_BD990(in, epoch), kRefused);
  // Each decoder remembers its own last position, so one that BD990 has already used is new to
  // this one.
  EXPECT_EQ(decoders.decode_gnss_UB4B0(in, epoch), kGnssDecoded);
  EXPECT_EQ(epoch.status, kRtkFixed);
  const double square_metre = 1 / (kEarthRadius * kEarthRadius);
  const double expected[] = {0.01, 4, 0.25, 1e-4 * square_metre, 4e-4 * square_metre, 0.000225};
  // Compares ratios, since the horizontal variances are in square radians and far too small for an
  // absolute tolerance.
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(epoch.R(i, i) / expected[i], 1, 1e-12);

  decode_imu2({.imu = {1, 1, 1, 1, 1, 1}}, epoch, imu_model(1234));
  // For this model number the ones must come out as zeros.
  EXPECT_TRUE(epoch.acc.isZero() && epoch.gyro.isZero());
}

TEST(InstallAngles, TurnTheForceUpright) {
  Eigen::Vector3d force(1, -2, 9);
  // Taken beforehand, because the compensation turns force in place.
  const double magnitude = force.norm();
  Comp_InstallErr_Acc(force, Cal_InstallErr_Acc(force));
  EXPECT_TRUE(force.isApprox(Eigen::Vector3d(0, 0, magnitude)));
}

TEST(Config, ReplacesAFileThatCannotBeReadAndStoresOnlyIntoALoadedOne) {
  constexpr char kFile[] = "/data/app/conf/vido_tiltmeasure_IMU.cfg";
  // Has to come first: nothing is loaded yet, so storing must be refused.
  EXPECT_FALSE(config_set_filenum(5));
  // A truncated object, valid JSON that is not an object, and an empty file. The first must give
  // the default 1, not the 7 that could be salvaged from it.
  for (const char* damaged : {R"({"file": {"num": 7)", "[7]", ""}) {
    test::write_file(kFile, damaged);
    load_or_generate_config_imu();
    ASSERT_TRUE(init_config_imu());
    EXPECT_EQ(config_get_filenum(), 1);
    EXPECT_EQ(config_get_acc_multz_IMU381(), -kStandardGravity);
    EXPECT_EQ(config_get_gyo_shafty_ADIS16465(), 1);
  }

  // A readable object with entries of the wrong type is kept: those entries read as 0 and can
  // still be overwritten.
  test::write_file(kFile, R"({"file": "odd", "gps": {"varvnfloat": 2, "varposufix": "x"}})");
  ASSERT_TRUE(init_config_imu());
  EXPECT_EQ(config_get_filenum(), 0);
  EXPECT_EQ(config_get_varposu_fix(), 0);
  EXPECT_TRUE(config_set_filenum(5));
  EXPECT_FALSE(config_set_leverx(NAN));
  // Loading again shows that the 5 reached the file and that the unrelated entry survived.
  ASSERT_TRUE(init_config_imu());
  EXPECT_EQ(config_get_filenum(), 5);
  EXPECT_EQ(config_get_varveln_float(), 2);
}

}  // namespace
}  // namespace qz::inclino
