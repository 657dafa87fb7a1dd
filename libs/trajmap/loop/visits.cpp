/*
 * Thins loop candidates, either to one per visit or to a fixed number. Ties in time or distance
 * are settled by the keyframe number, so input order does not decide them.
 */
#include "libs/trajmap/loop/visits.h"

#include <algorithm>
#include <utility>

namespace {

constexpr double kVisitGapSeconds = 20.0;

auto byTime(const LoopCandidate& candidate) {
  return std::pair(candidate.time, candidate.keyframe);
}

auto byDistance(const LoopCandidate& candidate) {
  return std::pair(candidate.distance, candidate.keyframe);
}

}  // namespace

std::vector<LoopCandidate> nearestOfEachVisit(std::vector<LoopCandidate> candidates) {
  std::ranges::sort(candidates, {}, byTime);
  std::vector<LoopCandidate> nearest;
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    // The gap is measured from the previous candidate, not from the visit's start: times 0, 15 and
    // 30 make one visit, and 51 opens the next.
    if (i == 0 || candidates[i].time - candidates[i - 1].time > kVisitGapSeconds) {
      nearest.push_back(candidates[i]);
    } else if (byDistance(candidates[i]) < byDistance(nearest.back())) {
      nearest.back() = candidates[i];
    }
  }
  return nearest;
}

std::vector<LoopCandidate> keepNearest(std::vector<LoopCandidate> candidates, std::size_t count) {
  if (candidates.size() > count) {
    std::ranges::sort(candidates, {}, byDistance);
    candidates.resize(count);
  }
  return candidates;
}
