#pragma once

#include <trajmap/pose_types.h>

// The proper rigid motion that takes the columns of `from` closest to those of `to`.
SLAM::Rigid3<double> computeTransformation(const Eigen::Matrix3Xd& from,
                                           const Eigen::Matrix3Xd& to);
