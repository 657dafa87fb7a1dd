// Observation and antenna records of the common routines.
#pragma once

#include <cstdint>

#include "libs/gnss/common/basics.h"

namespace qz::gnss {

// One observation of one satellite by receiver 1 or 2, per frequency slot.
struct gnss_obs_rec_t {
  split_time_t time;
  std::uint8_t sat, rcv;
  std::uint8_t SNR[NFREQ];  // 0.25 dB-Hz
  std::uint8_t LLI[NFREQ];  // loss-of-lock indicators
  std::uint8_t code[NFREQ];
  double L[NFREQ];  // carrier phase, cycles
  double P[NFREQ];  // pseudorange, m
  float D[NFREQ];   // Doppler, Hz
};

struct obs_t {
  int n, nmax;
  gnss_obs_rec_t* data;
};

// An antenna's phase-centre offset (receiver: east, north, up; satellite: x, y, z) and 19
// phase-centre variations per slot (receiver: zenith angles 0, 5, ..., 90 degrees).
struct pcv_t {
  int sat;  // 0 for a receiver antenna
  char type[64], code[64];
  split_time_t ts, te;  // validity; zero is open
  double off[NFREQ][3];
  double var[NFREQ][19];
};

// Antennas in file order, allocated with malloc; released by its owner (std::free of pcv).
struct pcvs_t {
  int n, nmax;
  pcv_t* pcv;
};

// Carrier wavelengths of slots 0..5 of GPS, Galileo, QZSS and SBAS.
inline constexpr double lam_carr[] = {CLIGHT / 1575.42e6, CLIGHT / 1227.60e6, CLIGHT / 1176.45e6,
                                      CLIGHT / 1278.75e6, CLIGHT / 1207.14e6, CLIGHT / 1191.795e6};

// Releases the observations.
void freeobs(obs_t* obs);

// Observations in time order, then by receiver and satellite (times within 5 ms count as one).
int cmpobs(const gnss_obs_rec_t& a, const gnss_obs_rec_t& b);
// Sorts the observations, drops exact repeats and returns the number of epochs.
int sortobs(obs_t* obs);
// 1 when an epoch is on the interval `tint` and within ts..te (a zero bound is open). Only the
// fraction of the second is screened.
int screent(split_time_t time, split_time_t ts, split_time_t te, double tint);

// The upper 0.1 % points of the chi-square distribution for 1..100 degrees of freedom.
const double* chisqr();

}  // namespace qz::gnss
