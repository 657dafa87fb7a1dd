// Models that correct GNSS measurements: ionosphere, troposphere, nutation and the rotation from
// inertial to earth-fixed axes, sun and moon, and the carrier-phase wind-up. Angles in radians and
// distances in metres unless a name says otherwise.
#pragma once

#include "libs/gnss/common/basics.h"
#include "libs/gnss/common/records.h"

namespace qz::gnss {

// Broadcast (Klobuchar) ionosphere delay on L1; `ion` holds alpha0..3 and beta0..3.
double ionmodel(split_time_t t, const double* ion, const double* pos, const double* azel);
double ionmapf(const double* pos, const double* azel);
// The pierce point of a thin shell at `hion` over a sphere of radius `re`; the slant factor.
double ionppp(const double* pos, const double* azel, double re, double hion, double* posp);

// Saastamoinen delay with a standard atmosphere; `humi` is the relative humidity 0..1.
double tropmodel(split_time_t time, const double* pos, const double* azel, double humi);
// The hydrostatic mapping; `mapfw` (may be null) gets the wet one.
double tropmapf(split_time_t time, const double* pos, const double* azel, double* mapfw);
double nmf(split_time_t time, const double* pos, const double* azel, double* mapfw);
double mapf(double el, double a, double b, double c);
double interpc(const double coef[5], double lat_degrees);
double interpvar(double ang_degrees, const double* var);

// The five Delaunay arguments at `t` Julian centuries of terrestrial time since J2000.
void ast_args(double t, double* f);
// IAU 1980 nutation in longitude and obliquity.
void nut_iau1980(double t, const double* f, double* dpsi, double* deps);
// The rotation from inertial to earth-fixed axes at UTC `tutc`; `erpv` = {xp, yp, UT1-UTC, LOD}.
// `gmst` may be null. The last result is kept and returned again within 0.01 s.
void eci2ecef(split_time_t tutc, const double* erpv, double* U, double* gmst);
void sunmoonpos_eci(split_time_t tut, double* rsun, double* rmoon);
void sunmoonpos(split_time_t tutc, const double* erpv, double* rsun, double* rmoon, double* gmst);

// Receiver antenna correction per slot along `azel`; `del` is the antenna delta (east, north,
// up). With `opt` the phase-centre variations are added.
void antmodel(const pcv_t* pcv, const double* del, const double* azel, int opt, double* dant);
// Satellite antenna variations per slot at the nadir angle. The 19 points are taken one degree of
// nadir apart from 0 degrees, as the satellite calibrations give them.
void antmodel_s(const pcv_t* pcv, double nadir, double* dant);

// Carrier smoothing of the pseudoranges over `ns` epochs, in place.
void csmooth(obs_t* obs, int ns);

// Carrier-phase wind-up in cycles, kept continuous with the value in `phw`.
void windupcorr(split_time_t time, const double* rs, const double* rr, double* phw);

}  // namespace qz::gnss
