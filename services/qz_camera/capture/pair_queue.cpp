/*
 * Pairs the frames of two cameras by time: push fills one queue per camera, and take_pair sleeps
 * until align_fronts finds matching heads.
 */
#include "services/qz_camera/capture/pair_queue.h"

#include <cmath>

namespace qz::camera {
namespace {

constexpr std::size_t kMaxWaitingFrames = 50;
constexpr double kMaxSkewSeconds = 0.05;

}  // namespace

bool PairQueue::push(int camera, rkMpiImage image) {
  const std::lock_guard lock(mutex_);
  std::deque<rkMpiImage>& frames = frames_[camera];
  frames.push_back(std::move(image));
  pushed_.notify_one();
  if (frames.size() <= kMaxWaitingFrames) return true;
  frames.pop_front();
  return false;
}

std::optional<ImagePair> PairQueue::take_pair(const std::stop_token& stop) {
  std::unique_lock lock(mutex_);
  // The predicate decides even after a stop, so a pair that is ready is still handed out.
  if (!pushed_.wait(lock, stop, [this] { return align_fronts(); })) return std::nullopt;
  ImagePair pair{std::move(frames_[0].front()), std::move(frames_[1].front())};
  for (auto& frames : frames_) frames.pop_front();
  return pair;
}

bool PairQueue::align_fronts() {
  while (!frames_[0].empty() && !frames_[1].empty()) {
    const double skew = frames_[0].front().time - frames_[1].front().time;
    if (std::abs(skew) <= kMaxSkewSeconds) return true;
    frames_[skew > 0 ? 1 : 0].pop_front();
  }
  return false;
}

}  // namespace qz::camera
