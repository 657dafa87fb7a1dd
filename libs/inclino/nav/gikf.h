// The 15-state error-state Kalman filter of the tilt process: attitude, velocity, position, gyro
// bias and accelerometer bias errors of a StrapdownNav. Fixed-size, so nothing is allocated.
// Its covariance and transition also come in a 19-state layout.
#pragma once

#include "libs/inclino/input/epoch.h"
#include "libs/inclino/nav/strapdown.h"

namespace qz::inclino {

// The covariance and transition of an n-state layout: the 15 states of the filter (attitude,
// velocity, position, gyro bias, accelerometer bias errors), followed in the 19-state layout by
// four that the transition leaves constant and whose meaning is the owner's.
template <int N>
struct GIKFLayout {
  static_assert(N == 15 || N == 19, "the filter has a 15- and a 19-state layout");
  static constexpr int n = N;
  using Matrix = Eigen::Matrix<double, N, N, Eigen::RowMajor>;

  // P from nine deviations and the two bias deviations: in the 15-state layout the gyro's are
  // scaled by 0.1 first; the four extra states start at 0.01, 0.01, 0.01 and 0.0025.
  void setPxk(const double* std9, const Vector3d& gyro_bias_std, const Vector3d& acc_bias_std);
  // Phi = I + F·ts from the navigator's state; the extra states keep identity rows.
  void upPhi(const StrapdownNav& nav, double ts);

  Matrix P = Matrix::Zero(), Phi = Matrix::Identity();
};

extern template struct GIKFLayout<15>;
extern template struct GIKFLayout<19>;

class GIKF : public GIKFLayout<15> {
 public:
  static constexpr int kMaxObs = 6;
  using Vector = Eigen::Matrix<double, n, 1>;
  template <int kRows>
  using Jacobian = Eigen::Matrix<double, kRows, n, Eigen::RowMajor>;

  // 15 initial deviations, then the noise densities of attitude, velocity, gyro bias and
  // accelerometer bias.
  void kfinit(const double* p0_std, const Vector3d& w_att, const Vector3d& w_vel,
              const Vector3d& w_gyro_bias, const Vector3d& w_acc_bias);
  void upHk();
  // The diagonal of R from the epoch's noise; or its velocity part and r3 for the position.
  void resetRk2(const CLCData& epoch);
  void resetRK2(const CLCData& epoch, const Vector3d& r3);

  void TUpdate(double ts, int skip);
  // Each update leaves X, P as they were when the innovation covariance is singular, and says
  // whether it updated.
  bool MUpdate(const Eigen::Matrix<double, 6, 1>& z);
  bool MUpdate_position(const CLCData& epoch, const Vector3d& z);
  bool MUpdate_position(const CLCData& epoch, const Vector3d& z, const Vector3d& r3);
  bool MUpdate_posvel(const CLCData& epoch, const Eigen::Matrix<double, 6, 1>& z);
  bool MUpdate_posvel(const CLCData& epoch, const Eigen::Matrix<double, 6, 1>& z,
                      const Vector3d& r3);
  bool MUpdate_veloicty(const CLCData& epoch, const Vector3d& z);
  // Position, then velocity against zero.
  bool MUpdata_zerovelpos(const CLCData& epoch, const Eigen::Matrix<double, 6, 1>& z);
  // The body-x and body-z velocity; and the same after the three navigation-frame velocities.
  bool MUpdate_velconstraint(const StrapdownNav& nav, const Eigen::Vector2d& z);
  bool MUpdate_velvel(const StrapdownNav& nav, const Eigen::Matrix<double, 5, 1>& z);
  // The noise input matrix, which the prediction does not use.
  void rsetGk(const StrapdownNav& nav);
  // The filter owns no heap memory; copying it is kfequal, and nothing needs freeing.
  void kffree() {}
  bool MUpdate_zerovel(const Vector3d& z);
  bool MUpadte_zerovelyawconstraint(const Vector3d& att, const Eigen::Vector4d& z);

  // Applies scale·X to the navigator and clears X. Mode 1 drops attitude corrections of 0.0017 rad
  // or more; modes other than 0 and 1 correct nothing.
  void Feedback(StrapdownNav& nav, double scale, int mode);

  int m = 6;
  int kind = 156;
  Vector X = Vector::Zero();
  Matrix Q = Matrix::Zero();
  Jacobian<kMaxObs> H = Jacobian<kMaxObs>::Zero();
  Eigen::Matrix<double, kMaxObs, kMaxObs, Eigen::RowMajor> R = decltype(R)::Zero();
  Vector X_saved = Vector::Zero();
  Vector3d dpos_saved = Vector3d::Zero(), denu_saved = Vector3d::Zero();
  Matrix G = Matrix::Zero();

 private:
  Jacobian<2> velocity_rows(const StrapdownNav& nav) const;
  template <int kRows>
  bool update(const Jacobian<kRows>& H, const Eigen::Matrix<double, kRows, kRows>& R,
              const Eigen::Matrix<double, kRows, 1>& z, double symmetry = 0.5);
};

// The position variances of the epoch, widened by the innovation denu (east, north, up, m), or
// scaled by k².
Vector3d downgrade(const CLCData& epoch, const Vector3d& denu);
Vector3d downgrade(const CLCData& epoch, int k);
// The same widening, scaled down over the first fixed epochs; its counters are process-wide.
Vector3d DownGrade(const CLCData& epoch, const Vector3d& denu);
// Whether a GNSS velocity is slow enough, and close enough to the navigator's, to be used.
bool busegnssvel_walk(const Vector3d& vel_gnss, const Vector3d& dvel);

}  // namespace qz::inclino
