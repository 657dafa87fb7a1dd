/*
 * Fits paired columns by least squares through Eigen's umeyama, with the scale held at one.
 */
#include "libs/trajmap/loop/rigid_fit.h"

SLAM::Rigid3<double> computeTransformation(const Eigen::Matrix3Xd& from,
                                           const Eigen::Matrix3Xd& to) {
  return SLAM::Rigid3<double>::fromMatrix(Eigen::umeyama(from, to, /*with_scaling=*/false));
}
