// What enters and leaves the tilt core. The packets go into logs byte for byte: every record is
// packed and little-endian.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

namespace qz::tilt {

static_assert(std::endian::native == std::endian::little);

#pragma pack(push, 1)

// The body frame is forward, right, down: a level unit at rest reads -1 g on z.
struct IMU_STRUCT_ZARPO {
  std::uint32_t imu_type;
  std::uint32_t week;
  double second_of_week;
  double accel[3];  // g
  double gyro[3];   // degrees/s
  double temperature;
};

// The receiver's position and velocity solutions, with its own status and type codes.
struct GPS_STRUCT_ZARPO {
  std::uint32_t week;
  double second_of_week;
  std::uint32_t p_sol_stat;
  std::uint32_t pos_type;
  double lat;  // degrees
  double lon;
  double hgt;  // m
  float undulation;
  std::uint32_t datum_id;
  float lat_dev;  // m
  float lon_dev;
  float hgt_dev;
  float diff_age;  // s
  float sol_age;
  std::uint8_t SVs;
  std::uint8_t solnSVs;
  std::uint32_t v_sol_stat;
  std::uint32_t vel_type;
  float latency;
  float age;
  double hor_spd;   // m/s
  double trk_gnd;   // degrees from north
  double vert_spd;  // m/s, up
};

struct SURVEY_STRUCT_ZARPO {
  float stick_len;    // m
  float lever_arm_x;  // not read: see Vintrope_leverArm_set
  float lever_arm_y;
  float lever_arm_z;
};

// One IMU sample with the latest GNSS solution.
struct ZARPO_STRUCT {
  IMU_STRUCT_ZARPO _imu;
  GPS_STRUCT_ZARPO _gps;
  SURVEY_STRUCT_ZARPO _survey;
};

// The result for one GNSS epoch. Several fields carry something other than their names say.
struct SURVEY_TILT {
  std::uint8_t header1;
  std::uint8_t header2;
  std::uint16_t id;
  std::uint16_t length;
  double lat_rtk;  // the receiver's position, uncorrected
  double lon_rtk;
  double alt_rtk;
  float px_cor;  // whole seconds at a standstill
  float py_cor;
  float pz_cor;
  float titlt;            // of the pole from the vertical, degrees
  float accuracy_t;       // standard deviation of the heading, degrees
  std::int32_t accuracy;  // a Quality
  float imu[7];           // gyro and accelerometer less their biases; the last is not written
  std::uint32_t status;   // the last Command
  std::uint16_t len;      // of the pole, mm
  float resdl;            // progress of the calibration in percent, or -99
  std::uint8_t fixType;   // a FixType
  std::uint8_t svnum;
  std::uint8_t diff_age;
  std::int16_t inst_att;  // consecutive samples of manoeuvring
  std::int16_t gps_week_num;
  float att[3];  // of the pole, degrees: roll, pitch and the negated yaw
  std::uint32_t ms_of_week;
  std::uint32_t check_sum;  // of the bytes before it
};

// After every run: a VINTROPE_IMURTK and a VINTROPE_KF.
struct SURVEY_TILT_LOG {
  std::uint8_t log_buff[4096];
  std::uint32_t log_lens;
};

struct VINTROPE_PARAM {
  float inst_roll_deg;
  float inst_pitch_deg;
  float accel_bias[3];  // g
  float gyro_bias[3];   // degrees/s
};

struct IMU_STRUCT {
  std::uint32_t time_utc_ms;  // carries the IMU type
  std::uint32_t time_gps_ms;  // of the week
  float gyro[3];              // degrees/s
  float accel[3];             // g
  float temperature;
};

struct GPS_STRUCT {
  std::uint32_t pps_time_ms;  // both are the IMU's time
  std::uint32_t revc_time_ms;
  std::uint32_t itow;    // the solution's time of week, ms
  std::uint8_t fixtype;  // a FixType
  std::uint8_t numSV;
  std::int32_t lat;  // 1e-7 degrees
  std::int32_t lon;
  std::int32_t alt;  // mm
  float vn;          // m/s
  float ve;
  float vd;
  float gspeed;
  float headMot;  // degrees
  float hacc;     // horizontal standard deviation, m
  float sacc;     // that of the height
  std::uint16_t diff_age;
};

struct SURVEY_STRUCT {
  std::int16_t gps_pos_x;  // the antenna's lever arm, mm
  std::int16_t gps_pos_y;
  std::int16_t gps_pos_z;
  std::uint32_t command_time;  // the IMU's time when `st` was posted
  std::uint32_t st;            // a Command
  std::int16_t inst_att[2];    // installation roll and pitch, millidegrees
  std::int16_t acc_bias[3];    // milli-g
  std::int16_t gyro_bias[3];   // millidegrees/s
  std::uint16_t len;           // of the pole, mm
  std::uint16_t init_level;    // in hundredths
};

// The state of the selected estimator.
struct KF_STRUCT {
  std::uint32_t itow;  // the IMU's time
  float att_ahrs[3];   // of the attitude filter, degrees
  float pk[21];        // standard deviations
  float imu_bias[6];
  float att[3];  // of the pole, radians
  float vel[3];
  std::int32_t pos[3];  // of the tip: 1e-7 degrees and mm
  float innov[6];
  float time_consume;         // the spread of the ground speed
  std::uint32_t task_period;  // the stored calibration flag
  std::uint32_t cpu_usage;    // the library's version
  std::uint32_t rev[4];       // quality, parameters given, samples of manoeuvring, bank state
};

struct VINTROPE_IMURTK {
  std::uint8_t header1;
  std::uint8_t header2;
  std::uint16_t id;
  std::uint16_t length;
  IMU_STRUCT _imu;
  GPS_STRUCT _gps;
  SURVEY_STRUCT _survey;
  std::uint32_t check_crc;
};

struct VINTROPE_KF {
  std::uint8_t header1;
  std::uint8_t header2;
  std::uint16_t id;
  std::uint16_t length;
  KF_STRUCT _kf;
  std::uint32_t check_crc;
};

#pragma pack(pop)

static_assert(sizeof(ZARPO_STRUCT) == 202 && offsetof(ZARPO_STRUCT, _gps) == 72 &&
              offsetof(ZARPO_STRUCT, _survey) == 186 && offsetof(GPS_STRUCT_ZARPO, hor_spd) == 90);
static_assert(sizeof(SURVEY_TILT) == 119 && offsetof(SURVEY_TILT, status) == 82 &&
              offsetof(SURVEY_TILT, att) == 99);
static_assert(sizeof(SURVEY_TILT_LOG) == 4100 && sizeof(VINTROPE_PARAM) == 32);
static_assert(sizeof(VINTROPE_IMURTK) == 136 && offsetof(VINTROPE_IMURTK, _gps) == 42 &&
              offsetof(VINTROPE_IMURTK, _survey) == 98);
static_assert(sizeof(VINTROPE_KF) == 222 && offsetof(KF_STRUCT, pos) == 148);

enum FixType : std::uint8_t { kNoFix = 0, kSingle = 1, kRtkFixed = 4, kRtkFloat = 5 };

enum Command : std::uint8_t {
  kStop = 0,
  kRestart = 1,
  kStartCalibration = 6,
  kFinishCalibration = 9,  // stores the result if the progress has reached 100
  kRestartWhenStill = 26,
};

enum Quality : std::int32_t {
  kUsable = 1,
  kOverRange = 2,
  kNotReady = 3,
  kWaitingForCalm = 4,  // RTK is fixed, but the filters have not started
};

}  // namespace qz::tilt
