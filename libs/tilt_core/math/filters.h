/*
 * Declares low-pass filters for scalars and vectors, and a small family of filters over a ring of
 * recent samples. The ring class stores samples and returns them unchanged; the mean builds on
 * that storage and adds a count. No filter here allocates memory, as the state lies in fixed
 * members.
 */
#pragma once

#include <array>
#include <cstdint>
#include <numeric>

#include "libs/tilt_core/math/vector3.h"

namespace qz::tilt {

// Second-order Butterworth low pass. With a cut-off of 0 or less it passes samples through.
class BiquadLowPass {
 public:
  void set_cutoff_frequency(float sample_freq, float cutoff_freq, float init_value = 0);
  float apply(float sample);
  float reset(float sample);
  float out() const { return _out; }

 private:
  float _out = 0;
  float _cutoff_freq = 0;
  float _a1 = 0, _a2 = 0, _b0 = 0, _b1 = 0, _b2 = 0;
  float _delay_element_1 = 0, _delay_element_2 = 0;
};

class BiquadLowPass3f {
 public:
  explicit BiquadLowPass3f(float sample_freq = 400, float cutoff_freq = 5) {
    set_cutoff_frequency(sample_freq, cutoff_freq);
  }

  void set_cutoff_frequency(float sample_freq, float cutoff_freq, const Vector3f& init_value = {});
  // The reference is to `output`, which the next call overwrites.
  const Vector3f& apply(const Vector3f& v);

  Vector3f output;

 private:
  BiquadLowPass _filter_x, _filter_y, _filter_z;
};

template <typename T>
class Filter {
 public:
  virtual ~Filter() = default;
  virtual T apply(T sample) = 0;
  virtual void reset() = 0;
};

// Keeps the last samples and passes each through.
template <typename T, std::uint8_t kSize>
class SampleRingFilter : public Filter<T> {
 public:
  T apply(T sample) override {
    samples[sample_index] = sample;
    sample_index = (sample_index + 1) % kSize;
    return sample;
  }
  // The zeros matter to MovingMean, which sums unfilled slots too.
  void reset() override {
    samples = {};
    sample_index = 0;
  }

 protected:
  std::array<T, kSize> samples{};
  std::uint8_t sample_index = 0;
};

// The mean of as many of the last samples as have come.
template <typename T, typename Sum, std::uint8_t kSize>
class MovingMean : public SampleRingFilter<T, kSize> {
 public:
  T apply(T sample) override {
    // The qualified call stores the sample without virtual dispatch, which would come back here.
    SampleRingFilter<T, kSize>::apply(sample);
    if (_num_samples < kSize) ++_num_samples;
    // Summing the whole ring is right even before it is full, since unfilled slots are zero: after
    // 2 and 4 it gives 6 / 2 = 3. Adding afresh also keeps rounding errors from piling up as in a
    // running sum.
    return std::accumulate(this->samples.begin(), this->samples.end(), Sum{}) / _num_samples;
  }
  void reset() override {
    SampleRingFilter<T, kSize>::reset();
    _num_samples = 0;
  }

 private:
  std::uint8_t _num_samples = 0;
};

using MovingMean100 = MovingMean<float, float, 100>;

}  // namespace qz::tilt
