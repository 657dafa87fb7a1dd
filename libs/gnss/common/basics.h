// The general GNSS routines: satellite numbers and observation codes, bit fields and checksums,
// small dense matrices with least squares and Kalman updates, the GNSS time systems, and
// coordinates on the WGS-84 ellipsoid.
//
// Matrices are column-major: element (i, j) of an n-row matrix is at i + j * n. Angles are radians
// and geodetic positions {latitude, longitude, ellipsoidal height in metres}. The conversions and
// the matrix products touch only their arguments; the time offset, the leap-second override and
// the code priorities are process-wide and unguarded.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>

namespace qz::gnss {

inline constexpr double PI = 3.1415926535897932;
inline constexpr double CLIGHT = 299792458.0;
inline constexpr double OMGE = 7.2921151467e-5;  // earth rotation, rad/s
inline constexpr double RE_WGS84 = 6378137.0;
inline constexpr double FE_WGS84 = 1.0 / 298.257223563;
inline constexpr double D2R = 0.017453292519943295;
inline constexpr double R2D = 57.29577951308232;
inline constexpr double AS2R = 4.84813681109536e-6;

inline constexpr int SYS_NONE = 0x00;
inline constexpr int SYS_GPS = 0x01;
inline constexpr int SYS_SBS = 0x02;
inline constexpr int SYS_GLO = 0x04;
inline constexpr int SYS_GAL = 0x08;
inline constexpr int SYS_QZS = 0x10;
inline constexpr int SYS_CMP = 0x20;

inline constexpr int MAXSAT = 189;
inline constexpr int NFREQ = 5;
inline constexpr int MAXFREQ = 7;
inline constexpr int MAXCODE = 48;

// Whole seconds since 1970 and their fraction. {0, 0} stands for no time.
struct split_time_t {
  std::int64_t time;
  double sec;
};

// Minimum SNR per frequency slot at elevations 5, 15, ... 85 degrees.
struct snrmask_t {
  int ena[2];  // rover, base
  double mask[NFREQ][9];
};

struct gnss_proc_opts_t;  // options.h

// Satellites and observation codes.
int satno(int sys, int prn);
int satsys(int sat, int* prn);
int satid2no(const char* id);
void satno2id(int sat, char* id, int size);
// By the options' constellations and exclusion list (1 exclude, 2 include, else by health).
int satexclude(int sat, int svh, const gnss_proc_opts_t* opt);
int testsnr(int base, int freq, double el, double snr, const snrmask_t* mask);
unsigned char obs2code(const char* obs, int* freq);
const char* code2obs(unsigned char code, int* freq);
const char* code2obs_PLD(unsigned char code, int* freq);
void setcodepri(int sys, int freq, const char* pri);
int getcodepri(int sys, unsigned char code, const char* opt);

// Bit fields, most significant bit first; bit 0 is the top bit of buff[0].
std::uint32_t getbitu(const unsigned char* buff, int pos, int len);
std::int32_t getbits(const unsigned char* buff, int pos, int len);
void setbitu(unsigned char* buff, int pos, int len, std::uint32_t data);
void setbits(unsigned char* buff, int pos, int len, std::int32_t data);
double getbitg(const unsigned char* buff, int pos, int len);  // sign and magnitude

// Start 0, no final inversion: not the zip CRC-32.
std::uint32_t crc32(const unsigned char* buff, int len);
std::uint32_t crc24q(const unsigned char* buff, int len);
std::uint16_t crc16(const unsigned char* buff, int len);
// The parity of a GPS navigation word; bits 31 and 30 hold the previous word's last two. 1 when
// it holds, with the three data bytes written.
int decode_word(std::uint32_t word, unsigned char* data);

// Matrices. mat() of a size of 0 or less is empty; exhausted memory ends the process.
using Matrix = std::unique_ptr<double[]>;
using IntMatrix = std::unique_ptr<int[]>;
Matrix mat(int n, int m);
IntMatrix imat(int n, int m);
Matrix zeros(int n, int m);
Matrix eye(int n);
double dot(const double* a, const double* b, int n);
double norm(const double* a, int n);
void cross3(const double* a, const double* b, double* c);
int normv3(const double* a, double* b);
void matcpy(double* A, const double* B, int n, int m);
// C = alpha * op(A) * op(B) + beta * C, with op(A) n x m and op(B) m x k; tr says per matrix
// whether it is stored as used ("N") or transposed. C is not read when beta is 0.
void matmul(const char* tr, int n, int k, int m, double alpha, const double* A, const double* B,
            double beta, double* C);
int ludcmp(double* A, int n, int* indx, double* d);
void lubksb(const double* A, int n, const int* indx, double* b);
int matinv(double* A, int n);
int solve(const char* tr, const double* A, const double* Y, int n, int m, double* X);
// A holds n unknowns by m observations, the transpose of the design matrix.
int lsq(const double* A, const double* y, int n, int m, double* x, double* Q);
int filter_(const double* x, const double* P, const double* H, const double* v, const double* R,
            int n, int m, double* xp, double* Pp);
// Updates only the states that are not exactly 0 and have a positive variance.
int filter(double* x, double* P, const double* H, const double* v, const double* R, int n, int m);
int smoother(const double* xf, const double* Qf, const double* xb, const double* Qb, int n,
             double* xs, double* Qs);
void matfprint(const double* A, int n, int m, int p, int q, std::FILE* fp);
void matprint(const double* A, int n, int m, int p, int q);
[[noreturn]] void fatalerr(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Text and time.
double str2num(const char* s, int i, int n);
int str2time(const char* s, int i, int n, split_time_t* t);
split_time_t epoch2time(const double* ep);
void time2epoch(split_time_t t, double* ep);
split_time_t gpst2time(int week, double sec);
double time2gpst(split_time_t t, int* week);
split_time_t gst2time(int week, double sec);
double time2gst(split_time_t t, int* week);
split_time_t bdt2time(int week, double sec);
double time2bdt(split_time_t t, int* week);
split_time_t timeadd(split_time_t t, double sec);
double timediff(split_time_t t1, split_time_t t2);
split_time_t timeget();
void timeset(split_time_t t);
void setleapsec(double leap_seconds);  // GPST - UTC; 1 or more overrides the table
double getleapsec();
split_time_t gpst2utc(split_time_t t);
split_time_t utc2gpst(split_time_t t);
split_time_t gpst2bdt(split_time_t t);
split_time_t bdt2gpst(split_time_t t);
double time2sec(split_time_t t, split_time_t* day);
double utc2gmst(split_time_t t, double ut1_utc);
void time2str(split_time_t t, char* s, int size, int n);
const char* time_str(split_time_t t, int n);  // overwritten by the next call
double time2doy(split_time_t t);
int adjgpsweek(int week);
std::uint32_t tickget();
void sleepms(int ms);
// The sign goes on the degrees, as -0 for angles between -1 and 0.
void deg2dms(double deg, double* dms);
double dms2deg(const double* dms);

// Coordinates. ENU matrices rotate from ECEF to east, north, up.
void ecef2pos(const double* r, double* pos);
void pos2ecef(const double* pos, double* r);
void xyz2enu(const double* pos, double* E);
void ecef2enu(const double* pos, const double* r, double* e);
void enu2ecef(const double* pos, const double* e, double* r);
void covenu(const double* pos, const double* P, double* Q);
void covecef(const double* pos, const double* Q, double* P);
double geodist(const double* rs, const double* rr, double* e);
double satazel(const double* pos, const double* e, double* azel);
void dops(int ns, const double* azel, double elmin, double* dop);

}  // namespace qz::gnss
