#pragma once

#include "libs/trajmap/loop/loop_cloud.h"
#include "libs/trajmap/loop/triangle_settings.h"

// Both functions take the planar voxels of two frames and a transform from source to target.

// The share of the source's planes that come to lie on a plane of the target.
double plane_geometric_verify(const OrientedCloud& source, const OrientedCloud::ConstPtr& target,
                              const SLAM::Rigid3<double>& transform,
                              const TriangleSettings& settings);

// The transform that minimises the distances between those planes.
SLAM::Rigid3<double> refineByPlanes(const OrientedCloud& source,
                                    const OrientedCloud::ConstPtr& target,
                                    const SLAM::Rigid3<double>& transform,
                                    const TriangleSettings& settings);
