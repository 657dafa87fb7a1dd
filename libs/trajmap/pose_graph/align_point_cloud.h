#pragma once

#include <Eigen/Core>
#include <vector>

// The transform that carries a list of points onto a paired list (source point k onto target
// point k), for example control points in the SLAM frame onto their surveyed coordinates. Results
// map a source point s to R·s + t. The closed-form estimators print their result to standard
// output.
class AlignPointCloud {
 public:
  // Translation, rotation and scale; the scale is not applied to the returned rotation. The
  // identity, with an error line, for lists of unequal length, empty lists, or points that leave
  // the rotation undetermined (all on one line).
  Eigen::Matrix4d computeTransformationMatrix(const std::vector<Eigen::Vector3d>& source,
                                              const std::vector<Eigen::Vector3d>& target) const;

  // Translation and a turn about z, fitted in the horizontal plane; the height shift comes from
  // the centroids. The identity, with an error line, for lists of unequal length or empty lists.
  Eigen::Matrix4d computeTransformationMatrix4P(const std::vector<Eigen::Vector3d>& source,
                                                const std::vector<Eigen::Vector3d>& target) const;

  // Refines `transform` (the guess on entry) by iterative closest points; the lists need not be
  // paired. Unchanged if either list is empty.
  void alignByICP(const std::vector<Eigen::Vector3d>& source,
                  const std::vector<Eigen::Vector3d>& target, Eigen::Matrix4d& transform) const;
};
