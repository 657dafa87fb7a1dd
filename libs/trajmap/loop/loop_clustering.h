#pragma once

#include <span>
#include <vector>

#include "libs/trajmap/core/constraints.h"

inline constexpr int kNoiseLabel = -1;

// Clusters the loops by their two frame indices. One label per loop: kNoiseLabel, or 1, 2, ...
std::vector<int> dbscan(std::span<const SLAM::RelaTrans> loops, double eps, std::size_t minPts);

// Sets `valid`, so that a revisit counts once or a few times and not once per keyframe: the best
// one to three loops of each cluster are valid, and a lone loop if it fits well.
void nonMaximalSuppressionSort(std::span<SLAM::RelaTrans> loops);
