// The geometric tests that turn a loop candidate into a loop. Every transform takes the source's
// points into the target's frame.
#pragma once

#include <limits>
#include <string>

#include "libs/trajmap/loop/loop_cloud.h"

// The outcome of one consistency check. The four differences are those of the result from the
// caller's guess, whichever start was used.
struct RegistrationCheckInfo {
  bool accepted() const { return reject_reason.empty(); }

  SLAM::Rigid3<double> transform;
  float fitness = std::numeric_limits<float>::max();  // mean squared distance of all points
  float gicp_score = 0;                               // the same without the outliers
  double overlap = 0;
  bool indoor = false;
  bool gicp_converged = false;

  bool ndt_converged = false;  // a registration was run
  int ndt_guess = -1;          // from 0, the guess, or from 1, the alternative
  float ndt_score = 0;         // the overlap at that start

  double final_delta_yaw = 0;   // degrees, about any axis
  double final_delta_tilt = 0;  // degrees
  double final_delta_z = 0;
  double final_delta_translation = 0;

  std::string reject_reason;
};

// Registers the source from whichever start overlaps more and, if that is refused, from the other.
// A result is accepted when 70 % of the points (60 % outdoors) lie within 0.1 m of a target point.
RegistrationCheckInfo consistencyCheckByGicp(const LoopCloud::ConstPtr& source,
                                             const LoopCloud::ConstPtr& target,
                                             const SLAM::Rigid3<double>& guess,
                                             const SLAM::Rigid3<double>& alternative, int threads);

// The share of the source's points that have a target point within the radius.
double overlapRatioByOctree(const LoopCloud& source, const LoopCloud::ConstPtr& target,
                            const SLAM::Rigid3<double>& transform, float radius);

// The share of the source's voxels that the target fills alike.
double overlapRatioCheck(const LoopCloud& source, const LoopCloud& target,
                         const SLAM::Rigid3<double>& transform);
