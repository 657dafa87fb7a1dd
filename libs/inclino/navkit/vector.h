// A growable ring of fixed-size elements, usable as a queue, a stack or a list; statistics on rings
// of doubles; and a direct-form low-pass filter of two fixed Butterworth designs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace qz::inclino {

struct ins_vector_s {
  std::uint32_t head = 0;
  std::uint32_t tail = 0;
  std::uint32_t elem_size = 0;
  std::uint32_t capacity = 0;
  std::unique_ptr<std::byte[]> data;
  std::uint32_t size = 0;
};

// Null when no memory is left. Released with ins_vector_release.
ins_vector_s* ins_vector_create(std::uint32_t elem_size);
void ins_vector_release(ins_vector_s* v);
// Logical element i (0 the oldest), or null beyond the size.
void* ins_vector_at(ins_vector_s* v, std::uint32_t i);
const void* ins_vector_at_const(const ins_vector_s* v, std::uint32_t i);
int ins_vector_push_back(ins_vector_s* v, const void* elem);
int ins_vector_push_front(ins_vector_s* v, const void* elem);
int ins_vector_insert(ins_vector_s* v, const void* elem, std::uint32_t i);
int ins_vector_pop_front(ins_vector_s* v);
int ins_vector_pop_back(ins_vector_s* v);
// The new size.
std::uint32_t ins_vector_erase(ins_vector_s* v, std::uint32_t i);
int ins_vector_reserve(ins_vector_s* v, std::uint32_t n);
int ins_vector_reserve_auto(ins_vector_s* v);
// Growing adds zeros; shrinking keeps the newest n.
int ins_vector_resize(ins_vector_s* v, std::uint32_t n);
int ins_vector_shrink_to_fit(ins_vector_s* v);
int ins_vector_clear(ins_vector_s* v);
int ins_vector_copy(ins_vector_s* dst, const ins_vector_s* src);
// The elements in order, as one array.
void* ins_vector_data(ins_vector_s* v);

double ins_vector_double_sum(const ins_vector_s* v);
double ins_vector_double_mean(const ins_vector_s* v);
double ins_vector_double_rms(const ins_vector_s* v);
// 0 for two values or fewer.
double ins_vector_double_std(const ins_vector_s* v);
double ins_vector_double_max(const ins_vector_s* v, std::uint32_t* index);
double ins_vector_double_min(const ins_vector_s* v, std::uint32_t* index);
int ins_vector_double_statistics(const ins_vector_s* v, double* sum, double* mean, double* rms,
                                 double* std, double* max, double* min);
int ins_vector_double_sort(ins_vector_s* v);
double ins_vector_double_median(const ins_vector_s* v);
// Removes the values whose deviation from the median is above 2.5 MAD / 0.6745, and gives their
// number. With a MAD of 0 only the values that deviate at all go.
int ins_vector_double_robust(ins_vector_s* v);
// The most frequent of a ring of int32, the first to appear among equals.
std::int32_t ins_vector_int_mode(const ins_vector_s* v, ins_vector_s* values, ins_vector_s* counts);

struct ins_filter_s {
  std::int32_t order = 0;
  ins_vector_s* den = nullptr;
  ins_vector_s* num = nullptr;
  ins_vector_s* x_hist = nullptr;
  ins_vector_s* y_hist = nullptr;
};

// Order 2 with fc/fs 0.1, or order 3 with 0.005; null for any other.
ins_filter_s* ins_filter_lowpass_create(int order, double fc, double fs);
double ins_filter_run(ins_filter_s* f, double x);
void ins_filter_release(ins_filter_s* f);

}  // namespace qz::inclino
