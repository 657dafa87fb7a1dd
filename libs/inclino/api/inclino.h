// libinclino: tilt measurement with a survey pole, and the calibration of its IMU.
//
// The library's state is process-wide and unlocked: call it from one thread. Times are GPS seconds
// of the week and heights are ellipsoidal.
#pragma once

#include <cstdint>

#define INCLINO_EXPORT __attribute__((visibility("default")))

extern "C" {

// One IMU sample, with the latest GNSS solution.
struct tilt_data_double {
  double imutime;
  double imu[9];  // in the caller's axes: accelerometer (g), gyro (degrees/s), three unused
  double gpstime;
  std::int32_t week;
  double lat;  // of the antenna, radians
  double lon;
  double hgt;
  double vel[3];       // east, north, up
  double pos_std[3];   // of latitude, longitude and height, m
  double vel_std[3];   // east, north, up
  std::int32_t state;  // 4 single, 5 differential, 6 RTK float, 11 RTK fixed
  std::int32_t nsat;
  double hdop;
  double gnss_spare;
  double rod;          // from the antenna to the tip, m
  std::int32_t bgnss;  // the solution has not been given before
  std::int32_t bflag;  // marks the epoch for the process
};

// Angles are in degrees, lengths in metres.
struct tilt_result {
  double imutime;
  double gpstime;
  std::int32_t week;
  std::int32_t tiltmeasure;  // status bits; with 0 the tip's position may be used
  double search[4];          // of the installation angles: eight state bytes, then three results
  double lat_tilt;           // of the tip
  double lon_tilt;
  double alt_tilt;
  double var_e;  // the tip's standard deviations
  double var_n;
  double var_u;
  double tilt_angle;    // from the vertical
  double direct_angle;  // the tilt's azimuth
  double var_tilt;
  double var_dircect;
  double lat_ant;  // of the antenna
  double lon_ant;
  double alt_ant;
  double pitch;
  double roll;
  double heading;
  double pitch_pps;
  double roll_pps;
  double heading_pps;
  double LL;  // the pole's length
};

// In the IMU's own axes, in rad/s and m/s².
struct tilt_calib_result {
  double gyro_mean[3];
  double gyro_std[3];
  double gyro_max[3];
  double install_pitch;  // degrees
  double install_roll;
  double gyro_min_z;
  double acc_mean[3];
  double acc_std[3];
  double acc_max[3];
  double acc_min[3];
};

static_assert(sizeof(tilt_data_double) == 232 && sizeof(tilt_result) == 216 &&
              sizeof(tilt_calib_result) == 192);

// The level-table calibration, once per process. Call it with every sample while the device stands
// still; the samples also go to the file at `rawlog_path`. It gives 1 for the first 6000. The next
// call fills `out` and gives
//    0     accepted, and stored in /data/app/conf/vido_tiltmeasure.cfg
//   -1     accepted, but it could not be stored
//    2, 3  too much noise on the accelerometer, on the gyro
//    4, 5  too high a peak on the accelerometer, on the gyro
//    6     more than 1.5 degrees off level
//    7, 8  too large a bias of the gyro, of the accelerometer
INCLINO_EXPORT int VIDO_InstallAngleErr_Cal_struct_v2(const tilt_data_double* in,
                                                      tilt_calib_result* out,
                                                      const char* rawlog_path, int imutype);

// The six-position calibration: the device rests on each of its faces, then upright once more. It
// gives 0 while collecting, 1 to 6 when +z, -z, +y, -y, +x or -x has enough samples, 7 when the
// last rest has, and then 8 with the result stored and its two angles in `out`. A sample that fits
// no face before all six are done, a result 1 degree or more off level and a failure to store it
// give -1, and the calibration starts again.
INCLINO_EXPORT int VIDO_InstallAngleErr_Cal_struct_v3(const tilt_data_double* in,
                                                      tilt_calib_result* out,
                                                      const char* rawlog_path, int imutype);

// One epoch of tilt measurement: one IMU sample, with a new GNSS solution when `bgnss` is set
// (which is cleared on return). The first call configures the library from its files.
//   type      0 align while walking, 1 start again, 2 align by tilting the pole about its tip
//   imutype   330, 381, 614, 16460, 16465 or 16505
//   gnsstype  0, 1 or 2: the receiver's noise model; any other refuses every solution
// Always 0; `out->tiltmeasure` is 0 when the tip's position may be used, else it holds the status
// bits. After 51 refused solutions in a row, an interval of more than 0.2 s, persistent over-range
// or a filter that does not settle within 120 s, it starts again by itself.
INCLINO_EXPORT int VIDO_PROCESS_Struct(tilt_data_double* in, tilt_result* out, int type,
                                       int imutype, int gnsstype);

// The same with its own state and more alignments: option 0 while walking, 2 and 4 by tilting the
// pole, 3 from the attitude in `pose` (time, pitch, roll, heading in radians, valid); 1 and 5
// keep the last. With 4 and 5 it also searches the installation angles from four swings about the
// tip and reports the search in `out->search`; 5 starts the search again. There is no reset; the
// IMU 88 is known, 330 is not.
INCLINO_EXPORT int VIDO_PROCESS_Struct_V2(tilt_data_double* in, tilt_result* out, unsigned option,
                                          int imutype, int gnsstype, const double* pose);

// A recorded text line ("IMU,..." or "GNSS,...") into `out`: 0 for a line shorter than 18
// characters, 1 for a GNSS line, 2 for any other, which is read as an IMU line.
INCLINO_EXPORT int decode_rawdata(const char* line, tilt_data_double* out);

// With 1, the next start of the measurement writes its trace into /mnt/tiltmeasure<n>. Returns 1.
INCLINO_EXPORT int VIDO_set_savefile(int on);

INCLINO_EXPORT const char* getversion();

}  // extern "C"
