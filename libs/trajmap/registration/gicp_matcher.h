#pragma once

#include <vector>

#include "libs/trajmap/registration/cloud_kd_tree.h"
#include "libs/trajmap/registration/gicp_covariance.h"
#include "libs/trajmap/registration/gicp_solver_base.h"

namespace registration {

// Generalised ICP: minimises the Mahalanobis distances between nearest points, each of which has
// the covariance of its neighbourhood. Only x, y and z take part. It also honours PCL's maximum
// correspondence distance, by default unlimited.
//
// Trees and covariances belong to the cloud object: a cloud must not change while it is set. One
// thread at a time; the result does not depend on the number of workers.
//
// Instantiated for pcl::PointXYZ and pcl::PointXYZI.
template <typename PointSource, typename PointTarget = PointSource>
class GicpMatcher : public GicpSolverBase<PointSource, PointTarget> {
 public:
  using Base = GicpSolverBase<PointSource, PointTarget>;
  using SourceConstPtr = typename Base::PointCloudSourceConstPtr;
  using TargetConstPtr = typename Base::PointCloudTargetConstPtr;
  using Covariances = std::vector<Eigen::Matrix3d>;

  GicpMatcher();

  // 0, the default, is as many as OpenMP offers.
  void setWorkerThreads(int count);
  // The points from which a covariance is estimated, the point itself included.
  void setNeighbourCount(int count) { neighbour_count_ = count; }
  void setRegularisation(Regularisation method) { regularisation_ = method; }

  // Setting the current cloud again does nothing. An empty cloud throws std::runtime_error.
  void setInputSource(const SourceConstPtr& cloud) override;
  void setInputTarget(const TargetConstPtr& cloud) override;
  // Sets the source and keeps its covariances, for a caller that supplies them.
  void registerInputSource(const SourceConstPtr& cloud);

  // Keeps the trees and covariances of both.
  void swapSourceAndTarget() override;
  void clearSource() override;
  void clearTarget() override;

  // One per point. align() calculates those that are missing.
  void setSourceCovariances(Covariances list) { source_covariances_ = std::move(list); }
  void setTargetCovariances(Covariances list) { target_covariances_ = std::move(list); }
  const Covariances& getSourceCovariances() const { return source_covariances_; }
  const Covariances& getTargetCovariances() const { return target_covariances_; }
  void calculateSourceCovariances();
  void calculateTargetCovariances();

 protected:
  void computeTransformation(typename Base::PointCloudSource& output,
                             const Eigen::Matrix4f& guess) override;
  Linearisation linearize(const Eigen::Isometry3d& transform) override;
  double compute_error(const Eigen::Isometry3d& transform) override;

 private:
  static constexpr int kNoMatch = -1;

  struct Correspondence {
    int target = kNoMatch;
    Eigen::Matrix3d mahalanobis;
  };

  void update_correspondences(const Eigen::Isometry3d& transform);
  // Sums add(sum, moved source point, target minus it, Mahalanobis matrix) over the matches.
  template <typename Add>
  Linearisation sumOverMatches(const Eigen::Isometry3d& transform, Add add) const;

  CloudKdTree<PointSource> source_tree_;
  CloudKdTree<PointTarget> target_tree_;
  Covariances source_covariances_;
  Covariances target_covariances_;
  int worker_threads_ = 1;
  int neighbour_count_ = 20;
  Regularisation regularisation_ = Regularisation::Plane;
  std::vector<Correspondence> matches_;  // one per source point
};

extern template class GicpMatcher<pcl::PointXYZ, pcl::PointXYZ>;
extern template class GicpMatcher<pcl::PointXYZI, pcl::PointXYZI>;

}  // namespace registration
