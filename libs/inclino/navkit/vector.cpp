/*
 * Keeps fixed-size elements in a ring that starts at head and wraps at capacity, with slot turning
 * a logical index into an address. Pushes grow the ring through ins_vector_reserve_auto and
 * ins_vector_reserve, which lay the elements out again from slot 0. Size, not tail, tells full
 * from empty, since tail equals head in both cases. The double statistics read the same rings
 * without checking the element type, so the caller must pass rings of doubles. The filter keeps
 * its coefficients and its input and output histories in four such rings and uses the histories as
 * fixed-length queues.
 */
#include "libs/inclino/navkit/vector.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "libs/inclino/navkit/log.h"

namespace qz::inclino {
namespace {

// Capacity must not be 0 here, because of the modulo. With capacity 4 and head 3, logical element
// 2 lies in slot (3 + 2) % 4 = 1.
std::byte* slot(const ins_vector_s* v, std::uint32_t logical) {
  return v->data.get() + std::size_t((v->head + logical) % v->capacity) * v->elem_size;
}

// Copies the eight bytes out instead of casting the byte pointer; elem_size has to be
// sizeof(double) for the result to mean anything.
double value(const ins_vector_s* v, std::uint32_t i) {
  double x;
  std::memcpy(&x, slot(v, i), sizeof x);
  return x;
}

std::vector<double> values(const ins_vector_s* v) {
  std::vector<double> out(v->size);
  for (std::uint32_t i = 0; i < v->size; ++i) out[i] = value(v, i);
  return out;
}

// Takes its argument by value, so the sort leaves the caller's order alone;
// ins_vector_double_robust relies on that. {4, 1, 3, 2} gives (2 + 3) / 2 = 2.5.
double median_of(std::vector<double> x) {
  if (x.empty()) return 0;
  if (x.size() == 1) return x[0];
  std::sort(x.begin(), x.end());
  const std::size_t h = x.size() / 2;
  return x.size() % 2 ? x[h] : (x[h - 1] + x[h]) / 2;
}

// Quicksort with the first element of each range as the pivot.
void quicksort(std::vector<double>& x, long low, long high) {
  while (low < high) {
    // Saving the pivot leaves a hole at low. The scans from the right and from the left fill it in
    // turn, and the pivot goes into the last hole, where i and j meet.
    const double pivot = x[low];
    long i = low, j = high;
    while (i < j) {
      while (i < j && x[j] >= pivot) --j;
      x[i] = x[j];
      while (i < j && x[i] <= pivot) ++i;
      x[j] = x[i];
    }
    x[i] = pivot;
    // Recursing into the shorter side and looping on the longer one keeps the depth logarithmic,
    // even for sorted input, where the first element is the worst pivot.
    if (i - low < high - i) {
      quicksort(x, low, i - 1);
      low = i + 1;
    } else {
      quicksort(x, i + 1, high);
      high = i - 1;
    }
  }
}

// Writes back by logical index, so head and tail stay as they are. x must hold at least size
// values.
void store(ins_vector_s* v, const std::vector<double>& x) {
  for (std::uint32_t i = 0; i < v->size; ++i) std::memcpy(slot(v, i), &x[i], sizeof(double));
}

}  // namespace

ins_vector_s* ins_vector_create(std::uint32_t elem_size) {
  auto* v = new (std::nothrow) ins_vector_s;
  if (!v) {
    navkit_log_printfp(0, 2, "ERROR[%s] vector allocate memory failed!\r\n", "ins_vector_create");
    return nullptr;
  }
  // No buffer yet: capacity stays 0 until the first push, reserve or growing resize.
  v->elem_size = elem_size;
  return v;
}

void ins_vector_release(ins_vector_s* v) { delete v; }

void* ins_vector_at(ins_vector_s* v, std::uint32_t i) {
  return const_cast<void*>(ins_vector_at_const(v, i));
}

// The pointer leads into the ring's own buffer, so it is valid until a call replaces that buffer,
// such as a push that grows the ring.
const void* ins_vector_at_const(const ins_vector_s* v, std::uint32_t i) {
  if (i >= v->size) {
    navkit_log_printfp(0, 2, "ERROR[%s] index(%d) over the size(%d)\r\n", "ins_vector_at", int(i),
                       int(v->size));
    return nullptr;
  }
  return slot(v, i);
}

int ins_vector_reserve(ins_vector_s* v, std::uint32_t n) {
  if (n == v->capacity) return 0;
  // A request below the size is raised to it, so reserving never drops elements. An empty ring
  // asked for 0 keeps the buffer it has.
  n = std::max(n, v->size);
  if (n == 0) return 0;
  std::unique_ptr<std::byte[]> buffer(new (std::nothrow) std::byte[std::size_t(n) * v->elem_size]);
  if (!buffer) {
    navkit_log_printfp(0, 1, "FATAL[%s] ins_vector failed to allocate memory!\r\n",
                       "ins_vector_reserve");
    return -1;
  }
  // Copying in logical order unrolls a wrapped ring, which is why head can restart at 0. The old
  // buffer must live until this is done.
  for (std::uint32_t i = 0; v->data && i < v->size; ++i) {
    std::memcpy(buffer.get() + std::size_t(i) * v->elem_size, slot(v, i), v->elem_size);
  }
  v->data = std::move(buffer);
  v->head = 0;
  // The modulo makes tail 0 when the new buffer is exactly full.
  v->tail = v->size % n;
  v->capacity = n;
  return 0;
}

// Does nothing unless the ring is full. Otherwise it takes the first power of two, from 2 up, that
// reaches 1.2 times capacity + 1: from 0 it wants 1 and gets 2, from 8 it wants 10 and gets 16.
int ins_vector_reserve_auto(ins_vector_s* v) {
  if (v->size != v->capacity) return 0;
  const auto wanted = std::uint32_t((v->capacity + 1) * 1.2);
  std::uint32_t p = 2;
  while (p < wanted) p *= 2;
  return ins_vector_reserve(v, p);
}

// elem must not point into this ring: growing frees the old buffer before the copy is made.
int ins_vector_push_back(ins_vector_s* v, const void* elem) {
  if (v->size >= v->capacity && ins_vector_reserve_auto(v) != 0) return -1;
  std::memcpy(slot(v, v->size), elem, v->elem_size);
  ++v->size;
  v->tail = (v->head + v->size) % v->capacity;
  return 0;
}

int ins_vector_push_front(ins_vector_s* v, const void* elem) {
  if (ins_vector_reserve_auto(v) != 0) return -1;
  // Adding capacity before subtracting 1 keeps the unsigned sum from going below zero: head 0 in a
  // ring of 8 becomes 7. Tail needs no change, as head moves back by one while size grows by one.
  v->head = (v->head + v->capacity - 1) % v->capacity;
  ++v->size;
  std::memcpy(slot(v, 0), elem, v->elem_size);
  return 0;
}

// i may run from 0 to size, where it appends. As with the pushes, elem must come from outside the
// ring.
int ins_vector_insert(ins_vector_s* v, const void* elem, std::uint32_t i) {
  if (ins_vector_reserve_auto(v) != 0) return -1;
  // Runs from the back so that each element is copied on before its slot is overwritten. The slot
  // at the old size is free because room was made above.
  for (std::uint32_t k = v->size; k > i; --k) std::memcpy(slot(v, k), slot(v, k - 1), v->elem_size);
  std::memcpy(slot(v, i), elem, v->elem_size);
  ++v->size;
  v->tail = (v->head + v->size) % v->capacity;
  return 0;
}

// Popping from an empty ring changes nothing and still returns 0. The element's bytes stay in the
// buffer until they are overwritten.
int ins_vector_pop_front(ins_vector_s* v) {
  if (v->size > 0) {
    v->head = (v->head + 1) % v->capacity;
    --v->size;
  }
  return 0;
}

int ins_vector_pop_back(ins_vector_s* v) {
  if (v->size > 0) {
    --v->size;
    v->tail = (v->head + v->size) % v->capacity;
  }
  return 0;
}

// Closes the gap by moving the later elements forward one place, then drops the duplicate left at
// the end. i must be below the size.
std::uint32_t ins_vector_erase(ins_vector_s* v, std::uint32_t i) {
  for (std::uint32_t k = i; k + 1 < v->size; ++k)
    std::memcpy(slot(v, k), slot(v, k + 1), v->elem_size);
  return ins_vector_pop_back(v), v->size;
}

int ins_vector_resize(ins_vector_s* v, std::uint32_t n) {
  if (n == v->size) return 0;
  if (n > v->size) {
    if (n > v->capacity && ins_vector_reserve(v, n) != 0) return -1;
    // Slots past the size may hold bytes of popped elements, so they are cleared before they count
    // as elements.
    for (std::uint32_t k = v->size; k < n; ++k) std::memset(slot(v, k), 0, v->elem_size);
  } else {
    // Skips the oldest size - n elements by moving head alone; with size 5 and n 2, the old
    // element 3 becomes element 0.
    v->head = (v->head + v->size - n) % v->capacity;
  }
  v->size = n;
  v->tail = (v->head + n) % v->capacity;
  return 0;
}

int ins_vector_shrink_to_fit(ins_vector_s* v) { return ins_vector_reserve(v, v->size); }

// Keeps the buffer and capacity for reuse.
int ins_vector_clear(ins_vector_s* v) {
  v->head = v->tail = v->size = 0;
  return 0;
}

int ins_vector_copy(ins_vector_s* dst, const ins_vector_s* src) {
  ins_vector_clear(dst);
  dst->elem_size = src->elem_size;
  // Reserving the source's capacity first spares the pushes below from growing the ring step by
  // step.
  if (ins_vector_reserve(dst, src->capacity) != 0) return -1;
  for (std::uint32_t i = 0; i < src->size; ++i) ins_vector_push_back(dst, slot(src, i));
  return 0;
}

// A ring starting at slot 0 is already one plain array. Otherwise it is unrolled into a new buffer
// of the same capacity, which makes pointers obtained earlier invalid. An empty ring without a
// buffer gives null, as does a failed allocation.
void* ins_vector_data(ins_vector_s* v) {
  if (v->head == 0) return v->data.get();
  std::unique_ptr<std::byte[]> buffer(new (std::nothrow)
                                          std::byte[std::size_t(v->capacity) * v->elem_size]);
  if (!buffer) {
    navkit_log_printfp(0, 1, "FATAL[%s] ins_vector failed to allocate memory!\r\n",
                       "ins_vector_data");
    return nullptr;
  }
  for (std::uint32_t i = 0; i < v->size; ++i) {
    std::memcpy(buffer.get() + std::size_t(i) * v->elem_size, slot(v, i), v->elem_size);
  }
  v->data = std::move(buffer);
  v->head = 0;
  v->tail = v->size % v->capacity;
  return v->data.get();
}

double ins_vector_double_sum(const ins_vector_s* v) {
  double s = 0;
  for (std::uint32_t i = 0; i < v->size; ++i) s += value(v, i);
  return s;
}

double ins_vector_double_mean(const ins_vector_s* v) {
  return v->size ? ins_vector_double_sum(v) / v->size : 0;
}

double ins_vector_double_rms(const ins_vector_s* v) {
  if (!v->size) return 0;
  double s = 0;
  for (std::uint32_t i = 0; i < v->size; ++i) s += value(v, i) * value(v, i);
  return std::sqrt(s / v->size);
}

// Divides by size - 1, the sample form. ins_vector_double_statistics does give a deviation for two
// values, where this gives 0.
double ins_vector_double_std(const ins_vector_s* v) {
  if (v->size <= 2) return 0;
  const double m = ins_vector_double_mean(v);
  double s = 0;
  for (std::uint32_t i = 0; i < v->size; ++i) s += std::pow(value(v, i) - m, 2);
  return std::sqrt(s / (v->size - 1));
}

double ins_vector_double_max(const ins_vector_s* v, std::uint32_t* index) {
  std::uint32_t best = 0;
  // The strict comparison keeps the first of equal maxima. For an empty ring the index is 0 and so
  // is the value.
  for (std::uint32_t i = 1; i < v->size; ++i) best = value(v, i) > value(v, best) ? i : best;
  if (index) *index = best;
  return v->size ? value(v, best) : 0;
}

double ins_vector_double_min(const ins_vector_s* v, std::uint32_t* index) {
  std::uint32_t best = 0;
  for (std::uint32_t i = 1; i < v->size; ++i) best = value(v, i) < value(v, best) ? i : best;
  if (index) *index = best;
  return v->size ? value(v, best) : 0;
}

// Collects all six figures in one pass. Each output pointer may be null, and none is written when
// the ring is too short.
int ins_vector_double_statistics(const ins_vector_s* v, double* sum, double* mean, double* rms,
                                 double* std, double* max, double* min) {
  if (v->size < 2) {
    navkit_log_printfp(0, 2, "ERROR[%s] vector size must large than 2\r\n",
                       "ins_vector_double_statistics");
    return -1;
  }
  double s = 0, s2 = 0, hi = value(v, 0), lo = hi;
  for (std::uint32_t i = 0; i < v->size; ++i) {
    const double x = value(v, i);
    s += x;
    s2 += x * x;
    hi = std::max(hi, x);
    lo = std::min(lo, x);
  }
  const double m = s / v->size;
  if (sum) *sum = s;
  if (mean) *mean = m;
  if (rms) *rms = std::sqrt(s2 / v->size);
  // Uses sum(x²) - n·mean² in place of a second pass: for 1, 2, 3 that is 14 - 3·4 = 2, and 2 / 2
  // gives 1. Rounding can push the difference slightly below zero for nearly equal values, hence
  // the floor before the root.
  if (std) *std = std::sqrt(std::max(0.0, (s2 - v->size * m * m) / (v->size - 1)));
  if (max) *max = hi;
  if (min) *min = lo;
  return 0;
}

int ins_vector_double_sort(ins_vector_s* v) {
  if (!v->size) return -1;
  std::vector<double> x = values(v);
  quicksort(x, 0, long(x.size()) - 1);
  store(v, x);
  return 0;
}

double ins_vector_double_median(const ins_vector_s* v) { return median_of(values(v)); }

int ins_vector_double_robust(ins_vector_s* v) {
  std::vector<double> deviation = values(v);
  const double m = median_of(deviation);
  for (double& d : deviation) d = std::abs(d - m);
  // For 1, 2, 3, 4, 100 the median is 3, the deviations are 2, 1, 0, 1, 97 and their median is 1,
  // so the limit is about 3.71 and only 100 goes.
  const double limit = 2.5 * median_of(deviation) / 0.6745;
  int erased = 0;
  for (std::uint32_t i = 0; i < deviation.size(); ++i) {
    // The deviations keep their original indices while the ring shrinks, so the number already
    // erased is taken off. The limit is not recomputed after a removal.
    if (deviation[i] > limit) ins_vector_erase(v, i - erased++);
  }
  return erased;
}

// Either output ring may be null. Both are appended to, not cleared, and need elements of four
// bytes; entry k of one belongs to entry k of the other, in order of first appearance.
std::int32_t ins_vector_int_mode(const ins_vector_s* v, ins_vector_s* values_out,
                                 ins_vector_s* counts_out) {
  if (!v->size) return 0;
  std::vector<std::int32_t> distinct, counts;
  for (std::uint32_t i = 0; i < v->size; ++i) {
    std::int32_t x;
    std::memcpy(&x, slot(v, i), sizeof x);
    const auto at = std::find(distinct.begin(), distinct.end(), x);
    if (at == distinct.end()) {
      distinct.push_back(x);
      counts.push_back(1);
    } else {
      ++counts[at - distinct.begin()];
    }
  }
  std::size_t best = 0;
  for (std::size_t k = 0; k < distinct.size(); ++k) {
    if (values_out) ins_vector_push_back(values_out, &distinct[k]);
    if (counts_out) ins_vector_push_back(counts_out, &counts[k]);
    if (counts[k] > counts[best]) best = k;
  }
  return distinct[best];
}

ins_filter_s* ins_filter_lowpass_create(int order, double fc, double fs) {
  static constexpr double kA2[] = {1, -1.1429805025399, 0.412801598096189};
  static constexpr double kB2[] = {0.0674552738890719, 0.13491054777814, 0.0674552738890719};
  static constexpr double kA3[] = {1, -2.93717072844989, 2.87629972347933, -0.939098940325283};
  static constexpr double kB3[] = {3.7568380197861e-6, 1.12705140593583e-5, 1.12705140593583e-5,
                                   3.7568380197861e-6};
  constexpr double kTolerance = 2.2204e-16;
  // Only the ratio matters, so 10 Hz at 100 Hz selects the second-order design and 5 Hz at 1000 Hz
  // the third-order one. The coefficients are fixed, so any other ratio has to be refused.
  const double ratio = fc / fs;
  const double *a = nullptr, *b = nullptr;
  if (order == 2 && std::abs(ratio - 0.1) < kTolerance) {
    a = kA2;
    b = kB2;
  } else if (order == 3 && std::abs(ratio - 0.005) < kTolerance) {
    a = kA3;
    b = kB3;
  } else {
    navkit_log_printfp(0, 1, "FATAL[%s] this low pass filter do not support!\r\n",
                       "ins_filter_lowpass_create");
    return nullptr;
  }
  auto* f =
      new ins_filter_s{order, ins_vector_create(sizeof(double)), ins_vector_create(sizeof(double)),
                       ins_vector_create(sizeof(double)), ins_vector_create(sizeof(double))};
  // Zero histories start the filter from rest: order + 1 inputs, including the current one, and
  // order past outputs. A first input of 1 into the second-order design thus gives about 0.067.
  const double zero = 0;
  for (int i = 0; i <= order; ++i) {
    ins_vector_push_back(f->den, &a[i]);
    ins_vector_push_back(f->num, &b[i]);
    ins_vector_push_back(f->x_hist, &zero);
    if (i < order) ins_vector_push_back(f->y_hist, &zero);
  }
  return f;
}

double ins_filter_run(ins_filter_s* f, double x) {
  const int N = f->order;
  // Popping before pushing keeps the length constant, so the ring never has to grow while
  // filtering.
  ins_vector_pop_front(f->x_hist);
  ins_vector_push_back(f->x_hist, &x);
  double y = 0;
  // The newest input sits at index N, so N - i is the input i steps back. The output ring is one
  // shorter and still lacks y, so N - j below is the output j steps back.
  for (int i = 0; i <= N; ++i) y += value(f->num, i) * value(f->x_hist, N - i);
  // Starts at 1 because den[0] is 1 and belongs to y itself, so no division is needed.
  for (int j = 1; j <= N; ++j) y -= value(f->den, j) * value(f->y_hist, N - j);
  ins_vector_pop_front(f->y_hist);
  ins_vector_push_back(f->y_hist, &y);
  return y;
}

void ins_filter_release(ins_filter_s* f) {
  if (!f) return;
  for (ins_vector_s* v : {f->den, f->num, f->x_hist, f->y_hist}) ins_vector_release(v);
  delete f;
}

}  // namespace qz::inclino
