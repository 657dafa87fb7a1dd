/*
 * Checks the filter's state arithmetic and its iterated update against results that can be worked
 * out by hand. The manifold tests take boxplus, boxminus and the levelling rotation to ordinary
 * and singular points. The filter tests feed in small measurement models built on positionFix, or
 * plain predictions, and compare the state, the covariance and the sequence of model calls.
 */
#include <gtest/gtest.h>

#include "libs/trajmap/odometry/filter/iterated_kalman.h"
#include "libs/trajmap/odometry/manifold/rotation.h"

namespace odom_filter {
namespace {

using Eigen::Vector3d;
using Increment = OdomState::Increment;
using Covariance = IteratedKalman::Covariance;

OdomState someState() {
  OdomState state;
  state.gravity.point = {0, 0, -manifold::kGravity};
  Increment offset = Increment::LinSpaced(-0.9, 0.7);
  offset.tail<8>() *= 0.01;
  state.boxplus(offset);
  return state;
}

TEST(Manifolds, BoxminusUndoesBoxplus) {
  OdomState at_the_pole = someState();
  at_the_pole.gravity.point = {-manifold::kGravity, 0, 0};
  for (const OdomState& start : {OdomState(), someState(), at_the_pole}) {
    // On both sides of the exponential's switch to a series.
    for (const double scale : {1e-3, 0.5}) {
      const Increment delta = Increment::LinSpaced(1.0, -0.8);
      OdomState moved = start;
      moved.boxplus(delta, scale);
      EXPECT_LT((moved.boxminus(start) - scale * delta).norm(), 1e-11);
      // The increment may only turn gravity, so its length has to survive the move.
      EXPECT_NEAR(moved.gravity.point.norm(), manifold::kGravity, 1e-12);
    }
  }
}

TEST(Manifolds, DifferencesAtTheirSingularities) {
  const manifold::SO3 turn = someState().attitude;
  // A quaternion and its negative stand for the same rotation, so their difference has to vanish.
  EXPECT_TRUE(turn.boxminus(manifold::SO3(Eigen::Quaterniond(-turn.coeffs()))).isZero());
  EXPECT_NEAR(manifold::SO3({0, 0, 0, 1}).boxminus({}).z(), M_PI, 1e-12);
  const manifold::S2 down = someState().gravity;
  EXPECT_TRUE(down.boxminus(down).isZero(0));
  // Between opposite directions no turning axis is unique, so the expected value is one fixed
  // answer, compared exactly.
  EXPECT_EQ(down.boxminus({-down.point}), Eigen::Vector2d(3.1415926, 0));
}

TEST(Manifolds, LevellingIsARotationOntoZForEveryDirection) {
  // The last direction is almost opposite to z, where the rotation axis is nearly undefined.
  for (const Vector3d& up : {Vector3d(0, 0, 9), {0, 0, -9}, {2, 0, 0}, {1, -2, 3}, {1e-7, 0, -1}}) {
    const Eigen::Matrix3d rotation = manifold::levellingRotation(up);
    EXPECT_TRUE((rotation * up.normalized()).isApprox(Vector3d::UnitZ(), 1e-6)) << up;
    EXPECT_TRUE(rotation.isUnitary(1e-6));
    // A reflection would pass the unitary check as well; only a determinant of +1 rules it out.
    EXPECT_NEAR(rotation.determinant(), 1, 1e-6);
  }
}

TEST(IteratedKalman, PredictsErrorsAsTheyReallyGrowButIgnoresThoseOfGravity) {
  constexpr double kDt = 0.002;
  constexpr double kError = 1e-5;
  const OdomInput input{.accel = {0.5, -1, 9}, .gyro = {0.4, -1.2, 0.9}};
  const auto predicted = [&](const OdomState& state, const Covariance& cov) {
    IteratedKalman kf;
    kf.set_state(state);
    kf.set_cov(cov);
    // Fifty steps of 2 ms cover 0.1 s, and zero process noise leaves the initial error as the sole
    // source of covariance.
    for (int i = 0; i < 50; ++i) kf.predict(kDt, ProcessNoise::Zero(), input);
    return kf;
  };

  for (int entry = 0; entry < OdomState::kDof; ++entry) {
    const Increment unit = Increment::Unit(entry);
    // With a single unit error as covariance, the prediction must give the outer product of that
    // error once grown. The grown error is measured independently, by predicting from a state
    // shifted by 1e-5 and dividing the difference by the same 1e-5.
    const IteratedKalman kf = predicted(someState(), unit * unit.transpose());
    OdomState wrong = someState();
    wrong.boxplus(unit, kError);
    const Increment grown =
        entry >= OdomState::kGravity
            ? unit
            : predicted(wrong, Covariance::Zero()).get_state().boxminus(kf.get_state()) / kError;
    EXPECT_LT((kf.get_cov() - grown * grown.transpose()).norm(), 1e-4) << entry;
  }
}

// Measures the position as (1, 2, 3) with three rows, and pads with zero rows.
IteratedKalman::MeasurementModel positionFix(int rows) {
  // Needs at least three rows. The count is captured by value because the returned model outlives
  // this call.
  return [rows](const OdomState& state, MeasurementExchange& data) {
    data.jacobian.setZero(rows, kObservedDof);
    data.jacobian.topLeftCorner<3, 3>().setIdentity();
    data.residuals.setZero(rows);
    data.residuals.head<3>() = Vector3d(1, 2, 3) - state.position;
  };
}

// A prior variance of 3 against a measurement variance of 1 gives a gain of 3 / (3 + 1) = 0.75.
// The velocity's x, tied to the position by a covariance of 2, moves by 2 / 4 * 1 = 0.5. The
// padding rows carry no information, so both row counts must agree.
TEST(IteratedKalman, BothFormsOfTheGainGiveTheLinearSolution) {
  Covariance prior = Covariance::Identity() * 3;
  prior(0, OdomState::kVelocity) = prior(OdomState::kVelocity, 0) = 2;
  for (const int rows : {22, 23}) {
    IteratedKalman kf;
    kf.set_cov(prior);
    kf.set_models(positionFix(rows), 3, Increment::Constant(0.001));
    kf.runIteratedUpdate(1.0);
    EXPECT_TRUE(kf.get_state().position.isApprox(0.75 * Vector3d(1, 2, 3)));
    EXPECT_TRUE(kf.get_state().velocity.isApprox(Vector3d(0.5, 0, 0)));
    EXPECT_TRUE(kf.get_cov().isApprox(prior - prior.leftCols<3>() * prior.topRows<3>() / 4));
  }
}

TEST(IteratedKalman, AsksForNewMatchesAfterAConvergedPassAndBeforeTheLast) {
  struct Case {
    std::vector<double> targets;  // of x, per pass; a pass converges if its target has not moved
    std::vector<bool> searches;
    int converged_passes;
  };
  // In the second case the first pass moves x from 0 to 1, so the next call is not a search; that
  // pass stays put, so the third call searches, and the second converged pass ends the update. In
  // the third case no pass converges, and the search comes with the fourth and last call.
  const Case cases[] = {{{0, 0}, {true, true}, 2},
                        {{1, 1, 1}, {true, false, true}, 2},
                        {{1, 2, 3, 4}, {true, false, false, true}, 0},
                        {{0, 1, 2, 3}, {true, true, false, false}, 1}};
  for (const Case& c : cases) {
    std::vector<bool> searches;
    const auto model = [&](const OdomState& state, MeasurementExchange& data) {
      positionFix(30)(state, data);
      // The flag is recorded after this line, so the size is still the index of the current pass.
      // A pass beyond the listed targets makes `at` throw.
      data.residuals.head<3>() = Vector3d(c.targets.at(searches.size()), 0, 0) - state.position;
      searches.push_back(data.converged);
    };
    IteratedKalman kf;
    kf.set_models(model, 3, Increment::Constant(0.001));
    // Against the filter's initial unit covariance this variance gives a gain of about 0.9999, so
    // x lands within the 0.001 limit of its target.
    const IteratedUpdateProfile profile = kf.runIteratedUpdate(1e-4);
    EXPECT_EQ(searches, c.searches);
    EXPECT_EQ(profile.model_calls, std::ssize(searches));
    EXPECT_EQ(profile.converged_passes, c.converged_passes);
  }
}

TEST(IteratedKalman, InvalidPassesChangeNothing) {
  const auto model = [](const OdomState& state, MeasurementExchange& data) {
    positionFix(30)(state, data);
    data.valid = false;
  };
  IteratedKalman kf;
  // No model has been set yet, so the empty function throws when it is called.
  EXPECT_THROW(kf.runIteratedUpdate(1.0), std::bad_function_call);
  kf.set_models(model, 3, Increment::Constant(0.001));
  // A limit of 3 iterations allows 4 calls of the model, and invalid passes use up all of them.
  EXPECT_EQ(kf.runIteratedUpdate(1.0).model_calls, 4);
  EXPECT_TRUE(kf.get_state().position.isZero(0));
  EXPECT_TRUE(kf.get_cov().isIdentity(0));
}

}  // namespace
}  // namespace odom_filter
