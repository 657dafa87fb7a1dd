/*
 * Keeps the states, covariance and noise of a Kalman filter packed to the states now present, and
 * runs its time and measurement steps on them. Callers name a state by identifier, and place()
 * turns that into a row and column. Adding or deleting a state repacks x and P, then bookkeeping()
 * brings the reverse index and the transition block back in step. A cycle sets F and Q and calls
 * ins_ekf_tu, then sets nz, fills H, R and z, and calls a measurement update, which overwrites z
 * with the innovation. ins_ekf_fb then moves estimated errors into the caller's own quantities.
 */
#include "libs/inclino/navkit/ekf.h"

#include <Eigen/Dense>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "libs/inclino/navkit/ins.h"
#include "libs/inclino/navkit/log.h"

namespace qz::inclino {
namespace {

using Mat = Eigen::MatrixXd;
using MapM = Eigen::Map<Mat>;
using CMapM = Eigen::Map<const Mat>;
// Limits on an innovation divided by its own standard deviation, so they are in sigmas: report,
// refuse, and inflate R.
constexpr double kGate = 5, kReject = 20, kRobust = 2;

// An identifier out of range and one that is merely absent both give -1, so callers need a single
// test.
int place(const ins_ekf_s* e, int id) { return id >= 0 && id < e->maxind ? e->ind[id] : -1; }

// Call after a change to ind, nx or Fext. F covers just the states with an identifier below Fext,
// and because places are sorted by identifier these fill the first nF places. With Fext 4 and
// states 1, 3 and 7 present, nF is 2.
void bookkeeping(ins_ekf_s* e) {
  for (int id = 0; id < e->maxind; ++id) {
    if (e->ind[id] >= 0) e->indb[e->ind[id]] = std::int16_t(id);
  }
  int nF = 0;
  for (int p = 0; p < e->nx; ++p) nF += e->indb[p] < e->Fext;
  // An unchanged count keeps the values in F; a changed one discards them for an identity block,
  // so callers set F again after adding or deleting a state below Fext.
  if (nF != e->nF) {
    e->nF = nF;
    e->F.assign(std::size_t(nF) * nF, 0);
    for (int i = 0; i < nF; ++i) e->F[i + i * nF] = 1;
  }
}

// Returns a copy shaped by the current nz and nx, so both must still be what they were when H was
// filled.
Mat Hmat(const ins_ekf_s* e) { return CMapM(e->H.data(), e->nz, e->nx); }

}  // namespace

// Buffers get their largest size at once, and smaller matrices are later packed at their front, so
// adding a state needs no larger x, P or Q. F starts empty and grows through ins_ekf_setF. The
// scale of 100 means full feedback.
int ins_ekf_malloc(ins_ekf_s* e, int maxind, int maxnx, int maxnz) {
  try {
    *e = ins_ekf_s{};
    e->x.assign(maxnx, 0);
    e->P.assign(std::size_t(maxnx) * maxnx, 0);
    e->Q.assign(std::size_t(maxnx) * maxnx, 0);
    e->indb.assign(maxnx, -1);
    e->ind.assign(maxind, -1);
    e->fb_scale.assign(maxind, 100);
    e->z.assign(maxnz, 0);
    e->H.assign(std::size_t(maxnz) * maxnx, 0);
    e->R.assign(std::size_t(maxnz) * maxnz, 0);
  } catch (const std::bad_alloc&) {
    // Drops whatever was already allocated and leaves an empty filter with maxind 0, in which
    // place() finds nothing.
    ins_ekf_free(e);
    return -1;
  }
  e->maxind = maxind;
  e->maxnx = maxnx;
  e->maxnz = maxnz;
  return 0;
}

ins_ekf_s* ins_ekf_create(int maxind, int maxnx, int maxnz) {
  auto* e = new (std::nothrow) ins_ekf_s;
  // If the first allocation fails, e is null, the second test is skipped and the delete below does
  // nothing.
  if (!e || ins_ekf_malloc(e, maxind, maxnx, maxnz) != 0) {
    navkit_log_printfp(0, 1, "FATAL[%s] ekf malloc failed\n\r\n", "ins_ekf_create");
    delete e;
    return nullptr;
  }
  return e;
}

// Assigning an empty struct releases the vectors but keeps the struct itself, which suits a filter
// set up by ins_ekf_malloc in the caller's storage. A filter from ins_ekf_create goes to
// ins_ekf_release instead.
void ins_ekf_free(ins_ekf_s* e) { *e = ins_ekf_s{}; }
void ins_ekf_release(ins_ekf_s* e) { delete e; }

int ins_ekf_setx(ins_ekf_s* e, int id, double v) {
  const int p = place(e, id);
  if (p < 0) return -1;
  e->x[p] = v;
  return 0;
}

int ins_ekf_getx(const ins_ekf_s* e, int id, double* v) {
  const int p = place(e, id);
  if (p < 0) return -1;
  *v = e->x[p];
  return 0;
}

// Writes one element and does not mirror it; a symmetric P needs a second call with i and j
// swapped.
int ins_ekf_setP(ins_ekf_s* e, int i, int j, double v) {
  const int pi = place(e, i), pj = place(e, j);
  if (pi < 0 || pj < 0) return -1;
  e->P[pi + pj * e->nx] = v;
  return 0;
}

int ins_ekf_getP(const ins_ekf_s* e, int i, int j, double* v) {
  const int pi = place(e, i), pj = place(e, j);
  if (pi < 0 || pj < 0) return -1;
  *v = e->P[pi + pj * e->nx];
  return 0;
}

// Restarts one state: its row and column are cleared first, so it has no correlation with the
// others, and then the variance goes on the diagonal.
int ins_ekf_setxP(ins_ekf_s* e, int id, double v, double variance) {
  const int p = place(e, id);
  if (p < 0) return -2;
  e->x[p] = v;
  for (int k = 0; k < e->nx; ++k) e->P[p + k * e->nx] = e->P[k + p * e->nx] = 0;
  e->P[p + p * e->nx] = variance;
  return 0;
}

// The offset depends on nx: element (1,1) lies at 1 + 1·3 = 4 with three states but at 5 with
// four. Adding or deleting a state repacks P but not Q, hence Q must be filled again afterwards.
int ins_ekf_setQ(ins_ekf_s* e, int i, int j, double v) {
  const int pi = place(e, i), pj = place(e, j);
  if (pi < 0 || pj < 0) return -2;
  e->Q[pi + pj * e->nx] = v;
  return 0;
}

int ins_ekf_setH(ins_ekf_s* e, int row, int id, double v) {
  const int p = place(e, id);
  if (p < 0) return -2;
  if (row >= e->nz) {
    navkit_log_printfp(0, 2, "ERROR[%s] index(%i,%i) large than nz\r\n", "ins_ekf_setH", row, id);
    return -2;
  }
  e->H[row + p * e->nz] = v;
  return 0;
}

int ins_ekf_setR(ins_ekf_s* e, int i, int j, double v) {
  if (std::max(i, j) >= e->nz) {
    navkit_log_printfp(0, 2, "ERROR[%s] index(%i,%i) large than nz\r\n", "ins_ekf_setR", i, j);
    return -2;
  }
  e->R[i + j * e->nz] = v;
  return 0;
}

// Takes the raw measurement, not the innovation. An update replaces it in place, so set z afresh
// before the next one.
int ins_ekf_setz(ins_ekf_s* e, int i, double v) {
  e->z[i] = v;
  return 0;
}

// Call before filling H and R: nz is their leading dimension, so changing it gives the values
// already stored other rows and columns.
int ins_ekf_setnz(ins_ekf_s* e, int nz) {
  e->nz = nz;
  return 0;
}

int ins_ekf_setz_tag(ins_ekf_s* e, const char* tag) {
  if (!tag) {
    e->z_tag[0] = 0;
    return 0;
  }
  // The buffer has 8 bytes, which leaves 7 characters and the terminator. A longer tag is refused
  // and the former one stays.
  if (std::strlen(tag) > 7) {
    navkit_log_printfp(0, 3, "WARN[%s] faild to set z_tag for ekf, too long length, %s\r\n",
                       "ins_ekf_setz_tag", tag);
    return -1;
  }
  std::strcpy(e->z_tag, tag);
  return 0;
}

int ins_ekf_setF_eye(ins_ekf_s* e) {
  // No real count is -1, so bookkeeping() sees a change and rebuilds the identity even when the
  // size stays the same.
  e->nF = -1;
  bookkeeping(e);
  return 0;
}

int ins_ekf_getF(const ins_ekf_s* e, int i, int j, double* v) {
  const int pi = place(e, i), pj = place(e, j);
  if (pi < 0 || pj < 0) return -2;
  // The comparison is on identifiers, not places. Outside the stored block the transition is the
  // identity, so those elements are answered without storage.
  if (i < e->Fext && j < e->Fext) {
    *v = e->F[pi + pj * e->nF];
  } else {
    *v = i == j ? 1 : 0;
  }
  return 0;
}

// The stored block grows on demand. With Fext 3, setting element (1,5) raises Fext to 6, and the
// present states 3 to 5 join the block.
int ins_ekf_setF(ins_ekf_s* e, int i, int j, double v) {
  const int pi = place(e, i), pj = place(e, j);
  if (pi < 0 || pj < 0) return -2;
  if (i >= e->Fext || j >= e->Fext) {
    // An identity value outside the block is already implied, so the block need not grow and the
    // time update stays small.
    if (v == (i == j ? 1.0 : 0.0)) return 0;
    // A copy is needed because bookkeeping() overwrites F. The old values return to the top left
    // corner, which is still their place since the states that joined have higher identifiers and
    // sort behind them.
    const std::vector<double> old = e->F;
    const int old_n = e->nF;
    e->Fext = std::max(i, j) + 1;
    e->nF = -1;
    bookkeeping(e);  // a fresh identity block of the new size
    for (int a = 0; a < old_n; ++a) {
      for (int b = 0; b < old_n; ++b) e->F[a + b * e->nF] = old[a + b * old_n];
    }
  }
  e->F[pi + pj * e->nF] = v;
  return 0;
}

int ins_ekf_getQ(const ins_ekf_s* e, int i, int j, double* v) {
  const int pi = place(e, i), pj = place(e, j);
  if (pi < 0 || pj < 0) return -2;
  *v = e->Q[pi + pj * e->nx];
  return 0;
}

int ins_ekf_getH(const ins_ekf_s* e, int row, int id, double* v) {
  const int p = place(e, id);
  if (p < 0) return -2;
  if (row >= e->nz) {
    navkit_log_printfp(0, 2, "ERROR[%s] index(%i,%i) large than nz\r\n", "ins_ekf_getH", row, id);
    return -2;
  }
  *v = e->H[row + p * e->nz];
  return 0;
}

int ins_ekf_getR(const ins_ekf_s* e, int i, int j, double* v) {
  if (std::max(i, j) >= e->nz) {
    navkit_log_printfp(0, 2, "ERROR[%s] index(%i,%i) large than nz\r\n", "ins_ekf_getR", i, j);
    return -2;
  }
  *v = e->R[i + j * e->nz];
  return 0;
}

// After a measurement update this gives the innovation, because the update writes it over the
// measurement.
int ins_ekf_getz(const ins_ekf_s* e, int i, double* v) {
  *v = e->z[i];
  return 0;
}

// This and the three functions below clear just the part in use under the current nx and nz, so
// call them once those sizes are final.
int ins_ekf_setP_zero(ins_ekf_s* e) {
  std::fill_n(e->P.begin(), e->nx * e->nx, 0.0);
  return 0;
}
int ins_ekf_setQ_zero(ins_ekf_s* e) {
  std::fill_n(e->Q.begin(), e->nx * e->nx, 0.0);
  return 0;
}
int ins_ekf_setR_zero(ins_ekf_s* e) {
  std::fill_n(e->R.begin(), e->nz * e->nz, 0.0);
  return 0;
}
int ins_ekf_setH_zero(ins_ekf_s* e) {
  std::fill_n(e->H.begin(), e->nx * e->nz, 0.0);
  return 0;
}

// The identifiers must be distinct, below maxind and in ascending order; the order matters because
// F and ins_ekf_addx rely on places sorted by identifier.
int ins_ekf_setnx(ins_ekf_s* e, const int* ids, int n) {
  std::fill(e->ind.begin(), e->ind.end(), -1);
  e->nx = n;
  for (int i = 0; i < n; ++i) e->ind[ids[i]] = std::int16_t(i);
  bookkeeping(e);
  return 0;
}

int ins_ekf_getnx(const ins_ekf_s* e) { return e->nx; }
int ins_ekf_getnz(const ins_ekf_s* e) { return e->nz; }

int ins_ekf_update_indb(ins_ekf_s* e) {
  for (int id = 0; id < e->maxind; ++id) {
    if (e->ind[id] >= 0) e->indb[e->ind[id]] = std::int16_t(id);
  }
  return 0;
}

// The inverse of ins_ekf_update_indb. Clearing ind first makes identifiers that are missing from
// indb absent.
int ins_ekf_update_ind(ins_ekf_s* e) {
  std::fill(e->ind.begin(), e->ind.end(), -1);
  for (int p = 0; p < e->nx; ++p) e->ind[e->indb[p]] = std::int16_t(p);
  return 0;
}

int ins_ekf_importxP(ins_ekf_s* e, const double* x, const double* P, int nx,
                     const std::int16_t* ind, int nind) {
  if (nind > e->maxind) {
    navkit_log_printfp(0, 2, "ERROR[%s] import x&P: maxind > ekf->maxind\r\n", "ins_ekf_importxP");
    return -1;
  }
  if (nx > e->maxnx) {
    navkit_log_printfp(0, 2, "ERROR[%s] import x&P: nx > ekf->maxnx\r\n", "ins_ekf_importxP");
    return -1;
  }
  e->nx = nx;
  std::copy_n(x, nx, e->x.begin());
  std::copy_n(P, nx * nx, e->P.begin());
  std::fill(e->ind.begin(), e->ind.end(), -1);
  std::copy_n(ind, nind, e->ind.begin());
  // The filter takes over the imported identifier range, so identifiers from nind upwards count as
  // out of range from here on.
  e->maxind = nind;
  return 0;
}

// Writes what ins_ekf_importxP reads. The caller's arrays must hold nx, nx·nx and maxind elements;
// F, Q and the feedback scales are not part of it.
int ins_ekf_exportxP(const ins_ekf_s* e, double* x, double* P, int* nx, std::int16_t* ind,
                     int* nind) {
  std::copy_n(e->x.begin(), e->nx, x);
  std::copy_n(e->P.begin(), e->nx * e->nx, P);
  std::copy_n(e->ind.begin(), e->maxind, ind);
  *nx = e->nx;
  *nind = e->maxind;
  return 0;
}

namespace {

// Drops identifiers out of range, and those that are (or are not) present.
int compact(const ins_ekf_s* e, int* ids, int n, bool keep_present) {
  // The kept count cannot pass i, so writing into the same list does not destroy entries still to
  // be read. With maxind 8 and state 4 present, the list 2, 9, 4 becomes just 2 when absent states
  // are wanted.
  int kept = 0;
  for (int i = 0; i < n; ++i) {
    const bool valid = ids[i] >= 0 && ids[i] < e->maxind;
    if (valid && (place(e, ids[i]) >= 0) == keep_present) ids[kept++] = ids[i];
  }
  return kept;
}

}  // namespace

int ins_ekf_addnx(ins_ekf_s* e, int* ids, int n) {
  n = compact(e, ids, n, false);
  // Room is checked for the whole list beforehand, so a list that does not fit adds nothing.
  if (e->nx + n > e->maxnx) {
    navkit_log_printfp(0, 1, "FATAL[%s] ekf->nx > ekf->maxnx, faile to addx\r\n", "ins_ekf_addnx");
    return 0;
  }
  // New states start with value and variance 0, which the filter takes as exactly known; set the
  // real variance afterwards.
  for (int i = 0; i < n; ++i) ins_ekf_addx(e, ids[i], 0, 0);
  return n;
}

int ins_ekf_delnx(ins_ekf_s* e, int* ids, int n) {
  n = compact(e, ids, n, true);
  for (int i = 0; i < n; ++i) ins_ekf_delx(e, ids[i]);
  return n;
}

int ins_ekf_setfb_scale_range(ins_ekf_s* e, int first, int last, double s) {
  if (first < 0 || last >= e->maxind || last < first) {
    navkit_log_printfp(0, 2, "ERROR[%s] index(%i, %i) of ekf error\r\n",
                       "ins_ekf_setfb_scale_range", first, last);
    return -1;
  }
  if (s < 0 || s > 1) {
    navkit_log_printfp(0, 2, "ERROR[%s] feedback scalar should be 0~1(%f)\r\n",
                       "ins_ekf_setfb_scale_range", s);
    return -1;
  }
  // Stored as a whole per cent with the rest cut off: 0.255 becomes 25.
  for (int id = first; id <= last; ++id) e->fb_scale[id] = std::uint8_t(std::trunc(s * 100));
  return 0;
}

// Sigmas come in and variances are stored. The estimate starts at its upper limit and then moves
// by a share of 1/N per call. The filter is borrowed, so it must outlive this object.
ins_sagehusa_s* ins_ekf_sagehusa_create(ins_ekf_s* ekf, int n, int N, const float* sigma_min,
                                        const float* sigma_max, const float* sigma_detect) {
  auto* sh = new (std::nothrow) ins_sagehusa_s;
  if (!sh) return nullptr;
  sh->ekf = ekf;
  sh->n = n;
  sh->d = 1.0f / N;
  for (int i = 0; i < n; ++i) {
    sh->r_max.push_back(sigma_max[i] * sigma_max[i]);
    sh->r_min.push_back(sigma_min[i] * sigma_min[i]);
    sh->r_detect.push_back(sigma_detect[i] * sigma_detect[i]);
  }
  sh->r_est = sh->r_max;
  return sh;
}

// Call once x, P, H and z are set but before the measurement update, which overwrites z. The
// number of measurements must not exceed the n given at creation.
int ins_ekf_sagehusa_setR(ins_sagehusa_s* sh) {
  ins_ekf_s* e = sh->ekf;
  const int n = e->nx, m = e->nz;
  const Mat H = Hmat(e);
  const Eigen::VectorXd v = Eigen::Map<const Eigen::VectorXd>(e->z.data(), m) -
                            H * Eigen::Map<const Eigen::VectorXd>(e->x.data(), n);
  const Mat HPHt = H * CMapM(e->P.data(), n, n) * H.transpose();
  std::vector<double> r(m);
  for (int i = 0; i < m; ++i) {
    // The expected square of an innovation is HPHᵀ + R, so subtracting HPHᵀ leaves a one-sample
    // estimate of R. It can be negative, which is why a lower limit follows.
    r[i] = v[i] * v[i] - HPHt(i, i);
    if (r[i] > sh->r_detect[i]) {
      navkit_log_printfp(0, 3, "WARN[%s] sagehusa: detect measurement error, %i!\r\n",
                         "ins_ekf_sagehusa_setR", i);
      return -1;
    }
  }
  // Reached after every row has passed the check, so a refusal leaves both R and the running
  // estimates as they were.
  ins_ekf_setR_zero(e);
  for (int i = 0; i < m; ++i) {
    if (r[i] > sh->r_max[i]) {
      sh->r_est[i] = sh->r_max[i];
    } else {
      // A fading average with a floor. With d 0.1, an estimate of 4 and a sample of 1 above the
      // floor, the result is 0.9·4 + 0.1·1 = 3.7. A sample above the ceiling skips the averaging
      // and sets the ceiling.
      sh->r_est[i] =
          (1 - sh->d) * sh->r_est[i] + sh->d * float(std::max<double>(r[i], sh->r_min[i]));
    }
    e->R[i + i * m] = sh->r_est[i];
  }
  return 0;
}

void ins_ekf_sagehusa_release(ins_sagehusa_s* sh) { delete sh; }

// Adding a state that is already present resets it through ins_ekf_setxP instead, which also drops
// its correlations.
int ins_ekf_addx(ins_ekf_s* e, int id, double v, double variance) {
  if (place(e, id) >= 0) return ins_ekf_setxP(e, id, v, variance);
  if (id < 0 || id >= e->maxind) return -1;
  if (e->nx == e->maxnx) {
    navkit_log_printfp(0, 1, "FATAL[%s] ekf->nx > ekf->maxnx, failed to addx\r\n", "ins_ekf_addx");
    return -1;
  }
  // The new place is the number of present states with a lower identifier. With 1, 4 and 7
  // present, 5 gets place 2 and 7 moves to place 3.
  int p = 0;
  for (int k = 0; k < id; ++k) p += e->ind[k] >= 0;
  const int n = e->nx;
  const CMapM old(e->P.data(), n, n);
  // The new P is built apart because a larger nx moves nearly every element in the shared buffer.
  // The new row and column stay zero but for the variance.
  Mat P = Mat::Zero(n + 1, n + 1);
  const auto to_new = [p](int k) { return k < p ? k : k + 1; };
  for (int a = 0; a < n; ++a) {
    for (int b = 0; b < n; ++b) P(to_new(a), to_new(b)) = old(a, b);
  }
  P(p, p) = variance;
  // Runs from the end downwards so that no value is overwritten before it has moved.
  for (int k = n; k > p; --k) e->x[k] = e->x[k - 1];
  e->x[p] = v;
  for (int k = id + 1; k < e->maxind; ++k) {
    if (e->ind[k] >= 0) ++e->ind[k];
  }
  e->ind[id] = std::int16_t(p);
  e->nx = n + 1;
  MapM(e->P.data(), n + 1, n + 1) = P;
  // Must follow the changes to ind and nx, since it reads both.
  bookkeeping(e);
  return 0;
}

// The reverse of ins_ekf_addx: the row and column are cut out, and the remaining variances and
// covariances keep their values.
int ins_ekf_delx(ins_ekf_s* e, int id) {
  const int p = place(e, id);
  if (p < 0) return -2;
  const int n = e->nx;
  const CMapM old(e->P.data(), n, n);
  Mat P(n - 1, n - 1);
  // Maps a new place to the old one by skipping p: with three states and p = 1, places 0 and 1
  // come from 0 and 2.
  const auto from = [p](int k) { return k < p ? k : k + 1; };
  for (int a = 0; a < n - 1; ++a) {
    for (int b = 0; b < n - 1; ++b) P(a, b) = old(from(a), from(b));
  }
  for (int k = p; k + 1 < n; ++k) e->x[k] = e->x[k + 1];
  e->ind[id] = -1;
  for (int k = id + 1; k < e->maxind; ++k) {
    if (e->ind[k] >= 0) --e->ind[k];
  }
  e->nx = n - 1;
  MapM(e->P.data(), n - 1, n - 1) = P;
  bookkeeping(e);
  return 0;
}

// Without a list P is reduced to its diagonal. With one, just the covariances among the listed
// states go, and those with unlisted states remain. The identifiers must be distinct, as a
// repeated one would clear its own variance.
int ins_ekf_remove_covariance(ins_ekf_s* e, const int* ids, int n) {
  MapM P(e->P.data(), e->nx, e->nx);
  if (!ids) {
    const Eigen::VectorXd d = P.diagonal();
    P = d.asDiagonal();
    return 0;
  }
  int result = 0;
  for (int a = 0; a < n; ++a) {
    if (place(e, ids[a]) < 0) {
      navkit_log_printfp(0, 2, "ERROR[%s] remove covariance index NOT exist: %i\r\n",
                         "ins_ekf_remove_covariance", ids[a]);
      result = -1;
      continue;
    }
    for (int b = 0; b < n; ++b) {
      if (a != b && place(e, ids[b]) >= 0) P(place(e, ids[a]), place(e, ids[b])) = 0;
    }
  }
  return result;
}

// Computes x = Fx and P = FPFᵀ + Q, but multiplies just the leading nF block since F is the
// identity elsewhere. With nF 0 this comes down to adding Q.
int ins_ekf_tu(ins_ekf_s* e) {
  const int n = e->nx, f = e->nF;
  MapM P(e->P.data(), n, n);
  if (f > 0) {
    const CMapM F(e->F.data(), f, f);
    Eigen::Map<Eigen::VectorXd> x(e->x.data(), n);
    x.head(f) = F * x.head(f).eval();
    P.topLeftCorner(f, f) = F * P.topLeftCorner(f, f) * F.transpose();
    // The cross block is multiplied from one side, as the other factor is the identity. Its mirror
    // image is then copied rather than computed, so the two corners agree exactly.
    P.bottomLeftCorner(n - f, f) = P.bottomLeftCorner(n - f, f) * F.transpose();
    P.topRightCorner(f, n - f) = P.bottomLeftCorner(n - f, f).transpose();
  }
  P += CMapM(e->Q.data(), n, n);
  return 0;
}

namespace {

// The innovation into z and its covariance; false when S cannot be inverted.
bool innovate(ins_ekf_s* e, Mat& S, Mat& PHt, Eigen::VectorXd& v) {
  const int n = e->nx, m = e->nz;
  const Mat H = Hmat(e);
  const Eigen::Map<Eigen::VectorXd> x(e->x.data(), n);
  Eigen::Map<Eigen::VectorXd> z(e->z.data(), m);
  // Done in place, so z no longer holds the measurement even if the update is refused later.
  z -= H * x;
  v = z;
  // PHᵀ is handed back because the gain needs it again: K = PHᵀS⁻¹.
  PHt = CMapM(e->P.data(), n, n) * H.transpose();
  S = H * PHt + CMapM(e->R.data(), m, m);
  return true;
}

// On success S holds its own inverse. On failure the callers return before touching x and P.
int invert(Mat& S, const char* name, ins_ekf_s* e, bool clear_tag) {
  if (ins_matinv(S.data(), int(S.rows())) != 0) {
    if (clear_tag) e->z_tag[0] = 0;
    navkit_log_printfp(0, 3, "WARN[%s] ekf measurement update error!\r\n", name);
    return -1;
  }
  return 0;
}

}  // namespace

int ins_ekf_mu(ins_ekf_s* e) {
  Mat S, PHt;
  Eigen::VectorXd v;
  innovate(e, S, PHt, v);
  double worst = 0;
  std::string text;
  for (int i = 0; i < e->nz; ++i) {
    // For an innovation of 12 with S = 4 this is 12 / 2 = 6: reported, but still applied.
    const double w = v[i] / std::sqrt(S(i, i));
    worst = std::max(worst, std::abs(w));
    char one[32];
    std::snprintf(one, sizeof one, "%5.2f ", w);
    if (text.size() + std::strlen(one) <= 511) text += one;
  }
  if (worst > kGate) {
    navkit_log_printfp(0, 3, "WARN[%s] %s large std_innov( %s)\r\n", "ins_ekf_mu", e->z_tag,
                       text.c_str());
    if (worst > kReject) {
      navkit_log_printfp(0, 3, "WARN[%s] reject\r\n", "ins_ekf_mu");
      // Each way out of this function clears the tag, so a tag names one update and cannot label
      // the next.
      e->z_tag[0] = 0;
      return -1;
    }
  }
  if (invert(S, "ins_ekf_mu", e, true) != 0) return -1;
  const int n = e->nx;
  const Mat K = PHt * S;
  Eigen::Map<Eigen::VectorXd>(e->x.data(), n) += K * v;
  MapM P(e->P.data(), n, n);
  // P − KHP, with HP evaluated into a temporary first because P is also the target.
  P -= K * (Hmat(e) * P).eval();
  e->z_tag[0] = 0;
  return 0;
}

int ins_ekf_mu_robust(ins_ekf_s* e) {
  Mat S, PHt;
  Eigen::VectorXd v;
  innovate(e, S, PHt, v);
  const Mat HPHt = Hmat(e) * PHt;
  double worst = 0;
  for (int i = 0; i < e->nz; ++i) worst = std::max(worst, std::abs(v[i] / std::sqrt(S(i, i))));
  if (worst > kRobust) {
    double f = 0;
    // The largest v² − HPHᵀ becomes the variance of every measurement. With v = 6, HPHᵀ = 4 and R
    // = 1, the ratio is 6/√5 = 2.7 and R becomes 32. S was formed earlier, so the gain below still
    // rests on the old R.
    for (int i = 0; i < e->nz; ++i) f = std::max(f, v[i] * v[i] - HPHt(i, i));
    MapM(e->R.data(), e->nz, e->nz) = f * Mat::Identity(e->nz, e->nz);
    navkit_log_printfp(0, 3, "WARN[%s] [%s]innov large: %.3f\r\n", "ins_ekf_mu_robust", e->z_tag,
                       worst);
  }
  if (invert(S, "ins_ekf_mu_robust", e, false) != 0) return -1;
  const int n = e->nx;
  const Mat K = PHt * S;
  Eigen::Map<Eigen::VectorXd>(e->x.data(), n) += K * v;
  MapM P(e->P.data(), n, n);
  P -= K * (Hmat(e) * P).eval();
  return 0;
}

// Corrects x without any gate and leaves P as it was, so the filter grows no more certain from
// this measurement.
int ins_ekf_mu_onlyx(ins_ekf_s* e) {
  Mat S, PHt;
  Eigen::VectorXd v;
  innovate(e, S, PHt, v);
  if (invert(S, "ins_ekf_mu_onlyx", e, false) != 0) return -1;
  Eigen::Map<Eigen::VectorXd>(e->x.data(), e->nx) += PHt * S * v;
  return 0;
}

// The state is an error with the sign of estimate minus truth, hence the subtraction. With a scale
// of 50 and a state of 0.2, a target of 10 becomes 9.9 and 0.1 stays in the filter; at 100 the
// state ends at 0.
int ins_ekf_fb(ins_ekf_s* e, int id, double* target) {
  const int p = place(e, id);
  if (p < 0) return -2;
  const double s = e->fb_scale[id] / 100.0;
  *target -= s * e->x[p];
  e->x[p] *= 1 - s;
  return 0;
}

int ins_ekf_setfb_scale(ins_ekf_s* e, int id, double s) {
  if (id < 0 || id >= e->maxind) {
    navkit_log_printfp(0, 2, "ERROR[%s] index(%i) of ekf error\r\n", "ins_ekf_setfb_scale", id);
    return -1;
  }
  if (s < 0 || s > 1) {
    navkit_log_printfp(0, 2, "ERROR[%s] feedback scalar should be 0~1(%f)\r\n",
                       "ins_ekf_setfb_scale", s);
    return -1;
  }
  // A scale below 0.01 is cut to 0 and so turns the feedback off.
  e->fb_scale[id] = std::uint8_t(std::trunc(s * 100));
  return 0;
}

int ins_ekf_getfb_scale(const ins_ekf_s* e, int id, double* s) {
  if (id < 0 || id >= e->maxind) return -1;
  *s = e->fb_scale[id] / 100.0;
  return 0;
}

int ins_ekf_print(const ins_ekf_s* e, char* text, std::size_t size) {
  if (size == 0) return 0;
  std::size_t used = 0;
  text[0] = 0;
  const auto add = [&](const char* format, auto... values) {
    if (used + 1 >= size) return;
    const int w = std::snprintf(text + used, size - used, format, values...);
    // snprintf returns the length it wanted, not what fitted, so the count is capped at size − 1,
    // the place of the terminator.
    if (w > 0) used = std::min(size - 1, used + std::size_t(w));
  };
  add("ind =");
  for (int p = 0; p < e->nx; ++p) add("%3i(%3i) ", int(e->indb[p]), p);
  add("\n");
  add("x =  ");
  for (int p = 0; p < e->nx; ++p) add("%8.2G ", e->x[p]);
  add("\n");
  add("P =\n");
  for (int a = 0; a < e->nx; ++a) {
    add("%3i: ", int(e->indb[a]));
    for (int b = 0; b < e->nx; ++b) add("%8.2G ", e->P[a + b * e->nx]);
    add("\n");
  }
  // With no measurement set the dump shows the time update, F and Q; otherwise H, z and R.
  if (e->nz <= 0) {
    add("F = \n");
    for (int a = 0; a < e->nx; ++a) {
      add("%3i: ", int(e->indb[a]));
      for (int b = 0; b < e->nx; ++b) {
        double v = 0;
        // Read through the getter because F is stored with nF, not nx, as its leading dimension.
        ins_ekf_getF(e, e->indb[a], e->indb[b], &v);
        add("%8.2G ", v);
      }
      add("\n");
    }
    add("Q = \n");
    for (int a = 0; a < e->nx; ++a) {
      add("%3i: ", int(e->indb[a]));
      for (int b = 0; b < e->nx; ++b) add("%8.2G ", e->Q[a + b * e->nx]);
      add("\n");
    }
  } else {
    add("H = \n");
    for (int k = 0; k < e->nz; ++k) {
      add("%3i: ", k);
      for (int p = 0; p < e->nx; ++p) add("%8.2G ", e->H[k + p * e->nz]);
      add("\n");
    }
    add("z = ");
    // At least one byte is left here, and the callee returns less than the size it was given, so
    // used stays below size.
    used += ins_matsprintf(text + used, size - used, e->z.data(), 1, e->nz, 8, 2);
    add("R = \n");
    used += ins_matsprintf(text + used, size - used, e->R.data(), e->nz, e->nz, 8, 2);
  }
  return int(used);
}

}  // namespace qz::inclino
