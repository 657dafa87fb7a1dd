#pragma once

#include <cstddef>
#include <vector>

// An earlier keyframe that may show the same place as the newest one.
struct LoopCandidate {
  std::size_t keyframe;
  double time;
  double distance;  // from the newest keyframe
};

// Candidates that follow each other within 20 s belong to one visit of the place. Gives the nearest
// candidate of each visit, earliest visit first.
std::vector<LoopCandidate> nearestOfEachVisit(std::vector<LoopCandidate> candidates);

// Of more than `count` candidates the nearest, nearest first; fewer stay as they are.
std::vector<LoopCandidate> keepNearest(std::vector<LoopCandidate> candidates, std::size_t count);
