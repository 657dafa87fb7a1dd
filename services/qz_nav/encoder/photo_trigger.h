#pragma once

namespace qz::nav {

// Into [0, 360).
double formatAngle(double degrees);

// The shorter way round, 0 to 180.
double angleBetween(double a, double b);

// Decides when the rotating head asks for a photo: at every second pass of two opposite angles, and
// then up to three more times at half-second intervals.
class PhotoTrigger {
 public:
  // The triggers lie a quarter turn to either side of the configured angle.
  void enc_take_photo_angle_set(double degrees);

  // Whether this sample is the moment for a photo.
  bool enc_angle_take_photo(double degrees, double time_s);

  void cancel_timed_photos() { timed_photos_left_ = 0; }

 private:
  bool is_past_a_trigger(double degrees, double by_at_most) const;

  double small_angle_ = 0;  // the other trigger is opposite
  bool armed_ = true;
  unsigned passes_ = 0;
  int timed_photos_left_ = 0;
  double last_photo_s_ = 0;
};

}  // namespace qz::nav
