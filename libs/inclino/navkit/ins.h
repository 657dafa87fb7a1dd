// The navigation toolkit's numerical routines on plain arrays. Matrices are column-major (element
// (i, j) of an n-row matrix at i + j·n); the navigation frame is north, east, down and the body
// forward, right, down; Euler triples are (roll, pitch, yaw); quaternions scalar first. Routines
// give 0, or -1 on failure with a message on log channel 0.
#pragma once

#include <cstddef>
#include <memory>

namespace qz::inclino {

// Arrays of this family; null for a size of 0 or less or without memory.
using ins_array = std::unique_ptr<double[]>;
ins_array ins_mat(int n, int m);
ins_array ins_zeros(int n, int m);
ins_array ins_eye(int n);

double ins_dot(const double* a, const double* b, int n);
double ins_norm(const double* a, int n);
int ins_normalize(double* a, int n);
void ins_cross3(const double* a, const double* b, double* c);
void ins_matcpy(double* dst, const double* src, int n, int m);
// C (n x k) = alpha·op(A)·op(B) + beta·C, op by the two characters of tr ("N" as stored).
void ins_matmul(const char* tr, int n, int k, int m, const double* A, const double* B, double* C,
                double alpha, double beta);
// In place; -1 with A unchanged when it is singular.
int ins_matinv(double* A, int n);
int ins_solve(const char* tr, const double* A, const double* Y, int n, int m, double* X);
int ins_lsq(const double* A, const double* y, int n, int m, double* x, double* Q);
int ins_filter(double* x, double* P, const double* H, const double* v, const double* R, int n,
               int m);
int ins_smoother(const double* xf, const double* Qf, const double* xb, const double* Qb, int n,
                 double* xs, double* Qs);
// The matrix as text into buf, which holds `size` bytes; the text is cut to fit. Gives the length
// written.
int ins_matsprintf(char* buf, std::size_t size, const double* A, int n, int m, int width,
                   int precision);
void ins_matprint(const double* A, int n, int m, int width, int precision);
void ins_mat_symmetry(double* A, int n);
int ins_mat_transpose(double* A, int n, int m);

void ins_m3_mul(const double* A, const double* B, double* C);
void ins_m3_mul_v3(const double* A, const double* v, double* w);
void ins_m3_transpose(double* A);
void ins_I3(double* A);
double ins_m3_det(const double* A);
void ins_askew(const double* v, double* M);

void ins_quat_mul(const double* p, const double* q, double* r);
void ins_quat_mul_v3(const double* q, const double* v, double* w);
void ins_quat_conj(double* q);
double ins_quat_dot(const double* p, const double* q);
double ins_quat_norm(const double* q);
void ins_quat_normalize(double* q);
// 1, with q unchanged, for a quaternion of (almost) no length.
int ins_quat_inv(double* q);
void ins_rv2quat(const double* rv, double* q);
void ins_quat2rv(const double* q, double* rv);
void ins_rv2dcm(const double* rv, double* C);
void ins_dcm2rv(const double* C, double* rv);
void ins_quat2dcm(const double* q, double* C);
void ins_dcm2quat(const double* C, double* q);
// C_n^b of an Euler triple, and back; the yaw comes back in [0, 2π).
void ins_euler2dcm(const double* rpy, double* C);
void ins_dcm2euler(const double* C, double* rpy);
void ins_euler2quat(const double* rpy, double* q);
void ins_quat2euler(const double* q, double* rpy);
// C_b^n, and back.
void ins_rpy2cbn(const double* rpy, double* C);
void ins_cbn2rpy(const double* C, double* rpy);
void ins_rpy2qbn(const double* rpy, double* q);
void ins_qbn2rpy(const double* q, double* rpy);

void ins_ecef2pos(const double* xyz, double* pos);
void ins_pos2ecef(const double* pos, double* xyz);
// C_e^n, and its transpose.
void ins_pos2cen(const double* pos, double* C);
void ins_pos2cne(const double* pos, double* C);
int ins_isvalid_pos(const double* pos);
void ins_gravity_ecef(const double* xyz, double* g);
void ins_gravity_ned(double* g, double lat, double h);
// One coning-corrected rotation vector from n = 1, 2 or 3 gyro increments; -1 for another n.
int ins_multisample_cone(double* dtheta, int n, const double* samples);

// A placeholder: changes nothing and gives 0.
int ins_matinv_realsym(double* A, int n);
std::unique_ptr<int[]> ins_imat(int n, int m);
void ins_quat_cross(const double* p, const double* q, double* r);
int ins_quat_equal(const double* p, const double* q, double tol);
// Attitude from two pairs of body and navigation vectors; -1 for short or parallel ones.
int ins_dualvec2att(const double* vb1, const double* vb2, const double* vn1, const double* vn2,
                    double* C);
// A = U·diag(S)·Vᵀ of a 3 x 3 matrix (m rows, n columns) by Jacobi rotations of AᵀA; the singular
// values come unsorted. -1 for another size or a singular value that is not positive.
int ins_mat_svddcmp(const double* A, int m, int n, double* U, double* S, double* V);
// The Euler-rate matrix; -1 at a pitch of ±90 degrees.
int ins_dotrpy(const double* rpy, double* M);
void ins_covned(const double* pos, const double* Pe, double* Pn);
void ins_covecef(const double* pos, const double* Pn, double* Pe);
void ins_rpy2cbe(const double* pos, const double* rpy, double* C);
void ins_cbe2rpy(const double* pos, const double* C, double* rpy);
void ins_qbe2rpy(const double* pos, const double* q, double* rpy);
void ins_rpy2qbe(const double* pos, const double* rpy, double* q);
int ins_pva_ecef2ned(const double* xyz, const double* ve, const double* Cbe, double* pos,
                     double* vn, double* Cbn);
int ins_pva_ned2ecef(const double* pos, const double* vn, const double* Cbn, double* xyz,
                     double* ve, double* Cbe);
// One strapdown step in ECEF with the body-to-ECEF quaternion, or matrix.
void ins_nav_ecef_quat(const double* dtheta, const double* dv, double* xyz, double* v, double* q,
                       double dt);
void ins_nav_ecef_dcm(const double* dtheta, const double* dv, double* xyz, double* v, double* C,
                      double dt);
int ins_multisample_scull();
double ins_randn();
int ins_str2array(const char* text, const char* delims, double* values);
// Creates the folder part of `path` (up to its last '/'); 0 for a path without one.
int ins_createdir(const char* path);

double ins_limit_rad_pi(double x);
double ins_limit_rad_2pi(double x);
double ins_limit_deg_180(double x);
double ins_limit_deg_360(double x);

}  // namespace qz::inclino
