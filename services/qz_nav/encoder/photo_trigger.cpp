/*
 * Folds the circle to half a turn, so that one stored angle stands for both opposite triggers. A
 * sample just past a trigger counts as a pass and disarms until the head has moved on. Every
 * second pass gives a photo and starts the timed ones, which later samples release by their own
 * time stamps.
 */
#include "services/qz_nav/encoder/photo_trigger.h"

#include <algorithm>
#include <cmath>

#include "framework/log/log.h"

namespace qz::nav {
namespace {

constexpr double kWindowDeg = 0.5;
constexpr double kRearmDeg = 5;
constexpr int kTimedPhotos = 3;
constexpr double kTimedIntervalS = 0.5;

}  // namespace

double formatAngle(double degrees) {
  const double rest = std::fmod(degrees, 360);
  return rest < 0 ? rest + 360 : rest;
}

double angleBetween(double a, double b) {
  const double ahead = formatAngle(a - b);
  return std::min(ahead, 360 - ahead);
}

void PhotoTrigger::enc_take_photo_angle_set(double degrees) {
  // For 100 degrees this is 190, folded to 10, which stands for 10 and 190.
  small_angle_ = std::fmod(formatAngle(degrees + 90), 180);
}

bool PhotoTrigger::is_past_a_trigger(double degrees, double by_at_most) const {
  return std::fmod(formatAngle(degrees - small_angle_), 180) <= by_at_most;
}

bool PhotoTrigger::enc_angle_take_photo(double degrees, double time_s) {
  if (!armed_) {
    // Re-arming takes more than 5 degrees, so further samples inside the 0.5 degree window can't
    // count the same pass twice.
    armed_ = !is_past_a_trigger(degrees, kRearmDeg);
  } else if (is_past_a_trigger(degrees, kWindowDeg)) {
    armed_ = false;
    if (++passes_ % 2 != 0) return false;
    QZ_LOG_DEBUG("take photo angle is %f, utcTime=%lf", degrees, time_s);
    timed_photos_left_ = kTimedPhotos;
    last_photo_s_ = time_s;
    return true;
  }
  if (timed_photos_left_ == 0 || time_s - last_photo_s_ < kTimedIntervalS) return false;
  QZ_LOG_DEBUG("time take photo angle is %f, utcTime=%lf", degrees, time_s);
  --timed_photos_left_;
  last_photo_s_ = time_s;
  return true;
}

}  // namespace qz::nav
