// The navigation toolkit against independent formulas and the geodesy of CartConvert.
#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <tuple>

#include "libs/inclino/nav/geometry.h"
#include "libs/inclino/nav/strapdown.h"
#include "libs/inclino/navkit/ekf.h"
#include "libs/inclino/navkit/ins.h"
#include "libs/inclino/navkit/vector.h"

namespace {

using namespace qz::inclino;
using Eigen::AngleAxisd;
using Eigen::Matrix3d;
using Eigen::Vector3d;
constexpr double kPi = std::numbers::pi;
constexpr double kDeg = kPi / 180;

// The toolkit's conversions are checked against Eigen's rotations. Eigen stores matrices by
// columns, so passing data() also fixes the toolkit's matrix layout as column-major.
TEST(Navkit, EulerAnglesMatchYawPitchRollRotations) {
  for (const Vector3d& rpy :
       {Vector3d(0.1, -0.4, 2.5), Vector3d(-2.9, 1.2, 0.3), Vector3d(0, 0, -10 * kDeg)}) {
    // Body to navigation frame: roll is applied first, then pitch, then yaw. Another order of the
    // factors gives another matrix as soon as two angles differ from zero.
    const Matrix3d Cbn =
        (AngleAxisd(rpy[2], Vector3d::UnitZ()) * AngleAxisd(rpy[1], Vector3d::UnitY()) *
         AngleAxisd(rpy[0], Vector3d::UnitX()))
            .toRotationMatrix();
    Matrix3d C;
    ins_rpy2cbn(rpy.data(), C.data());
    EXPECT_TRUE(C.isApprox(Cbn, 1e-14));
    Vector3d back;
    ins_cbn2rpy(C.data(), back.data());
    EXPECT_NEAR(back[0], rpy[0], 1e-12);
    EXPECT_NEAR(back[1], rpy[1], 1e-12);
    // Yaw comes back from zero upwards, so -10 degrees returns as 350. The remainder removes the
    // full turn before the comparison.
    EXPECT_NEAR(std::remainder(back[2] - rpy[2], 2 * kPi), 0, 1e-12);
    EXPECT_GE(back[2], 0);

    double q[4], Cq[9];
    ins_rpy2qbn(rpy.data(), q);
    ins_quat2dcm(q, Cq);
    EXPECT_TRUE(Eigen::Map<Matrix3d>(Cq).isApprox(Cbn, 1e-14));
    double q2[4];
    ins_dcm2quat(C.data(), q2);
    // q and -q are the same rotation, so only the size of the dot product is compared with 1.
    EXPECT_NEAR(std::abs(ins_quat_dot(q, q2)), 1, 1e-14);

    const AngleAxisd turn(Cbn);
    // A rotation vector is the unit axis times the angle in radians.
    const Vector3d rv = turn.axis() * turn.angle();
    Matrix3d Crv;
    ins_rv2dcm(rv.data(), Crv.data());
    EXPECT_TRUE(Crv.isApprox(Cbn, 1e-13));
  }
}

TEST(Navkit, SeriesAndClosedFormRotationVectorsAgree) {
  const Vector3d axis = Vector3d(1, 2, 3).normalized();
  double below[4], above[4];
  // The two vectors lie just below and just above one degree, where the computation changes over.
  // The angles differ by about 3.5e-16 rad, far less than the tolerance, so a larger gap would be
  // a step between the two branches.
  const Vector3d a = axis * (kDeg * (1 - 1e-14)), b = axis * (kDeg * (1 + 1e-14));
  ins_rv2quat(a.data(), below);
  ins_rv2quat(b.data(), above);
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(below[i], above[i], 2e-15);
}

TEST(Navkit, InvertsLikeEigenAndRefusesSingularMatrices) {
  Eigen::Matrix4d A;
  // The matrix is symmetric, so filling it by rows and reading it by columns makes no difference.
  A << 4, 1, 0, 2, 1, 3, 1, 0, 0, 1, 5, 1, 2, 0, 1, 6;
  Eigen::Matrix4d inv = A;
  ASSERT_EQ(ins_matinv(inv.data(), 4), 0);
  EXPECT_TRUE(inv.isApprox(A.inverse(), 1e-13));

  // Invertible although its diagonal is zero, so it needs a row or column exchange before the
  // first division.
  Eigen::Matrix2d swap{{0, 1}, {1, 0}};
  EXPECT_EQ(ins_matinv(swap.data(), 2), 0);
  Eigen::Matrix2d singular{{1, 2}, {2, 4}};
  const Eigen::Matrix2d kept = singular;
  // The inverse is written over the input, so a refusal must leave the input as it was; the second
  // row is twice the first.
  EXPECT_EQ(ins_matinv(singular.data(), 2), -1);
  EXPECT_EQ(singular, kept);
}

TEST(Navkit, KeepsZeroQuaternionsAndUnknownSubsamplesOut) {
  double zero[4] = {0, 0, 0, 0};
  EXPECT_EQ(ins_quat_inv(zero), 1);
  for (double v : zero) EXPECT_EQ(v, 0);
  // The inverse is the conjugate divided by the squared length: -2 / 4 = -0.5. A plain conjugate
  // would give -2.
  double q[4] = {0, 2, 0, 0};
  EXPECT_EQ(ins_quat_inv(q), 0);
  EXPECT_DOUBLE_EQ(q[1], -0.5);

  double dtheta[3] = {7, 7, 7};
  const double samples[12] = {};
  // Four subsamples are not supported, and the output keeps its 7s.
  EXPECT_EQ(ins_multisample_cone(dtheta, 4, samples), -1);
  EXPECT_EQ(dtheta[0], 7);
}

TEST(Navkit, PrintsMatricesWithinTheBuffer) {
  const double A[4] = {1, 2, 3, 4};
  char text[64];
  // Each number takes nine characters, a row 19 with its line end, and two rows 38. The values are
  // stored by columns, so the first row reads 1 and 3.
  const int n = ins_matsprintf(text, sizeof text, A, 2, 2, 8, 3);
  EXPECT_STREQ(text, "        1        3\n        2        4\n");
  EXPECT_EQ(n, 38);
  char small[10];
  std::memset(small, 'x', sizeof small);
  // Nine characters and the terminator fill the ten bytes. The buffer held x's before, so the zero
  // at the end must come from the call.
  EXPECT_EQ(ins_matsprintf(small, sizeof small, A, 2, 2, 8, 3), 9);
  EXPECT_EQ(small[9], 0);
}

TEST(Navkit, AttitudeFromTwoVectorPairs) {
  const Vector3d rpy(0.3, -0.2, 1.9);
  Matrix3d Cbn;
  ins_rpy2cbn(rpy.data(), Cbn.data());
  const Vector3d b1(0.1, 0.2, -9.8), b2(1, 0.3, 0.1);
  const Vector3d n1 = Cbn * b1, n2 = Cbn * b2;
  Matrix3d C;
  ASSERT_EQ(ins_dualvec2att(b1.data(), b2.data(), n1.data(), n2.data(), C.data()), 0);
  EXPECT_TRUE(C.isApprox(Cbn, 1e-12));
  // One body direction given twice leaves the turn about it open, so no attitude can be found.
  EXPECT_EQ(ins_dualvec2att(b1.data(), b1.data(), n1.data(), n2.data(), C.data()), -1);

  // At a pitch of 90 degrees the roll and yaw axes coincide, and the matrix for the angle rates
  // does not exist.
  const double up[3] = {0, kPi / 2, 0};
  double M[9];
  EXPECT_EQ(ins_dotrpy(up, M), -1);
  EXPECT_EQ(ins_createdir("name"), 0);
}

TEST(Navkit, SingularValuesOfThreeByThreeMatrices) {
  const Matrix3d cases[] = {
      Matrix3d{{2, -1, 0.5}, {0.3, 4, 1}, {-1, 0.2, 3}},
      // Already diagonal: no rotation at all.
      Matrix3d(Vector3d(3, 1, 2).asDiagonal()),
      // A rotation times a scaling, with two equal singular values.
      AngleAxisd(0.7, Vector3d(1, -2, 0.5).normalized()).toRotationMatrix() *
          Vector3d(5, 5, 0.01).asDiagonal(),
  };
  for (const Matrix3d& A : cases) {
    Matrix3d U, V;
    Vector3d S;
    ASSERT_EQ(ins_mat_svddcmp(A.data(), 3, 3, U.data(), S.data(), V.data()), 0);
    // The decomposition is checked by multiplying it back together, which does not depend on the
    // signs or the order chosen for the singular vectors.
    EXPECT_TRUE((U * S.asDiagonal() * V.transpose()).isApprox(A, 1e-12));
    EXPECT_TRUE((V.transpose() * V).isIdentity(1e-12));
    EXPECT_TRUE((U.transpose() * U).isIdentity(1e-10));
    // The order of the singular values is not part of the contract, so both sides are sorted
    // first.
    Vector3d sorted = S;
    std::sort(sorted.data(), sorted.data() + 3);
    Vector3d expected = Eigen::JacobiSVD<Matrix3d>(A).singularValues();
    std::sort(expected.data(), expected.data() + 3);
    EXPECT_TRUE(sorted.isApprox(expected, 1e-12));
  }

  Matrix3d U, V;
  // Preset so that a write before the refusal would show.
  Vector3d S(7, 7, 7);
  const Matrix3d rank2{{1, 2, 3}, {2, 4, 6}, {0, 1, 1}};
  EXPECT_EQ(ins_mat_svddcmp(rank2.data(), 3, 3, U.data(), S.data(), V.data()), -1);
  EXPECT_EQ(S, Vector3d(7, 7, 7));
  const double A4[16] = {};
  EXPECT_EQ(ins_mat_svddcmp(A4, 4, 4, U.data(), S.data(), V.data()), -1);
}

// A body standing still on the Earth feels the Earth's turn and the opposite of gravity; one
// hundred seconds of it must keep it where it is, in both forms of the ECEF step.
TEST(Navkit, EcefMechanisationKeepsABodyAtRest) {
  const double pos[3] = {48.1 * kDeg, 11.6 * kDeg, 520};
  const double rpy[3] = {0.05, -0.1, 1.2};
  double xyz0[3], Cbe0[9], q0[4], g[3];
  ins_pos2ecef(pos, xyz0);
  ins_rpy2cbe(pos, rpy, Cbe0);
  ins_dcm2quat(Cbe0, q0);
  ins_gravity_ecef(xyz0, g);
  const double dt = 0.01;
  const Matrix3d Cbe = Eigen::Map<const Matrix3d>(Cbe0);
  // The gyros sense the Earth's rate about the ECEF z axis, turned into the body frame by the
  // transposed attitude and multiplied by the step to give an angle increment.
  const Vector3d dtheta = Cbe.transpose() * Vector3d(0, 0, 7.292115e-5 * dt);
  // At rest the accelerometers sense the reaction to gravity, hence the minus sign.
  const Vector3d dv = -Cbe.transpose() * Eigen::Map<const Vector3d>(g) * dt;

  // Each form integrates its own copy of the state, so an error in one cannot leak into the other.
  Vector3d xq = Eigen::Map<Vector3d>(xyz0), vq = Vector3d::Zero();
  Vector3d xc = xq, vc = vq;
  double q[4];
  std::copy_n(q0, 4, q);
  Matrix3d C = Cbe;
  for (int i = 0; i < 10000; ++i) {
    ins_nav_ecef_quat(dtheta.data(), dv.data(), xq.data(), vq.data(), q, dt);
    ins_nav_ecef_dcm(dtheta.data(), dv.data(), xc.data(), vc.data(), C.data(), dt);
  }
  // Normal gravity at the starting point is only exact there, so a slow drift remains.
  EXPECT_LT((xq - Eigen::Map<Vector3d>(xyz0)).norm(), 1e-3);
  EXPECT_LT(vq.norm(), 1e-4);
  EXPECT_LT((xc - Eigen::Map<Vector3d>(xyz0)).norm(), 1e-3);
  EXPECT_LT(vc.norm(), 1e-4);
  double Cq[9];
  ins_quat2dcm(q, Cq);
  // A body at rest on the Earth does not turn in the Earth-fixed frame, so the starting attitude
  // is also the expected final one.
  EXPECT_TRUE(Eigen::Map<Matrix3d>(Cq).isApprox(Cbe, 1e-9));
  EXPECT_TRUE(C.isApprox(Cbe, 1e-9));
}

// The two forms differ only in how they interpolate the attitude within the step.
TEST(Navkit, EcefMechanisationFormsAgreeWhileTurningAndAccelerating) {
  const double pos[3] = {-33.9 * kDeg, 18.4 * kDeg, 10};
  const double rpy[3] = {0, 0, 0.4};
  double x0[3], Cbe0[9], q[4], g[3];
  ins_pos2ecef(pos, x0);
  ins_rpy2cbe(pos, rpy, Cbe0);
  ins_dcm2quat(Cbe0, q);
  Matrix3d C = Eigen::Map<Matrix3d>(Cbe0);
  Vector3d xq = Eigen::Map<Vector3d>(x0), vq = Vector3d::Zero(), xc = xq, vc = vq;
  const double dt = 0.01;
  for (int i = 0; i < 1000; ++i) {
    // Gravity and attitude are taken from the matrix form before its step, and both forms get the
    // same increments. Any difference at the end then comes from the steps themselves.
    ins_gravity_ecef(xc.data(), g);
    // Turning at 20 deg/s about the body's down axis and pushing forward at 0.5 m/s².
    const Vector3d dtheta = Vector3d(0.001, -0.002, 20 * kDeg) * dt;
    const Vector3d dv = (-C.transpose() * Eigen::Map<Vector3d>(g) + Vector3d(0.5, 0, 0)) * dt;
    ins_nav_ecef_quat(dtheta.data(), dv.data(), xq.data(), vq.data(), q, dt);
    ins_nav_ecef_dcm(dtheta.data(), dv.data(), xc.data(), vc.data(), C.data(), dt);
  }
  double Cq[9];
  ins_quat2dcm(q, Cq);
  EXPECT_TRUE(Eigen::Map<Matrix3d>(Cq).isApprox(C, 1e-9));
  EXPECT_LT((vq - vc).norm(), 1e-5);
  EXPECT_LT((xq - xc).norm(), 1e-4);
  // Ten seconds of 0.5 m/s² along a heading turning at ω: |v| = 0.5·2·sin(ωT/2)/ω.
  const double w = 20 * kDeg;
  // After 10 s the heading has turned 200 degrees, so the speed is about 2.82 m/s and not the 5
  // m/s of a straight run. The formula leaves out the Earth's rotation and the small rates about
  // the other two axes, which the tolerance absorbs.
  EXPECT_NEAR(vc.norm(), 0.5 * 2 * std::sin(w * 10 / 2) / w, 0.02);
}

// The ends of the ranges differ: in radians -pi becomes pi, while in degrees 540 becomes -180 and
// not 180.
TEST(Navkit, WrapsAngles) {
  EXPECT_DOUBLE_EQ(ins_limit_rad_pi(-kPi), kPi);
  EXPECT_DOUBLE_EQ(ins_limit_rad_2pi(2 * kPi), 0);
  EXPECT_DOUBLE_EQ(ins_limit_deg_180(400), 40);
  EXPECT_DOUBLE_EQ(ins_limit_deg_180(540), -180);
  EXPECT_DOUBLE_EQ(ins_limit_deg_360(-30), 330);
}

// CartConvert's figures for two places.
TEST(Navkit, GeodesyAgreesWithCartConvert) {
  const struct {
    Vector3d geodetic;  // degrees, degrees, m
    Vector3d ecef;
  } places[] = {
      {{30.5, 114.4, 25}, {-2272220.980249, 5009083.348083, 3218267.234136}},
      {{-33.9, 151.2, 100}, {-4644018.761948, 2553070.919252, -3537301.122416}},
  };
  for (const auto& p : places) {
    const Vector3d pos(p.geodetic[0] * kDeg, p.geodetic[1] * kDeg, p.geodetic[2]);
    Vector3d xyz, back;
    ins_pos2ecef(pos.data(), xyz.data());
    EXPECT_LT((xyz - p.ecef).norm(), 1e-3);
    ins_ecef2pos(p.ecef.data(), back.data());
    // A millimetre on the ground expressed as an angle in radians, with an Earth radius of about
    // 6400 km.
    EXPECT_NEAR(back[0], pos[0], 1e-3 / 6.4e6);
    EXPECT_NEAR(back[2], pos[2], 1e-3);
  }
  // CartConvert -l 30.5 114.4 25 of 30.50001 114.40002 27.
  const Vector3d origin(30.5 * kDeg, 114.4 * kDeg, 25),
      there(30.50001 * kDeg, 114.40002 * kDeg, 27);
  // The difference comes as east, north, up in metres, although positions are latitude, longitude,
  // height.
  EXPECT_LT((diffpos(origin, there) - Vector3d(1.919986, 1.108614, 2.0)).norm(), 1e-3);
  // The reverse way: adding the same offset must lead back to the second point. The factors turn
  // the angle errors into metres.
  EXPECT_LT((lever_compen(origin, Vector3d(1.919986, 1.108614, 2.0), 0) - there)
                .cwiseProduct(Vector3d(6.4e6, 6.4e6, 1))
                .norm(),
            1e-3);
}

double push_all(ins_vector_s* v, std::initializer_list<double> values) {
  // x lives for one turn of the loop only, so the ring has to copy the value behind the pointer.
  for (double x : values) ins_vector_push_back(v, &x);
  return 0;
}

TEST(Navkit, RingVectorGrowsAndReusesItsSlots) {
  ins_vector_s* v = ins_vector_create(sizeof(double));
  push_all(v, {1, 2, 3});
  // The capacity grows beyond the three values held, leaving one slot free.
  EXPECT_EQ(v->capacity, 4u);
  push_all(v, {4});
  ins_vector_pop_front(v);
  // The ring was full before the front was popped, so the 5 goes into the freed slot. Reading the
  // data must still give the values in order as one contiguous run.
  push_all(v, {5});
  EXPECT_EQ(v->capacity, 4u);
  const auto* data = static_cast<const double*>(ins_vector_data(v));
  EXPECT_EQ(std::vector<double>(data, data + 4), (std::vector<double>{2, 3, 4, 5}));
  // Shrinking drops the oldest values: 2, 3, 4, 5 becomes 3, 4, 5.
  ins_vector_resize(v, 3);
  EXPECT_EQ(*static_cast<double*>(ins_vector_at(v, 0)), 3);
  EXPECT_EQ(ins_vector_at(v, 3), nullptr);
  ins_vector_release(v);
}

TEST(Navkit, RingStatistics) {
  const struct {
    std::initializer_list<double> values;
    double median, std;
    int robust_removed;
  } cases[] = {
      {{1, 3}, 2, 0, 0},
      {{1, 2, 3}, 2, 1, 0},
      {{4, 1, 3, 2}, 2.5, std::sqrt(5.0 / 3), 0},
      {{1, 1, 1, 10}, 1, 4.5, 1},  // a MAD of 0 takes only what deviates
      {{1, 2, 3, 100}, 2.5, 49.0068, 1},
  };
  for (const auto& c : cases) {
    ins_vector_s* v = ins_vector_create(sizeof(double));
    push_all(v, c.values);
    EXPECT_DOUBLE_EQ(ins_vector_double_median(v), c.median);
    EXPECT_NEAR(ins_vector_double_std(v), c.std, 1e-4);
    // Runs last because it removes values from the ring.
    EXPECT_EQ(ins_vector_double_robust(v), c.robust_removed);
    ins_vector_release(v);
  }
}

// The second-order Butterworth design by the bilinear transform.
TEST(Navkit, LowPassIsTheButterworthDesign) {
  EXPECT_EQ(ins_filter_lowpass_create(2, 10, 200), nullptr);
  EXPECT_EQ(ins_filter_lowpass_create(1, 10, 100), nullptr);
  ins_filter_s* f = ins_filter_lowpass_create(2, 10, 100);
  ASSERT_NE(f, nullptr);
  // K is the tangent of pi times cutoff over sampling rate, here 10/100.
  const double K = std::tan(kPi * 0.1), norm = 1 / (1 + std::sqrt(2.0) * K + K * K);
  const double b[3] = {K * K * norm, 2 * K * K * norm, K * K * norm};
  const double a[3] = {1, 2 * (K * K - 1) * norm, (1 - std::sqrt(2.0) * K + K * K) * norm};
  double x1 = 0, x2 = 0, y1 = 0, y2 = 0, y = 0;
  for (int i = 0; i < 200; ++i) {
    // The recursion starts with zero history, so the first output is b[0], about 0.067, and not
    // the input. The input then stays at 0.5, and with a gain of 1 for constant signals the output
    // settles there.
    const double x = i == 0 ? 1 : 0.5;
    const double expected = b[0] * x + b[1] * x1 + b[2] * x2 - a[1] * y1 - a[2] * y2;
    y = ins_filter_run(f, x);
    EXPECT_NEAR(y, expected, 1e-12);
    x2 = x1;
    x1 = x;
    y2 = y1;
    y1 = expected;
  }
  EXPECT_NEAR(y, 0.5, 1e-9);
  ins_filter_release(f);
}

// States are addressed by id, while ind gives the position of an id among the active ones.
// Positions follow the ids and not the order of adding: 5, 2, 9 end up at 1, 0, 2.
TEST(NavkitEkf, StatesComeAndGoWithTheirCovariance) {
  ins_ekf_s* ekf = ins_ekf_create(10, 3, 2);
  ASSERT_NE(ekf, nullptr);
  ins_ekf_addx(ekf, 5, 0.5, 4);
  ins_ekf_addx(ekf, 2, 0.2, 1);
  ins_ekf_addx(ekf, 9, 0.9, 9);
  EXPECT_EQ(ekf->ind[2], 0);
  EXPECT_EQ(ekf->ind[5], 1);
  EXPECT_EQ(ekf->ind[9], 2);
  ins_ekf_setP(ekf, 5, 9, 0.7);
  ins_ekf_setP(ekf, 9, 5, 0.7);
  EXPECT_EQ(ins_ekf_addx(ekf, 1, 0, 1), -1);  // full
  // Removing the first state moves the others up, so their covariances, including the one between
  // 5 and 9, must move along.
  ins_ekf_delx(ekf, 2);
  double v = 0;
  ins_ekf_getP(ekf, 5, 9, &v);
  EXPECT_EQ(v, 0.7);
  ins_ekf_getP(ekf, 9, 9, &v);
  EXPECT_EQ(v, 9);
  EXPECT_EQ(ekf->ind[5], 0);
  EXPECT_EQ(ins_ekf_getx(ekf, 2, &v), -1);

  EXPECT_EQ(ins_ekf_setfb_scale(ekf, 5, 1.2), -1);
  ins_ekf_setfb_scale(ekf, 5, 0.5);
  double target = 10;
  // Feedback subtracts the scaled share from the target and leaves the rest in the state: 10 - 0.5
  // * 0.5 = 9.75, with 0.25 remaining. A scale above 1 was refused and changed nothing.
  ins_ekf_fb(ekf, 5, &target);
  EXPECT_EQ(target, 9.75);
  ins_ekf_getx(ekf, 5, &v);
  EXPECT_EQ(v, 0.25);
  EXPECT_EQ(ins_ekf_setz_tag(ekf, "12345678"), -1);

  char small[40];
  EXPECT_LE(ins_ekf_print(ekf, small, sizeof small), 39);
  EXPECT_EQ(std::strlen(small), std::size_t(ins_ekf_print(ekf, small, sizeof small)));
  ins_ekf_release(ekf);
}

TEST(NavkitEkf, SageHusaAdaptsTheNoiseWithinItsBounds) {
  ins_ekf_s* ekf = ins_ekf_create(2, 1, 1);
  // State and covariance are zero, so the innovation is z itself and its square is the estimate of
  // the noise.
  ins_ekf_addx(ekf, 0, 0, 0);
  ins_ekf_setnz(ekf, 1);
  ins_ekf_setH(ekf, 0, 0, 1);
  const float lo[1] = {0.1f}, hi[1] = {1}, detect[1] = {3};
  ins_sagehusa_s* sh = ins_ekf_sagehusa_create(ekf, 1, 10, lo, hi, detect);
  double r = 0;
  // R starts at 1 and a new estimate has weight 0.1. For z = 0 the estimate is raised to the lower
  // bound 0.1 squared, giving 0.901. For z = 2 the square 4 exceeds the upper bound, so R goes to
  // 1 directly. z = 4 is beyond the detection limit of 3 and returns -1.
  for (const auto& [z, result, expected] : {std::tuple{0.0, 0, 0.9 * 1 + 0.1 * 0.01},
                                            std::tuple{2.0, 0, 1.0}, std::tuple{4.0, -1, 1.0}}) {
    ins_ekf_setz(ekf, 0, z);
    EXPECT_EQ(ins_ekf_sagehusa_setR(sh), result);
    ins_ekf_getR(ekf, 0, 0, &r);
    EXPECT_NEAR(r, expected, 1e-6);
  }
  ins_ekf_sagehusa_release(sh);
  int ids[3] = {1, 7, 0};
  EXPECT_EQ(ins_ekf_addnx(ekf, ids, 3), 0);  // 7 is out of range, 0 present, 1 would overfill
  ins_ekf_release(ekf);
}

TEST(NavkitEkf, GatedUpdateRefusesOutliers) {
  ins_ekf_s* ekf = ins_ekf_create(4, 2, 1);
  ins_ekf_addx(ekf, 0, 0, 1);
  ins_ekf_addx(ekf, 1, 0, 1);
  ins_ekf_setnz(ekf, 1);
  for (const auto& [z, result] : {std::pair{6.0, 0}, std::pair{25.0, -1}}) {
    ins_ekf_setH(ekf, 0, 0, 1);
    ins_ekf_setR(ekf, 0, 0, 1e-12);
    ins_ekf_setz(ekf, 0, z);
    // An accepted update moves the state and shrinks its variance to almost nothing, so both are
    // put back before the next case.
    ins_ekf_setxP(ekf, 0, 0, 1);
    EXPECT_EQ(ins_ekf_mu(ekf), result);
    double x = 0;
    ins_ekf_getx(ekf, 0, &x);
    // With almost no measurement noise the gain is near 1 and an accepted z becomes the state. Six
    // sigma still passes; at 25 the state stays at 0.
    EXPECT_NEAR(x, result == 0 ? z : 0, 1e-6);
  }
  ins_ekf_release(ekf);
}

}  // namespace
