/*
 * Estimates the navigator's errors and hands them back. The state order is attitude 0-2, velocity
 * 3-5, position 6-8, gyro bias 9-11 and accelerometer bias 12-14, and the block offsets rely on
 * it. After kfinit, upPhi builds the transition that TUpdate applies; the measurement updates
 * choose rows and noise and end in the private update. Feedback moves X into the navigator and
 * clears it. Because it subtracts velocity and position errors, z for those states must be
 * navigator minus reference.
 */
#include "libs/inclino/nav/gikf.h"

#include <cmath>
#include <cstdio>

namespace qz::inclino {
namespace {

constexpr double kGravityGradient = 9.7803267714;
constexpr double kFeedbackLimit = 0.0017;  // rad

// The epoch's noise diagonal holds velocity first, then position.
Vector3d position_variances(const CLCData& epoch) { return epoch.R.diagonal().tail<3>(); }

}  // namespace

void GIKF::kfinit(const double* p0_std, const Vector3d& w_att, const Vector3d& w_vel,
                  const Vector3d& w_gyro_bias, const Vector3d& w_acc_bias) {
  X.setZero();
  Phi.setIdentity();
  H.setZero();
  R.setZero();
  P = Eigen::Map<const Vector>(p0_std).cwiseAbs2().asDiagonal();
  Q.setZero();
  // Position gets no noise of its own; its uncertainty grows through the velocity block of Phi.
  Q.diagonal() << w_att.cwiseAbs2(), w_vel.cwiseAbs2(), Vector3d::Zero(), w_gyro_bias.cwiseAbs2(),
      w_acc_bias.cwiseAbs2();
  if (kind == 156) {
    R.diagonal() << 0.0225, 0.0225, 0.09, std::pow(p0_std[3] / 3, 2), std::pow(p0_std[4] / 3, 2),
        std::pow(p0_std[5] / 3, 2);
  }
}

template <int N>
void GIKFLayout<N>::setPxk(const double* std9, const Vector3d& gyro_bias_std,
                           const Vector3d& acc_bias_std) {
  const double gyro_scale = N == 15 ? 0.1 : 1;
  P.setZero();
  for (int i = 0; i < 9; ++i) P(i, i) = std9[i] * std9[i];
  for (int i = 0; i < 3; ++i) {
    P(9 + i, 9 + i) = gyro_scale * gyro_bias_std[i] * gyro_scale * gyro_bias_std[i];
    P(12 + i, 12 + i) = acc_bias_std[i] * acc_bias_std[i];
  }
  if constexpr (N == 19) {
    P(15, 15) = P(16, 16) = P(17, 17) = 0.01;
    P(18, 18) = 0.0025;
  }
}

template <int N>
void GIKFLayout<N>::upPhi(const StrapdownNav& nav, double ts) {
  const EarthModel& eth = nav.earth;
  const double tl = eth.tan_lat, secl = 1 / eth.cos_lat;
  const double rm = eth.rm_h, rn = eth.rn_h;
  const double ve = nav.vel[0], vn = nav.vel[1];
  const double wN = eth.w_ie[1], wU = eth.w_ie[2];

  Matrix3d Mp1, Mp2, Mav, Mpp;
  // Column 0 is latitude and column 2 height. Mp1 is how the Earth rate changes with latitude, Mp2
  // how the rate from moving over the curved Earth changes with position, and Mav how that rate
  // changes with velocity. Neither rate depends on longitude, so column 1 of Mp1 and Mp2 is zero.
  Mp1 << 0, 0, 0, -wU, 0, 0, wN, 0, 0;
  Mp2 << 0, 0, vn / (rm * rm), 0, 0, -ve / (rn * rn), ve * secl * secl / rn, 0,
      -ve * tl / (rn * rn);
  Mav << 0, -1 / rm, 0, 1 / rn, 0, 0, tl / rn, 0, 0;
  const Matrix3d Maa = askew(-eth.w_in);
  const Matrix3d Map = Mp1 + Mp2;
  const Matrix3d Mva = askew(nav.f_nav);
  const Matrix3d Mvv = askew(nav.vel) * Mav - askew(eth.w_ie + eth.w_in);
  // Mp1 counts twice, because the Coriolis term holds twice the Earth rate but the transport rate
  // once.
  Matrix3d Mvp = askew(nav.vel) * (Mp1 + Map);
  const double sl = eth.sin_lat, cl = eth.cos_lat;
  // Only the vertical row takes normal gravity's change with latitude and, on the next line, its
  // decrease with height.
  Mvp(2, 0) -= kGravityGradient * (0.01054188 * sl * cl + 9.30872e-5 * sl * sl * sl * cl);
  Mvp(2, 2) += 3.086e-6;
  Mpp << 0, 0, -vn / (rm * rm), ve * tl / eth.cl_rn_h, 0, -ve * secl / (rn * rn), 0, 0, 0;

  // The bias rows stay zero, so Phi keeps the biases constant and only Q lets them spread.
  Matrix F = Matrix::Zero();
  F.template block<3, 3>(0, 0) = Maa;
  F.template block<3, 3>(0, 3) = Mav;
  F.template block<3, 3>(0, 6) = Map;
  F.template block<3, 3>(0, 9) = -nav.dcm;
  F.template block<3, 3>(3, 0) = Mva;
  F.template block<3, 3>(3, 3) = Mvv;
  F.template block<3, 3>(3, 6) = Mvp;
  F.template block<3, 3>(3, 12) = nav.dcm;
  F.template block<3, 3>(6, 3) = nav.pos_rate_mat;
  F.template block<3, 3>(6, 6) = Mpp;
  Phi = Matrix::Identity() + F * ts;
}

template struct GIKFLayout<15>;
template struct GIKFLayout<19>;

// kfinit clears H, so this must come after it and before MUpdate. Rows are velocity, then
// position, an order that z and R must share.
void GIKF::upHk() {
  for (int i = 0; i < 6; ++i) H(i, 3 + i) = 1;
}

void GIKF::resetRk2(const CLCData& epoch) {
  for (int i = 0; i < 6; ++i) R(i, i) = epoch.R(i, i);
}

void GIKF::resetRK2(const CLCData& epoch, const Vector3d& r3) {
  for (int i = 0; i < 3; ++i) {
    R(i, i) = epoch.R(i, i);
    R(3 + i, 3 + i) = r3[i];
  }
}

void GIKF::TUpdate(double ts, int skip) {
  if (skip != 0) return;
  X = Phi * X;
  // Q is a density per second, hence the factor ts, which should be the one that built Phi.
  P = Phi * P * Phi.transpose() + Q * ts;
}

// X may already hold an earlier update, so the innovation is z - Hk·X and not z alone. With one
// state, P = 4, R = 1, X = 0 and z = 5: S = 5, K = 0.8, X becomes 4 and P becomes 4 - 0.8·5·0.8 =
// 0.8.
template <int kRows>
bool GIKF::update(const Jacobian<kRows>& Hk, const Eigen::Matrix<double, kRows, kRows>& Rk,
                  const Eigen::Matrix<double, kRows, 1>& z, double symmetry) {
  using Square = Eigen::Matrix<double, kRows, kRows>;
  const Eigen::Matrix<double, n, kRows> PHt = P * Hk.transpose();
  const Square S = Hk * PHt + Rk;
  const Eigen::FullPivLU<Square> lu(S);
  if (!lu.isInvertible()) return false;
  const Eigen::Matrix<double, n, kRows> K = PHt * lu.inverse();
  X += K * (z - Hk * X);
  P -= K * S * K.transpose();
  // Averaging with the transpose removes the asymmetry that rounding brings in; eval() copies
  // first, since P is also the target.
  P = (P + P.transpose().eval()) * symmetry;
  return true;
}

bool GIKF::MUpdate(const Eigen::Matrix<double, 6, 1>& z) { return update<6>(H, R, z); }

bool GIKF::MUpdate_position(const CLCData& epoch, const Vector3d& z) {
  Jacobian<3> Hk = Jacobian<3>::Zero();
  Hk.block<3, 3>(0, 6).setIdentity();
  return update<3>(Hk, position_variances(epoch).asDiagonal(), z);
}

bool GIKF::MUpdate_position(const CLCData&, const Vector3d& z, const Vector3d& r3) {
  Jacobian<3> Hk = Jacobian<3>::Zero();
  Hk.block<3, 3>(0, 6).setIdentity();
  // 0.4975 in place of 0.5 leaves P at 99.5 % of the symmetrised result.
  return update<3>(Hk, r3.asDiagonal(), z, 0.4975);
}

bool GIKF::MUpdate_posvel(const CLCData& epoch, const Eigen::Matrix<double, 6, 1>& z) {
  Jacobian<6> Hk = Jacobian<6>::Zero();
  Hk.block<6, 6>(0, 3).setIdentity();
  const Eigen::Matrix<double, 6, 1> r = epoch.R.diagonal();
  return update<6>(Hk, r.asDiagonal(), z);
}

bool GIKF::MUpdate_posvel(const CLCData& epoch, const Eigen::Matrix<double, 6, 1>& z,
                          const Vector3d& r3) {
  Jacobian<6> Hk = Jacobian<6>::Zero();
  Hk.block<6, 6>(0, 3).setIdentity();
  Eigen::Matrix<double, 6, 1> r;
  r << epoch.R.diagonal().head<3>(), r3;
  return update<6>(Hk, r.asDiagonal(), z);
}

bool GIKF::MUpdata_zerovelpos(const CLCData& epoch, const Eigen::Matrix<double, 6, 1>& z) {
  Jacobian<6> Hk = Jacobian<6>::Zero();
  // Position comes first here, unlike in MUpdate_posvel, and z must match. The velocity variance
  // 2.5e-5 is a deviation of 0.005 m/s.
  Hk.block<3, 3>(0, 6).setIdentity();
  Hk.block<3, 3>(3, 3).setIdentity();
  Eigen::Matrix<double, 6, 1> r;
  r << position_variances(epoch), Vector3d::Constant(2.5e-5);
  return update<6>(Hk, r.asDiagonal(), z);
}

// Linearises the body velocity dcmᵀ·v: velocity error enters through dcmᵀ, attitude error through
// -dcmᵀ·[v×]. The forward axis, row 1, is left out.
GIKF::Jacobian<2> GIKF::velocity_rows(const StrapdownNav& nav) const {
  const Matrix3d Cbn = nav.dcm.transpose();
  const Matrix3d M = Cbn * askew(nav.vel);
  Jacobian<2> Hk = Jacobian<2>::Zero();
  Hk.block<1, 3>(0, 0) = -M.row(0);
  Hk.block<1, 3>(0, 3) = Cbn.row(0);
  Hk.block<1, 3>(1, 0) = -M.row(2);
  Hk.block<1, 3>(1, 3) = Cbn.row(2);
  return Hk;
}

bool GIKF::MUpdate_velconstraint(const StrapdownNav& nav, const Eigen::Vector2d& z) {
  return update<2>(velocity_rows(nav), Eigen::Vector2d(0.01, 0.04).asDiagonal(), z);
}

bool GIKF::MUpdate_velvel(const StrapdownNav& nav, const Eigen::Matrix<double, 5, 1>& z) {
  Jacobian<5> Hk = Jacobian<5>::Zero();
  Hk.block<3, 3>(0, 3).setIdentity();
  Hk.block<2, 15>(3, 0) = velocity_rows(nav);
  Eigen::Matrix<double, 5, 1> r;
  r << 0.1, 0.1, 0.1, 0.1, 0;
  return update<5>(Hk, r.asDiagonal(), z);
}

void GIKF::rsetGk(const StrapdownNav& nav) {
  G.setZero();
  G.block<3, 3>(0, 0) = -nav.dcm;
  G.block<3, 3>(3, 3) = nav.dcm;
  for (int i = 9; i < 15; ++i) G(i, i) = 1;
}

bool GIKF::MUpdate_veloicty(const CLCData& epoch, const Vector3d& z) {
  Jacobian<3> Hk = Jacobian<3>::Zero();
  Hk.block<3, 3>(0, 3).setIdentity();
  const Vector3d r = epoch.R.diagonal().head<3>();
  return update<3>(Hk, r.asDiagonal(), z);
}

bool GIKF::MUpdate_zerovel(const Vector3d& z) {
  Jacobian<3> Hk = Jacobian<3>::Zero();
  Hk.block<3, 3>(0, 3).setIdentity();
  return update<3>(Hk, Vector3d::Constant(1e-4).asDiagonal(), z);
}

bool GIKF::MUpadte_zerovelyawconstraint(const Vector3d& att, const Eigen::Vector4d& z) {
  Jacobian<4> Hk = Jacobian<4>::Zero();
  Hk.block<3, 3>(0, 3).setIdentity();
  // Yaw depends on all three attitude errors once the body is pitched; at pitch 0 the row is (0,
  // 0, -1). The tangent rules out a pitch of ±90°.
  const double tp = std::tan(att[0]), sy = std::sin(att[2]), cy = std::cos(att[2]);
  Hk.block<1, 3>(3, 0) << -tp * sy, tp * cy, -1;
  const double yaw_sigma = 0.1 * nav_consts.deg;
  const Eigen::Vector4d r(1e-4, 1e-4, 1e-4, yaw_sigma * yaw_sigma);
  return update<4>(Hk, r.asDiagonal(), z);
}

void GIKF::Feedback(StrapdownNav& nav, double scale, int mode) {
  const Vector t = scale * X;
  if (mode == 0 || mode == 1) {
    Vector3d phi = t.head<3>();
    if (mode == 1) {
      for (int i = 0; i < 3; ++i) {
        // Too large an angle is dropped, not clamped, axis by axis: (0.001, 0.002, 0) becomes
        // (0.001, 0, 0). Only the yaw axis prints, saying that the heading correction is over the
        // limit.
        if (std::abs(phi[i]) >= kFeedbackLimit) {
          if (i == 2) std::puts("航向修正量超限");
          phi[i] = 0;
        }
      }
    }
    qdelphi(nav.quat, phi);
    nav.vel -= t.segment<3>(3);
    nav.pos -= t.segment<3>(6);
    nav.gyro_bias += t.segment<3>(9);
    nav.acc_bias += t.segment<3>(12);
  }
  // Cleared in any mode, so a correction that was dropped or scaled down is not carried over.
  X.setZero();
}

Vector3d downgrade(const CLCData& epoch, const Vector3d& denu) {
  const double Re2 = nav_consts.equatorial_radius * nav_consts.equatorial_radius;
  const Vector3d var = position_variances(epoch);
  const double dE2 = denu[0] * denu[0], dN2 = denu[1] * denu[1], dU2 = denu[2] * denu[2];
  // The horizontal variances are in rad² and the offsets in metres, so Re2 bridges them. A north
  // offset of 6.4 m is about 1e-6 rad and replaces a latitude variance below about 1e-12.
  return {dN2 > var[0] * Re2 ? dN2 / Re2 : var[0], dE2 > var[1] * Re2 ? dE2 / Re2 : var[1],
          std::max(var[2], dU2)};
}

Vector3d downgrade(const CLCData& epoch, int k) {
  return double(k) * double(k) * position_variances(epoch);
}

Vector3d DownGrade(const CLCData& epoch, const Vector3d& denu) {
  static int fixed = 0, not_fixed = 0;
  if (epoch.status == kRtkFixed) {
    not_fixed = 0;
    ++fixed;
    // k runs from 5 down to 1, so the variances are scaled by 25, 16, 9, 4 and 1, then used as
    // they are from the sixth fixed epoch. One epoch of another status starts this over.
    return fixed <= 5 ? downgrade(epoch, 6 - fixed) : position_variances(epoch);
  }
  fixed = 0;
  ++not_fixed;
  return not_fixed <= 99 ? downgrade(epoch, denu) : position_variances(epoch);
}

bool busegnssvel_walk(const Vector3d& v, const Vector3d& dv) {
  return std::abs(v[0]) < 2.5 && std::abs(v[1]) < 2.5 && std::abs(v[2]) < 3 &&
         std::abs(dv[0]) < 1 && std::abs(dv[1]) < 1 && std::abs(dv[2]) < 2;
}

}  // namespace qz::inclino
