// Statistics of arrays, which must not be empty.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <span>

namespace qz::tilt {

// Sorts in place, ascending. NaN has no place in the order and must not occur among the values.
inline void sort(std::span<float> values) { std::ranges::sort(values); }

inline float stat_mean_f32(std::span<const float> values) {
  return std::accumulate(values.begin(), values.end(), 0.0f) / values.size();
}

// The sample standard deviation, from the sums of the values and of their squares.
inline float stat_std_f32(std::span<const float> values) {
  const float n = values.size();
  const float mean = stat_mean_f32(values);
  const float squares = std::inner_product(values.begin(), values.end(), values.begin(), 0.0f);
  // This is the sum of squares less n times the squared mean, over n - 1. For 1, 2, 3 it is 14 / 2
  // - 4 * 3 / 2 = 1.
  const float variance = squares / (n - 1) - mean * mean * n / (n - 1);
  // Rounding can leave nearly equal values with a variance just below 0. A single value gives NaN
  // through the division by n - 1 = 0. Both fail the comparison and return 0.
  return variance > 0 ? std::sqrt(variance) : 0;
}

// The first of equals.
template <typename T>
struct Extreme {
  // `found` must point into `values`, because the index is its distance from the start. The value
  // is copied, so the result may outlive the array.
  Extreme(std::span<const T> values, typename std::span<const T>::iterator found)
      : value(*found), index(found - values.begin()) {}

  T value;
  std::size_t index;
};

inline Extreme<float> stat_min_f32(std::span<const float> values) {
  return {values, std::ranges::min_element(values)};
}
inline Extreme<float> stat_max_f32(std::span<const float> values) {
  return {values, std::ranges::max_element(values)};
}
inline Extreme<std::int16_t> stat_min_i16(std::span<const std::int16_t> values) {
  return {values, std::ranges::min_element(values)};
}
inline Extreme<std::int16_t> stat_max_i16(std::span<const std::int16_t> values) {
  return {values, std::ranges::max_element(values)};
}

}  // namespace qz::tilt
