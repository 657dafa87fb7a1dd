// The marginalisation prior against the full solve it stands for.
#include "libs/trajmap/fusion/schur_prior.h"

#include <ceres/ceres.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <random>

namespace {

using Eigen::Matrix3d;
using Eigen::Vector3d;

// r = Σ A_k x_k − b.
class LinearTerm final : public ceres::CostFunction {
 public:
  // Blocks of 3 values unless `sizes` says otherwise; a wider block's first 3 values count.
  LinearTerm(std::vector<Matrix3d> matrices, Vector3d target, std::vector<int> sizes = {})
      : matrices_(std::move(matrices)), target_(target) {
    // A block left out of `sizes` gets 3 values: an empty list makes every block 3 wide, while {7,
    // 3} is kept as given for a pose and a point.
    set_num_residuals(3);
    sizes.resize(matrices_.size(), 3);
    *mutable_parameter_block_sizes() = sizes;
  }

  bool Evaluate(double const* const* x, double* residuals, double** jacobians) const override {
    Vector3d r = -target_;
    // `Vector3d(x[k])` copies three values from the block's start, so a 7-wide pose block enters
    // with its translation and its quaternion has no effect.
    for (std::size_t k = 0; k < matrices_.size(); ++k) r += matrices_[k] * Vector3d(x[k]);
    Eigen::Map<Vector3d> out(residuals);
    out = r;
    for (std::size_t k = 0; jacobians != nullptr && k < matrices_.size(); ++k) {
      // Ceres passes a null entry for a block whose derivative it doesn't need, for instance one
      // held constant. The outer pointer is null when it wants residuals alone, which the loop
      // condition covers.
      if (jacobians[k] == nullptr) continue;
      const int width = parameter_block_sizes()[k];
      Eigen::Map<Eigen::Matrix<double, 3, Eigen::Dynamic, Eigen::RowMajor>> jacobian(jacobians[k],
                                                                                     3, width);
      // Ceres hands over the buffer with no promise about its contents. For a 7-wide block the
      // matrix fills columns 0 to 2, so columns 3 to 6 have to be cleared here.
      jacobian.setZero();
      jacobian.leftCols<3>() = matrices_[k];
    }
    return true;
  }

 private:
  std::vector<Matrix3d> matrices_;
  Vector3d target_;
};

// `blocks` holds state numbers in the order of the cost's matrices. The cost is shared because the
// same object serves both the full problem and either the prior or the window problem.
struct Term {
  std::shared_ptr<ceres::CostFunction> cost;
  std::vector<int> blocks;
};

// The tolerances are this tight so that the 1e-6 comparison measures the prior and not an early
// stop of the solver. Running out of iterations still counts as usable. A failed ASSERT returns
// from this helper alone, and the calling test runs on.
void solve(ceres::Problem& problem) {
  ceres::Solver::Options options;
  options.function_tolerance = 1e-16;
  options.gradient_tolerance = 1e-16;
  options.parameter_tolerance = 1e-16;
  options.max_num_iterations = 100;
  ceres::Solver::Summary summary;
  ceres::Solve(options, &problem, &summary);
  ASSERT_TRUE(summary.IsSolutionUsable()) << summary.BriefReport();
}

// The costs belong to shared pointers or to the stack. With Ceres' default ownership the problem
// would delete them a second time.
ceres::Problem::Options borrowing() {
  ceres::Problem::Options options;
  options.cost_function_ownership = ceres::DO_NOT_TAKE_OWNERSHIP;
  options.manifold_ownership = ceres::DO_NOT_TAKE_OWNERSHIP;
  return options;
}

// Solves all 8 states together, then folds states 0 to 2 into a prior and solves the other 5 with
// it. The terms are linear, so eliminating states loses nothing and both solutions must agree
// wherever the prior was linearised.
TEST(SchurPrior, ReproducesTheFullSolveOnALinearChain) {
  constexpr int kStates = 8;
  constexpr int kDropped = 3;
  std::mt19937 random(3);
  std::normal_distribution<double> normal;
  const auto matrix = [&] {
    // Twice the identity with noise of 0.3 per entry keeps the matrices well away from singular,
    // so that each state is well determined.
    Matrix3d m = Matrix3d::Identity() * 2;
    for (int i = 0; i < 9; ++i) m(i / 3, i % 3) += 0.3 * normal(random);
    return m;
  };
  const auto vector = [&] { return Vector3d(normal(random), normal(random), normal(random)); };

  // A prior on the first state, steps between neighbours and a weak fix of every state.
  std::vector<Term> terms;
  terms.push_back({std::make_shared<LinearTerm>(std::vector<Matrix3d>{matrix()}, vector()), {0}});
  for (int i = 0; i + 1 < kStates; ++i) {
    terms.push_back(
        {std::make_shared<LinearTerm>(std::vector<Matrix3d>{-matrix(), matrix()}, vector()),
         {i, i + 1}});
  }
  // The factor 0.2 gives these terms about 0.04 of the information of the others, as the weight
  // goes with the square.
  for (int i = 0; i < kStates; ++i) {
    terms.push_back(
        {std::make_shared<LinearTerm>(std::vector<Matrix3d>{0.2 * matrix()}, vector()), {i}});
  }

  std::array<Vector3d, kStates> full;
  for (Vector3d& state : full) state = vector();
  std::array<Vector3d, kStates> window = full;  // the same start, away from the optimum
  {
    ceres::Problem problem(borrowing());
    for (const Term& term : terms) {
      std::vector<double*> blocks;
      for (const int b : term.blocks) blocks.push_back(full[b].data());
      problem.AddResidualBlock(term.cost.get(), nullptr, blocks);
    }
    solve(problem);
  }

  auto prior = std::make_shared<SchurPrior>();
  for (int i = 0; i < kStates; ++i) prior->setBlockId(window[i].data(), i);
  std::vector<const Term*> remaining;
  for (const Term& term : terms) {
    auto info = std::make_shared<PriorTerm>();
    info->cost_function = term.cost;
    // Drop indices are positions in the term's own block list, not state numbers: the step {1, 2}
    // drops {0, 1}, the step {2, 3} drops {0}, and {3, 4} drops nothing.
    for (std::size_t k = 0; k < term.blocks.size(); ++k) {
      info->parameter_blocks.push_back(window[term.blocks[k]].data());
      if (term.blocks[k] < kDropped) info->drop_indices.push_back(static_cast<int>(k));
    }
    // Each term goes to exactly one side, or its information would be counted twice or lost. Here
    // 7 terms enter the prior (the first-state term, 3 steps, 3 fixes) and 9 remain.
    if (info->drop_indices.empty()) {
      remaining.push_back(&term);
    } else {
      prior->addPriorTerm(info);
    }
  }
  ASSERT_TRUE(prior->linearize());
  ASSERT_TRUE(prior->isValid());
  EXPECT_EQ(prior->margDim(), 3 * kDropped);
  EXPECT_EQ(prior->keepDim(), 3);  // only the state after the dropped ones is touched

  ceres::Problem problem(borrowing());
  for (const Term* term : remaining) {
    std::vector<double*> blocks;
    for (const int b : term->blocks) blocks.push_back(window[b].data());
    problem.AddResidualBlock(term->cost.get(), nullptr, blocks);
  }
  SchurPriorCost prior_cost(prior);
  // The kept block is `window[3]` itself, by address, so the prior acts on the same variable as
  // the remaining terms.
  problem.AddResidualBlock(&prior_cost, nullptr, prior->keepBlockAddresses());
  solve(problem);
  double worst = 0;
  // The dropped states are not part of the second problem and still hold their starting values, so
  // the comparison begins after them.
  for (int i = kDropped; i < kStates; ++i) {
    EXPECT_LT((window[i] - full[i]).norm(), 1e-6) << "state " << i;
    worst = std::max(worst, (window[i] - full[i]).norm());
  }
  std::printf("window solve against the full solve: %.3g at most\n", worst);
}

// r = 2 vec(q) of a pose block, its Jacobian by the rotation perturbation taken as the identity.
class TurnTerm final : public ceres::SizedCostFunction<3, 7> {
 public:
  bool Evaluate(double const* const* x, double* residuals, double** jacobians) const override {
    // The pose block is laid out as x, y, z, then the quaternion as x, y, z, w, so its vector part
    // starts at index 3.
    for (int i = 0; i < 3; ++i) residuals[i] = 2 * x[0][3 + i];
    if (jacobians != nullptr && jacobians[0] != nullptr) {
      Eigen::Map<Eigen::Matrix<double, 3, 7, Eigen::RowMajor>> jacobian(jacobians[0]);
      jacobian.setZero();
      jacobian.middleCols<3>(3).setIdentity();
    }
    return true;
  }
};

// The starting pose is turned by 0.4 rad about z, as the quaternion holds the half angle 0.2.
// Eliminating the point leaves a pull of the position towards (1, 1, 1) with half the information
// of one term: 1 − 1 · 1 / 2.
TEST(SchurPrior, PoseBlocksMeasureTheirChangeOnTheTangentSpace) {
  // A pose tied to a dropped point that is fixed to a place, and its turn held.
  std::array<double, 7> pose = {1, 2, 3, 0, 0, std::sin(0.2), std::cos(0.2)};
  Vector3d point(0.5, 0.5, 0.5);
  auto prior = std::make_shared<SchurPrior>();
  prior->setBlockId(pose.data(), 0);
  prior->setBlockId(point.data(), 1);
  auto tie = std::make_shared<PriorTerm>();
  tie->cost_function = std::make_shared<LinearTerm>(
      std::vector<Matrix3d>{Matrix3d::Identity(), -Matrix3d::Identity()}, Vector3d::Zero(),
      std::vector<int>{7, 3});
  tie->parameter_blocks = {pose.data(), point.data()};
  // The point is the second block of this term but the first block of `fix`, hence index 1 here
  // and 0 there.
  tie->drop_indices = {1};
  auto fix = std::make_shared<PriorTerm>();
  fix->cost_function =
      std::make_shared<LinearTerm>(std::vector<Matrix3d>{Matrix3d::Identity()}, Vector3d::Ones());
  fix->parameter_blocks = {point.data()};
  fix->drop_indices = {0};
  auto turn = std::make_shared<PriorTerm>();
  turn->cost_function = std::make_shared<TurnTerm>();
  turn->parameter_blocks = {pose.data()};
  prior->addPriorTerm(tie);
  prior->addPriorTerm(fix);
  // This term drops nothing and still goes into the prior. Without it the rotation would have no
  // information, and the check below that a turn changes the residual would fail.
  prior->addPriorTerm(turn);
  ASSERT_TRUE(prior->linearize());
  // The block is stored with 7 values but has 6 degrees of freedom, which is why the two sizes
  // differ.
  ASSERT_EQ(prior->keepBlockSizes(), std::vector<int>{7});
  EXPECT_EQ(prior->keepDim(), 6);

  SchurPriorCost cost(prior);
  const auto evaluate = [&](const std::array<double, 7>& at, double* jacobian = nullptr) {
    Eigen::VectorXd residuals(6);
    const double* parameters[] = {at.data()};
    double* jacobians[] = {jacobian};
    // EXPECT is needed here because ASSERT returns void, which a lambda returning a vector can't
    // do.
    EXPECT_TRUE(cost.Evaluate(parameters, residuals.data(), jacobian ? jacobians : nullptr));
    return residuals;
  };
  Eigen::Matrix<double, 6, 7, Eigen::RowMajor> jacobian;
  // At the linearisation point the change is zero, so the residual is the stored one. The last
  // Jacobian column belongs to w, which has no tangent direction of its own.
  EXPECT_LT((evaluate(pose, jacobian.data()) - prior->linearizedResidual()).norm(), 1e-12);
  EXPECT_TRUE(jacobian.col(6).isZero());

  // Turned a little: the same change whichever sign the quaternion has.
  const Eigen::Quaterniond q =
      Eigen::Quaterniond(pose[6], pose[3], pose[4], pose[5]) *
      Eigen::Quaterniond(Eigen::AngleAxisd(0.05, Vector3d(1, 2, 0).normalized()));
  std::array<double, 7> turned = pose;
  std::array<double, 7> flipped = pose;
  for (int i = 0; i < 4; ++i) {
    // `coeffs()` yields x, y, z, w like the pose block, whereas the constructor above takes w
    // first.
    turned[3 + i] = q.coeffs()[i];
    flipped[3 + i] = -q.coeffs()[i];
  }
  const Eigen::VectorXd at_turned = evaluate(turned);
  // Shows that the turn reaches the residual at all; otherwise the sign check below would pass for
  // a cost that ignores rotation.
  EXPECT_GT((at_turned - prior->linearizedResidual()).norm(), 1e-3);
  EXPECT_LT((evaluate(flipped) - at_turned).norm(), 1e-12);
}

// Success of `linearize()` doesn't imply a usable prior: with nothing to drop it returns true and
// leaves the Jacobian empty, so `isValid()` has to be asked as well.
TEST(SchurPrior, NothingDroppedMakesNoPrior) {
  Vector3d state(1, 2, 3);
  SchurPrior prior;
  prior.setBlockId(state.data(), 0);
  auto term = std::make_shared<PriorTerm>();
  term->cost_function =
      std::make_shared<LinearTerm>(std::vector<Matrix3d>{Matrix3d::Identity()}, Vector3d::Zero());
  term->parameter_blocks = {state.data()};
  prior.addPriorTerm(term);
  EXPECT_TRUE(prior.linearize());
  EXPECT_FALSE(prior.isValid());
  EXPECT_EQ(prior.linearizedJacobian().size(), 0);
}

}  // namespace
