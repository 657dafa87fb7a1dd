/*
 * Checks the numeric helpers of the navigation code: text and time conversion, small matrices,
 * attitude forms, the strapdown step and the tilt of a pole. Expected values come from hand
 * calculation, from a second route to the same result, or from a round trip. The tests share no
 * data and can run in any order.
 */
#include "libs/inclino/nav/numeric.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "libs/inclino/nav/attitude.h"
#include "libs/inclino/nav/geometry.h"
#include "libs/inclino/nav/strapdown.h"

namespace {

using namespace qz::inclino;

TEST(Numeric, ScalarsAndText) {
  const auto zeros = alloc_zeroed(20);  // rounded up to whole values
  ASSERT_TRUE(zeros);
  // 20 bytes would hold two and a half doubles; the third is readable because of the rounding up.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(zeros[i], 0);
  EXPECT_EQ(sign(1e-17, 2.22044604925031e-16), 0);
  // Both arguments lie below the tolerance and count as zero, where the standard atan2 would
  // return 135 degrees in radians.
  EXPECT_EQ(atan2Ex(1e-17, -1e-17), 0);
  EXPECT_DOUBLE_EQ(atan2Ex(0, -1), std::acos(-1.0));
  EXPECT_DOUBLE_EQ(qz::gnss::str2num("1.5D3", 0, 5), 1500);
  split_time_t t{};
  const char text[] = "98/1/1 0:0:0.2";
  ASSERT_EQ(qz::inclino::str2time(text, 0, int(std::strlen(text)), &t), 0);
  double ep[6];
  time2epoch(t, ep);
  // A two-digit year of 98 is read as 1998, and the 0.2 s come back as the whole second 1.
  EXPECT_EQ(ep[0], 1998);
  EXPECT_EQ(ep[5], 1);
  const double seven[6] = {2020, 3, 1, 0, 0, 7.3};
  EXPECT_STREQ(time2str(seven, 1), "2020/03/01 00:00:07.3");
  EXPECT_STREQ(time2str(seven, 0), "2020/03/01 00:00:07");
  EXPECT_LT(std::strlen(time2str(seven, 200)), 64u);  // cut, not overrun
}

TEST(Numeric, LeapSecondsIncludeTheOneOf2017) {
  const double ep[6] = {2024, 1, 1, 0, 0, 0};
  // UTC is 18 s behind GPS time from 2017 on. At the start of 1981 no leap second had been
  // inserted since the GPS origin, so the two agree.
  EXPECT_DOUBLE_EQ(timediff(gpst2utc(epoch2time(ep)), epoch2time(ep)), -18);
  const double early[6] = {1981, 1, 1, 0, 0, 0};
  EXPECT_DOUBLE_EQ(timediff(gpst2utc(epoch2time(early)), epoch2time(early)), 0);
}

TEST(Numeric, StatisticsAndMatrices) {
  const double v[3] = {3, -5, 1};
  EXPECT_EQ(GetAveStd(v, 5), 5);
  EXPECT_EQ(GetAveStd(v, 3), -5);
  const double w[2] = {2, 4};
  EXPECT_EQ(GetAveStd(w, 3), 0);
  EXPECT_EQ(GetAveStdRMS(v, 0, 0), 99999.9);

  double A[9] = {2, 1, 0, 1, 3, 1, 0, 1, 4}, B[9];
  ASSERT_EQ(Minvn(A, 3, B), 1.0);
  double I[9];
  Mmulnm33(A, B, I);
  // In a 3 x 3 matrix stored as nine values the diagonal sits at 0, 4 and 8.
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(I[i], i % 4 == 0 ? 1 : 0, 1e-14);
  EXPECT_NEAR(Mdet(A, 3), 18, 1e-12);
  double zero_row[4] = {1, 2, 0, 0};
  EXPECT_EQ(Minv(zero_row, 2), 0.0);

  double S[9] = {2, 1, 0, 1, 2, 0, 0, 0, 5}, V[9];
  ASSERT_EQ(jacobi_eigen(S, 3, V, 1e-12, 100), 1);
  // The solver leaves the eigenvalues on the diagonal of S. The upper block gives 1 and 3 in
  // either order, hence min and max.
  EXPECT_NEAR(std::min(S[0], S[4]), 1, 1e-12);
  EXPECT_NEAR(std::max(S[0], S[4]), 3, 1e-12);
}

TEST(Numeric, AttitudeConventions) {
  const double identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  double q[4];
  m2qua_ned(identity, q);
  EXPECT_EQ(q[0], 1);
  // Half a turn about x makes the scalar part zero, so the quaternion cannot be found by dividing
  // by it.
  const double about_x[9] = {1, 0, 0, 0, -1, 0, 0, 0, -1};
  m2qua_ned(about_x, q);
  EXPECT_NEAR(q[1], 1, 1e-15);
  EXPECT_EQ(q[0], 0);

  const Vector3d att(0.2, -0.3, 1.1);
  EXPECT_TRUE(q2mat(a2qua(att)).isApprox(a2mat(att), 1e-14));
  EXPECT_TRUE(m2att(a2mat(att)).isApprox(att, 1e-14));
  const Vector3d rv(0.3, -0.2, 0.5);
  double back[3];
  // m2rv reads its matrix by rows. Eigen's default layout would hand it the transpose, and the
  // rotation vector would come back with the opposite sign.
  const Eigen::Matrix<double, 3, 3, Eigen::RowMajor> C = rv2m(rv);
  m2rv(C.data(), back);
  EXPECT_TRUE(Vector3d(back[0], back[1], back[2]).isApprox(rv, 1e-12));
}

TEST(Numeric, StrapdownAtRestStaysPut) {
  const Vector3d pos(30.5 * nav_consts.deg, 114.4 * nav_consts.deg, 25);
  StrapdownNav nav(Vector3d::Zero(), Vector3d::Zero(), pos, Vector3d::Zero(), Vector3d::Zero(),
                   Vector3d::Zero(), 0);
  EXPECT_TRUE(nav.dcm.isIdentity());
  EarthModel earth(nav_consts.equatorial_radius, nav_consts.flattening, nav_consts.gravity0);
  earth.UpdateP(Vector3d::Zero());
  EXPECT_DOUBLE_EQ(-earth.g_n[2], 9.80665);
  const double ts = 0.01;
  for (int i = 0; i < 6000; ++i) {
    // The increments use the solution's own attitude and Earth model, renewed at each step: the
    // Earth's rate for the gyros and the reaction to gravity for the accelerometers, over 60 s in
    // all.
    Vector3d wm = nav.dcm.transpose() * nav.earth.w_ie * ts;
    Vector3d vm = nav.dcm.transpose() * -nav.earth.g_n * ts;
    nav.Update(wm, vm, ts, i * ts);
  }
  EXPECT_LT(nav.vel.norm(), 1e-3);
  EXPECT_LT(diffpos(pos, nav.pos).norm(), 0.05);
}

TEST(Numeric, TiltGeometry) {
  const double d = nav_consts.deg;
  EXPECT_NEAR(cal_tiltangle(Vector3d(0, 0, 1))[0], 0, 1e-12);
  const Vector2d pitched = cal_tiltangle(Vector3d(10 * d, 0, 0));
  EXPECT_NEAR(pitched[0], 10, 1e-9);
  // The direction may come out as 180 or -180, which are the same.
  EXPECT_NEAR(std::abs(pitched[1]), 180, 1e-9);
  EXPECT_NEAR(cal_tiltangle(Vector3d(0, 10 * d, 0))[1], 90, 1e-9);

  // Finite at an upright pole, and the first-order spread matches a numerical one.
  const Vector2d upright = cal_tiltangle_var(Vector3d::Zero(), Vector3d(0.01, 0.01, 0.1));
  EXPECT_TRUE(upright.allFinite());
  const Vector3d att(0.2, 0.1, 0.7), sigma(1e-4, 2e-4, 3e-4);
  const Vector2d spread = cal_tiltangle_var(att, sigma);
  double dir2 = 0, tilt2 = 0;
  for (int k = 0; k < 3; ++k) {
    Vector3d plus = att, minus = att;
    plus[k] += 1e-6;
    minus[k] -= 1e-6;
    // Central differences in degrees, turned into radians by d and divided by the full width of
    // the step.
    const Vector2d diff = (cal_tiltangle(plus) - cal_tiltangle(minus)) * d / 2e-6;
    tilt2 += std::pow(diff[0] * sigma[k], 2);
    dir2 += std::pow(diff[1] * sigma[k], 2);
  }
  // The spread lists direction first and tilt second, the reverse of cal_tiltangle.
  EXPECT_NEAR(spread[0], std::sqrt(dir2), 1e-8);
  EXPECT_NEAR(spread[1], std::sqrt(tilt2), 1e-8);

  // With 1 as the last argument the offset is added as it is, without conversion to latitude and
  // longitude.
  const Vector3d tip = lever_compen(Vector3d(0.5, 2, 30), Vector3d(0, 0, -2), 1);
  EXPECT_EQ(tip, Vector3d(0.5, 2, 28));
  const Vector3d tc = cal_tiltcomp_var(Vector2d(0, 30), Vector2d(0.01, 0.02), 2);
  // An upright pole of length 2 with direction 30 degrees: the tilt spread 0.02 moves the tip by 2
  // * 0.02, and the sine of 30 degrees takes half of it. The height does not change to first
  // order.
  EXPECT_NEAR(tc[0], 2 * 0.02 * 0.5, 1e-12);
  EXPECT_EQ(tc[2], 0);
}

}  // namespace
