/*
 * Implements a second-order low pass whose two delay elements serve both the feedback and the
 * output sum. The cut-off must be set first, because it yields the coefficients that apply() uses
 * and restarts the history. The three-axis form runs one independent filter per axis.
 */
#include "libs/tilt_core/math/filters.h"

#include <numbers>

namespace qz::tilt {

void BiquadLowPass::set_cutoff_frequency(float sample_freq, float cutoff_freq, float init_value) {
  _cutoff_freq = cutoff_freq;
  if (cutoff_freq <= 0) return;
  // The tangent makes up for the frequency warping of the bilinear transform, so the cut-off lands
  // where it was asked for. It must stay below half the sample frequency.
  const float omega = std::tan(kPi / (sample_freq / cutoff_freq));
  const float damping = std::numbers::sqrt2_v<float> * omega;
  const float c = 1 + damping + sq(omega);
  _b0 = _b2 = sq(omega) / c;
  _b1 = 2 * _b0;
  _a1 = 2 * (sq(omega) - 1) / c;
  _a2 = (1 - damping + sq(omega)) / c;
  _delay_element_1 = _delay_element_2 = init_value;
}

float BiquadLowPass::apply(float sample) {
  if (_cutoff_freq <= 0) return sample;
  float element = sample - _delay_element_1 * _a1 - _delay_element_2 * _a2;
  // An element that is not finite would feed itself back through the delays, so the sample
  // replaces it.
  if (!std::isfinite(element)) element = sample;
  _out = element * _b0 + _delay_element_1 * _b1 + _delay_element_2 * _b2;
  _delay_element_2 = _delay_element_1;
  _delay_element_1 = element;
  return _out;
}

float BiquadLowPass::reset(float sample) {
  _delay_element_1 = _delay_element_2 = sample;
  return apply(sample);
}

void BiquadLowPass3f::set_cutoff_frequency(float sample_freq, float cutoff_freq,
                                           const Vector3f& init_value) {
  _filter_x.set_cutoff_frequency(sample_freq, cutoff_freq, init_value.x);
  _filter_y.set_cutoff_frequency(sample_freq, cutoff_freq, init_value.y);
  _filter_z.set_cutoff_frequency(sample_freq, cutoff_freq, init_value.z);
}

const Vector3f& BiquadLowPass3f::apply(const Vector3f& v) {
  return output = {_filter_x.apply(v.x), _filter_y.apply(v.y), _filter_z.apply(v.z)};
}

}  // namespace qz::tilt
