/*
 * Supplies the cost that the base class minimises when it aligns two clouds. An alignment enters
 * through computeTransformation, which fills in missing covariances and hands over to the base's
 * loop. Each iteration calls linearize, which pairs source points with their nearest target points
 * and keeps the pairs in matches_; compute_error then reuses those pairs and their weights, so it
 * has to follow a linearize on the same clouds. Trees and covariances outlive an alignment, so
 * that aligning the same clouds again does not recompute them.
 */
#include "libs/trajmap/registration/gicp_matcher.h"

#include <omp.h>

#include <algorithm>
#include <limits>
#include <utility>

namespace registration {
namespace {

// Sums are formed per block of this many points and joined in order, so that their rounding does
// not depend on the workers.
constexpr std::size_t kBlockPoints = 128;

template <typename PointT>
Eigen::Vector3d positionOf(const PointT& point) {
  return {point.x, point.y, point.z};
}

// Divides the scatter about the mean by n, not n - 1, so a single neighbour gives a zero matrix
// instead of a division by zero. With no neighbours the identity stands in.
template <typename PointT>
Eigen::Matrix3d covarianceOf(const pcl::PointCloud<PointT>& cloud,
                             const std::vector<int>& indices) {
  if (indices.empty()) return Eigen::Matrix3d::Identity();
  const auto count = static_cast<double>(indices.size());
  Eigen::Vector3d mean = Eigen::Vector3d::Zero();
  for (const int index : indices) mean += positionOf(cloud[index]);
  mean /= count;
  Eigen::Matrix3d scatter = Eigen::Matrix3d::Zero();
  for (const int index : indices) {
    const Eigen::Vector3d offset = positionOf(cloud[index]) - mean;
    scatter += offset * offset.transpose();
  }
  return scatter / count;
}

// Returns one covariance per point, in cloud order. The tree is rebuilt only if it holds another
// cloud, as it can after registerInputSource.
template <typename PointT>
std::vector<Eigen::Matrix3d> calculate_covariances(
    const typename pcl::PointCloud<PointT>::ConstPtr& cloud, CloudKdTree<PointT>& tree,
    int neighbour_count, Regularisation method, int workers) {
  if (tree.getInputCloud() != cloud) tree.setInputCloud(cloud);
  std::vector<Eigen::Matrix3d> covariances(cloud->size());
#pragma omp parallel num_threads(workers)
  {
    // Each thread reuses its own search buffers, and each iteration writes only its own element of
    // covariances, so no lock is needed.
    std::vector<int> neighbours;
    std::vector<float> distances;
#pragma omp for schedule(guided, 8) nowait
    for (std::size_t i = 0; i < cloud->size(); ++i) {
      tree.nearestKSearch((*cloud)[i], neighbour_count, neighbours, distances);
      covariances[i] = regularise(covarianceOf(*cloud, neighbours), method);
    }
  }
  return covariances;
}

}  // namespace

template <typename PointSource, typename PointTarget>
GicpMatcher<PointSource, PointTarget>::GicpMatcher() {
  this->reg_name_ = "GicpMatcher";
  // Far enough below the largest double that update_correspondences can square it without
  // overflow.
  this->corr_dist_threshold_ = std::numeric_limits<float>::max();
  setWorkerThreads(0);
}

template <typename PointSource, typename PointTarget>
void GicpMatcher<PointSource, PointTarget>::setWorkerThreads(int count) {
  // A negative count is treated like 0. OpenMP's maximum is read here, so changing it later has no
  // effect until the next call.
  worker_threads_ = count > 0 ? count : omp_get_max_threads();
}

template <typename PointSource, typename PointTarget>
void GicpMatcher<PointSource, PointTarget>::setInputSource(const SourceConstPtr& cloud) {
  if (this->input_ == cloud) return;
  Base::setInputSource(cloud);
  // Covariances of the old cloud would pass the size check in computeTransformation if both clouds
  // had equally many points.
  source_covariances_.clear();
  source_tree_.setInputCloud(cloud);
}

template <typename PointSource, typename PointTarget>
void GicpMatcher<PointSource, PointTarget>::setInputTarget(const TargetConstPtr& cloud) {
  if (this->target_ == cloud) return;
  Base::setInputTarget(cloud);
  target_covariances_.clear();
  target_tree_.setInputCloud(cloud);
}

// Leaves source_tree_ as it was: alignment searches only the target tree, and
// calculate_covariances refreshes the source tree should it be needed.
template <typename PointSource, typename PointTarget>
void GicpMatcher<PointSource, PointTarget>::registerInputSource(const SourceConstPtr& cloud) {
  if (this->input_ != cloud) Base::setInputSource(cloud);
}

template <typename PointSource, typename PointTarget>
void GicpMatcher<PointSource, PointTarget>::swapSourceAndTarget() {
  this->input_.swap(this->target_);
  // PCL keeps a target tree of its own, which getFitnessScore() searches; the flag makes the next
  // align() rebuild it for the new target.
  this->source_cloud_updated_ = this->target_cloud_updated_ = true;
  std::swap(source_tree_, target_tree_);
  source_covariances_.swap(target_covariances_);
  // The stored pairs hold indices into the former target; the next linearize finds new ones.
  matches_.clear();
}

template <typename PointSource, typename PointTarget>
void GicpMatcher<PointSource, PointTarget>::clearSource() {
  // With input_ reset, setting the same cloud again counts as a change and prepares the tree anew.
  this->input_.reset();
  source_covariances_.clear();
}

template <typename PointSource, typename PointTarget>
void GicpMatcher<PointSource, PointTarget>::clearTarget() {
  this->target_.reset();
  target_covariances_.clear();
}

template <typename PointSource, typename PointTarget>
void GicpMatcher<PointSource, PointTarget>::calculateSourceCovariances() {
  source_covariances_ = calculate_covariances(this->input_, source_tree_, neighbour_count_,
                                              regularisation_, worker_threads_);
}

template <typename PointSource, typename PointTarget>
void GicpMatcher<PointSource, PointTarget>::calculateTargetCovariances() {
  target_covariances_ = calculate_covariances(this->target_, target_tree_, neighbour_count_,
                                              regularisation_, worker_threads_);
}

template <typename PointSource, typename PointTarget>
void GicpMatcher<PointSource, PointTarget>::computeTransformation(
    typename Base::PointCloudSource& output, const Eigen::Matrix4f& guess) {
  // Only the sizes are compared. After a change of neighbour count or regularisation, existing
  // covariances stay in use until they are recalculated explicitly or a new cloud is set.
  if (source_covariances_.size() != this->input_->size()) calculateSourceCovariances();
  if (target_covariances_.size() != this->target_->size()) calculateTargetCovariances();
  // Supplied covariances skip the calculation that would have refreshed the tree, yet the
  // correspondence search depends on it.
  if (target_tree_.getInputCloud() != this->target_) target_tree_.setInputCloud(this->target_);
  Base::computeTransformation(output, guess);
}

template <typename PointSource, typename PointTarget>
void GicpMatcher<PointSource, PointTarget>::update_correspondences(
    const Eigen::Isometry3d& transform) {
  const Eigen::Isometry3f single = transform.cast<float>();
  const Eigen::Matrix3d rotation = transform.linear();
  // Compared with squared search distances, which saves a root per point. A pair exactly at the
  // limit is rejected.
  const double max_squared_distance = this->corr_dist_threshold_ * this->corr_dist_threshold_;
  matches_.resize(this->input_->size());
#pragma omp parallel num_threads(worker_threads_)
  {
    std::vector<int> nearest;
    std::vector<float> distances;
#pragma omp for schedule(guided, 8) nowait
    for (std::size_t i = 0; i < matches_.size(); ++i) {
      PointTarget query;
      query.getVector3fMap() = single * Eigen::Vector3f((*this->input_)[i].getVector3fMap());
      Correspondence& match = matches_[i];
      // The slot may still hold the previous iteration's pair, so it is reset before the two early
      // exits, which leave the point out of the sums.
      match.target = kNoMatch;
      if (target_tree_.nearestKSearch(query, 1, nearest, distances) == 0) continue;
      if (distances[0] >= max_squared_distance) continue;
      match.target = nearest[0];
      // The source covariance is turned into the target's frame before the two are added. Two flat
      // neighbourhoods with normals along z give diag(2, 2, 2e-3), whose inverse is diag(0.5, 0.5,
      // 500): an offset along the normal costs a thousand times as much as one in the plane.
      match.mahalanobis = (target_covariances_[match.target] +
                           rotation * source_covariances_[i] * rotation.transpose())
                              .inverse();
    }
  }
}

template <typename PointSource, typename PointTarget>
template <typename Add>
Linearisation GicpMatcher<PointSource, PointTarget>::sumOverMatches(
    const Eigen::Isometry3d& transform, Add add) const {
  // Rounded up so that the last block may be short: 300 matches give (300 + 127) / 128 = 3 blocks
  // of 128, 128 and 44. Each block is summed by one thread alone.
  std::vector<Linearisation> blocks((matches_.size() + kBlockPoints - 1) / kBlockPoints);
#pragma omp parallel for num_threads(worker_threads_) schedule(static)
  for (std::size_t block = 0; block < blocks.size(); ++block) {
    const std::size_t end = std::min(matches_.size(), (block + 1) * kBlockPoints);
    for (std::size_t i = block * kBlockPoints; i < end; ++i) {
      const Correspondence& match = matches_[i];
      if (match.target == kNoMatch) continue;
      const Eigen::Vector3d moved = transform * positionOf((*this->input_)[i]);
      add(blocks[block], moved, positionOf((*this->target_)[match.target]) - moved,
          match.mahalanobis);
    }
  }
  Linearisation total;
  for (const Linearisation& block : blocks) {
    total.hessian += block.hessian;
    total.gradient += block.gradient;
    total.error += block.error;
  }
  return total;
}

template <typename PointSource, typename PointTarget>
Linearisation GicpMatcher<PointSource, PointTarget>::linearize(const Eigen::Isometry3d& transform) {
  update_correspondences(transform);
  return sumOverMatches(transform, [](Linearisation& sum, const Eigen::Vector3d& moved,
                                      const Eigen::Vector3d& error, const Eigen::Matrix3d& weight) {
    Eigen::Matrix<double, 3, 6> jacobian;
    // The error is target minus moved point, so a small rotation w and translation t change it by
    // moved x w - t. The left half is therefore the cross-product matrix of moved; for (1, 2, 3)
    // its first row is (0, -3, 2).
    jacobian << Eigen::Matrix3d::Identity().rowwise().cross(moved), -Eigen::Matrix3d::Identity();
    const Eigen::Matrix<double, 6, 3> weighted = jacobian.transpose() * weight;
    // The factor 2 of the derivatives is left out of both the Hessian and the gradient, so it
    // cancels when the step is solved.
    sum.hessian.noalias() += weighted * jacobian;
    sum.gradient.noalias() += weighted * error;
    sum.error += error.dot(weight * error);
  });
}

// The pairs and weights are those of the last linearize, even though the transform differs, which
// makes the result comparable with that linearisation's error.
template <typename PointSource, typename PointTarget>
double GicpMatcher<PointSource, PointTarget>::compute_error(const Eigen::Isometry3d& transform) {
  const auto add = [](Linearisation& sum, const Eigen::Vector3d& /*moved*/,
                      const Eigen::Vector3d& error,
                      const Eigen::Matrix3d& weight) { sum.error += error.dot(weight * error); };
  return sumOverMatches(transform, add).error;
}

// The templates are defined in this source file, so a further pair of point types needs a line
// here and an extern one in the header.
template class GicpMatcher<pcl::PointXYZ, pcl::PointXYZ>;
template class GicpMatcher<pcl::PointXYZI, pcl::PointXYZI>;

}  // namespace registration
