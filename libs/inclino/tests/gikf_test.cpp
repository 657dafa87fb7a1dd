/*
 * Checks the navigation filter piece by piece: feedback of the error state, position updates,
 * noise widening, the transition matrix and the 19-state layout. Most cases start from the same
 * small filter and compare the state X, the covariance P or the transition Phi with values worked
 * out by hand or with a second filter. In the error state attitude comes first, then velocity,
 * position, gyro and accelerometer terms.
 */
#include "libs/inclino/nav/gikf.h"

#include <gtest/gtest.h>

namespace {

using namespace qz::inclino;

GIKF filter() {
  GIKF kf;
  double p0[15];
  for (double& p : p0) p = 0.1;
  kf.kfinit(p0, Vector3d::Constant(1e-3), Vector3d::Constant(1e-2), Vector3d::Constant(1e-5),
            Vector3d::Constant(1e-4));
  return kf;
}

TEST(Gikf, FeedbackDropsLargeAttitudeCorrectionsInMode1) {
  const struct {
    Vector3d phi;
    // The horizontal pair and the heading are judged apart, and a part that is too large is
    // dropped whole, not clamped: 0.002 goes, while 0.001 on both horizontal axes stays.
    Vector3d applied;
  } cases[] = {
      {{0.002, 0, 0.001}, {0, 0, 0.001}},
      {{0.001, 0.001, 0.002}, {0.001, 0.001, 0}},
  };
  for (const auto& c : cases) {
    GIKF kf = filter();
    StrapdownNav nav;
    kf.X.head<3>() = c.phi;
    kf.Feedback(nav, 1, 1);
    Quaterniond expected = Quaterniond::Identity();
    qdelphi(expected, c.applied);
    EXPECT_TRUE(nav.quat.isApprox(expected, 1e-15));
    // The state is cleared even where a correction was dropped, so it cannot be applied later.
    EXPECT_TRUE(kf.X.isZero());
  }
  GIKF kf = filter();
  StrapdownNav nav;
  kf.X.setConstant(0.001);
  // With 2 as the last argument the velocity correction is discarded too, and the state is still
  // cleared.
  kf.Feedback(nav, 1, 2);
  EXPECT_TRUE(kf.X.isZero());
  EXPECT_TRUE(nav.vel.isZero());
}

TEST(Gikf, SkipsAnUpdateWithASingularInnovation) {
  GIKF kf = filter();
  kf.P.setZero();
  // A nonzero state makes an unwanted change visible; with P and X both zero, a wrongly applied
  // update could pass unnoticed.
  kf.X[6] = 1;
  CLCData epoch;
  const GIKF before = kf;
  EXPECT_FALSE(kf.MUpdate_position(epoch, Vector3d(1, 2, 3)));
  EXPECT_EQ(kf.X, before.X);
  EXPECT_EQ(kf.P, before.P);
}

TEST(Gikf, ScalesThePositionUpdateWithWidenedNoise) {
  CLCData epoch;
  epoch.R.diagonal() << 0.01, 0.01, 0.01, 1e-14, 1e-14, 1e-4;
  GIKF plain = filter(), widened = filter();
  // Both filters get the same position noise, once as an argument and once from the epoch. Passing
  // it explicitly also scales the covariance, by 0.995.
  plain.MUpdate_position(epoch, Vector3d::Zero(), Vector3d(1e-14, 1e-14, 1e-4));
  widened.TUpdate(0.01, 1);  // skipped
  EXPECT_EQ(widened.P, filter().P);
  widened.MUpdate_position(epoch, Vector3d::Zero());
  EXPECT_TRUE(plain.P.isApprox(widened.P * 0.995, 1e-12));
}

TEST(Gikf, DownGradeWidensTheFirstFixedEpochs) {
  CLCData epoch;
  epoch.status = kRtkFixed;
  epoch.R.diagonal().tail<3>() << 1, 2, 3;
  // The factor is (5 - k)² for the k-th fixed epoch counted from 0, down to 1 at the fifth, and it
  // stays there. It depends on the calls before, so the order of the list matters.
  for (const double factor : {25, 16, 9, 4, 1, 1}) {
    EXPECT_EQ(DownGrade(epoch, Vector3d::Zero()), factor * Vector3d(1, 2, 3));
  }
  EXPECT_FALSE(busegnssvel_walk(Vector3d(0, 0, 3), Vector3d::Zero()));
  // A different function from DownGrade, despite the name; here it returns the epoch's position
  // noise unwidened.
  EXPECT_EQ(downgrade(epoch, Vector3d(0.1, 0.1, 0.1)), Vector3d(1, 2, 3));
}

TEST(Gikf, TransitionAtTheEquatorAtRest) {
  GIKF kf = filter();
  StrapdownNav nav(Vector3d::Zero(), Vector3d::Zero(), Vector3d::Zero(), Vector3d::Zero(),
                   Vector3d::Zero(), Vector3d::Zero(), 0);
  // With a step of 1 s the block equals the rate of change itself. Zero latitude and speed remove
  // the other terms and leave vertical velocity against height.
  kf.upPhi(nav, 1);
  const Eigen::Matrix3d Mvp = kf.Phi.block<3, 3>(3, 6);
  EXPECT_EQ(Mvp(2, 2), 3.086e-6);
  EXPECT_EQ((Mvp.array() != 0).count(), 1);
}

TEST(Gikf, NineteenStateLayoutCarriesTheSameModel) {
  // Values away from zero keep the terms of the model from vanishing, so that comparing the two
  // layouts means something.
  const Vector3d att(0.1, -0.2, 1.3), vel(1.5, -0.7, 0.2), pos(0.6, 2.0, 120);
  StrapdownNav nav(att, vel, pos, Vector3d::Zero(), Vector3d::Zero(), Vector3d::Zero(), 0);
  nav.f_nav = Vector3d(0.3, -0.1, 9.8);
  GIKFLayout<15> small;
  GIKFLayout<19> large;
  small.upPhi(nav, 0.01);
  large.upPhi(nav, 0.01);
  EXPECT_EQ(large.Phi.topLeftCorner(15, 15), small.Phi);
  using Rows = Eigen::Matrix<double, 4, 19>;
  // The four added states keep their values and neither feed the first 15 nor are fed by them.
  Rows extra = Rows::Zero();
  extra.rightCols<4>().setIdentity();
  EXPECT_EQ(large.Phi.bottomRows<4>(), extra);
  EXPECT_TRUE(large.Phi.topRightCorner(15, 4).isZero());

  double std9[9];
  for (int i = 0; i < 9; ++i) std9[i] = i + 1;
  const Vector3d gyro(0.01, 0.02, 0.03), acc(0.1, 0.2, 0.3);
  small.setPxk(std9, gyro, acc);
  large.setPxk(std9, gyro, acc);
  EXPECT_DOUBLE_EQ(small.P(11, 11), 0.003 * 0.003);  // the 15-state layout scales the gyro's
  EXPECT_DOUBLE_EQ(large.P(11, 11), 0.03 * 0.03);
  // The gyro block at 9 to 11 is left out of these comparisons, because its scaling differs
  // between the layouts.
  EXPECT_EQ(large.P.topLeftCorner(9, 9), small.P.topLeftCorner(9, 9));
  EXPECT_EQ(large.P.block(12, 12, 3, 3), small.P.block(12, 12, 3, 3));
  EXPECT_EQ(large.P.diagonal().tail<4>(), Eigen::Vector4d(0.01, 0.01, 0.01, 0.0025));
  // Nineteen nonzero entries in a 19 x 19 matrix with a full diagonal mean nothing lies off it.
  EXPECT_EQ((large.P.array() != 0).count(), 19);
}

}  // namespace
