// An extended Kalman filter whose set of states changes at run time: every state has a fixed
// identifier, only the present ones hold places (sorted by identifier), and states come and go
// while the covariance of the others is kept. Matrices are column-major with the current nx and
// nz as leading dimensions; callers set Q, R and H after changing the states.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace qz::inclino {

struct ins_ekf_s {
  std::vector<double> x, P, F, Q, R, H, z;
  std::vector<std::int16_t> ind;       // identifier to place, -1 when absent
  std::vector<std::int16_t> indb;      // place to identifier
  std::vector<std::uint8_t> fb_scale;  // per cent
  int nx = 0, nz = 0, nF = 0, maxind = 0, Fext = 0, maxnx = 0, maxnz = 0;
  char z_tag[8] = {};
};

// Null, with nothing left allocated, when memory runs out.
ins_ekf_s* ins_ekf_create(int maxind, int maxnx, int maxnz);
int ins_ekf_malloc(ins_ekf_s* ekf, int maxind, int maxnx, int maxnz);
void ins_ekf_free(ins_ekf_s* ekf);
void ins_ekf_release(ins_ekf_s* ekf);

int ins_ekf_setx(ins_ekf_s* ekf, int id, double value);
int ins_ekf_getx(const ins_ekf_s* ekf, int id, double* value);
int ins_ekf_setP(ins_ekf_s* ekf, int i, int j, double value);
int ins_ekf_getP(const ins_ekf_s* ekf, int i, int j, double* value);
int ins_ekf_setxP(ins_ekf_s* ekf, int id, double value, double variance);
int ins_ekf_setQ(ins_ekf_s* ekf, int i, int j, double value);
int ins_ekf_setH(ins_ekf_s* ekf, int row, int id, double value);
int ins_ekf_setR(ins_ekf_s* ekf, int i, int j, double value);
int ins_ekf_setz(ins_ekf_s* ekf, int i, double value);
int ins_ekf_setF(ins_ekf_s* ekf, int i, int j, double value);
int ins_ekf_getF(const ins_ekf_s* ekf, int i, int j, double* value);
int ins_ekf_setF_eye(ins_ekf_s* ekf);
int ins_ekf_setnz(ins_ekf_s* ekf, int nz);
int ins_ekf_setz_tag(ins_ekf_s* ekf, const char* tag);

int ins_ekf_getQ(const ins_ekf_s* ekf, int i, int j, double* value);
int ins_ekf_getH(const ins_ekf_s* ekf, int row, int id, double* value);
int ins_ekf_getR(const ins_ekf_s* ekf, int i, int j, double* value);
int ins_ekf_getz(const ins_ekf_s* ekf, int i, double* value);
int ins_ekf_setP_zero(ins_ekf_s* ekf);
int ins_ekf_setQ_zero(ins_ekf_s* ekf);
int ins_ekf_setR_zero(ins_ekf_s* ekf);
int ins_ekf_setH_zero(ins_ekf_s* ekf);
// Places the listed states in order; x and P are not touched.
int ins_ekf_setnx(ins_ekf_s* ekf, const int* ids, int n);
int ins_ekf_getnx(const ins_ekf_s* ekf);
int ins_ekf_getnz(const ins_ekf_s* ekf);
int ins_ekf_update_indb(ins_ekf_s* ekf);
int ins_ekf_update_ind(ins_ekf_s* ekf);
int ins_ekf_importxP(ins_ekf_s* ekf, const double* x, const double* P, int nx,
                     const std::int16_t* ind, int nind);
int ins_ekf_exportxP(const ins_ekf_s* ekf, double* x, double* P, int* nx, std::int16_t* ind,
                     int* nind);

int ins_ekf_addx(ins_ekf_s* ekf, int id, double value, double variance);
// The number of states added or removed; the list is compacted in place.
int ins_ekf_addnx(ins_ekf_s* ekf, int* ids, int n);
int ins_ekf_delnx(ins_ekf_s* ekf, int* ids, int n);
int ins_ekf_setfb_scale_range(ins_ekf_s* ekf, int first, int last, double s);
int ins_ekf_delx(ins_ekf_s* ekf, int id);
int ins_ekf_remove_covariance(ins_ekf_s* ekf, const int* ids, int n);

int ins_ekf_tu(ins_ekf_s* ekf);
// Gated: a normalised innovation above 5 is reported, above 20 the update is refused (-1).
int ins_ekf_mu(ins_ekf_s* ekf);
// Inflates R for the next update when an innovation is above 2 sigma.
int ins_ekf_mu_robust(ins_ekf_s* ekf);
int ins_ekf_mu_onlyx(ins_ekf_s* ekf);
// target -= s·e and e -= s·e, with s the state's feedback scale.
int ins_ekf_fb(ins_ekf_s* ekf, int id, double* target);
int ins_ekf_setfb_scale(ins_ekf_s* ekf, int id, double s);
int ins_ekf_getfb_scale(const ins_ekf_s* ekf, int id, double* s);

// Sage-Husa adaptation of the measurement noise of one filter.
struct ins_sagehusa_s {
  ins_ekf_s* ekf = nullptr;
  std::vector<float> r_est, r_max, r_min, r_detect;
  float d = 0;
  int n = 0;
};
ins_sagehusa_s* ins_ekf_sagehusa_create(ins_ekf_s* ekf, int n, int N, const float* sigma_min,
                                        const float* sigma_max, const float* sigma_detect);
// -1, with R unchanged, when a measurement looks wrong.
int ins_ekf_sagehusa_setR(ins_sagehusa_s* sh);
void ins_ekf_sagehusa_release(ins_sagehusa_s* sh);

// A text dump into `text` of `size` bytes, cut to fit; its length.
int ins_ekf_print(const ins_ekf_s* ekf, char* text, std::size_t size);

}  // namespace qz::inclino
