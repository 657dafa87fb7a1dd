/*
 * Owns the two configuration files and knows their defaults. Loading reads a file into its shared
 * NumberFile; when that fails, the load_or_generate functions fill the object with defaults and
 * try to save it. Getters and setters work on the same two objects, so a load or a reset is seen
 * by all of them.
 */
#include "libs/inclino/config/config.h"

#include <array>
#include <cstdio>
#include <string>

namespace qz::inclino {
namespace {

constexpr double kRad = 0.017453292519943;
constexpr double kG = 9.80665;

// The gyro's x, y and z, then the accelerometer's.
void put_axes(NumberFile& file, const std::string& object, const std::string& kind,
              const std::array<double, 6>& values) {
  constexpr const char* kAxes[] = {".gx", ".gy", ".gz", ".ax", ".ay", ".az"};
  for (std::size_t i = 0; i < values.size(); ++i) file.put(object + kAxes[i] + kind, values[i]);
}

std::array<double, 6> each(double gyro, double acc) { return {gyro, gyro, gyro, acc, acc, acc}; }

// The defaults serve from memory when the file cannot be written.
void save_defaults(const NumberFile& file) {
  if (!file.save()) std::puts("cannot write the default configuration");
}

}  // namespace

NumberFile& calibration_file() {
  // Made at the first call and shared from then on; nothing is read until load().
  static NumberFile file("/data/app/conf/vido_tiltmeasure.cfg");
  return file;
}

NumberFile& imu_file() {
  static NumberFile file("/data/app/conf/vido_tiltmeasure_IMU.cfg");
  return file;
}

bool init_config() {
  if (calibration_file().load()) return true;
  std::puts("Init config file error!");
  return false;
}

bool init_config_imu() {
  if (imu_file().load()) return true;
  std::puts("Init IMU config file error!");
  return false;
}

void generate_default_config() {
  NumberFile& file = calibration_file();
  // put() refuses to work while nothing is held, so the empty object must come first. It also
  // drops the values held before.
  file.create();
  put_axes(file, "imu", "staticbias", {});
  file.put("installangle.pitch", 0);
  file.put("installangle.roll", 0);
  save_defaults(file);
}

void generate_default_config_imu() {
  NumberFile& file = imu_file();
  file.create();
  put_axes(file, "ADIS6465", "noise", each(0.02, 0.003));
  put_axes(file, "ADIS6465", "walk", each(0.15, 0.012));
  put_axes(file, "ADIS6465", "stability", each(2.5, 3.6e-6));
  // Channel numbers for x, y and z, counted from 0 within the gyro and again within the
  // accelerometer.
  put_axes(file, "ADIS6465", "shaft", {0, 1, 2, 0, 1, 2});
  put_axes(file, "ADIS6465", "mult", each(kRad, kG));
  put_axes(file, "IMU381", "noise", each(0.05, 0.003));
  put_axes(file, "IMU381", "walk", each(0.3, 0.05));
  put_axes(file, "IMU381", "stability", each(6, 2e-5));
  put_axes(file, "IMU381", "shaft", {1, 0, 2, 1, 0, 2});
  // The negative factors turn the z axis round while converting degrees and g.
  put_axes(file, "IMU381", "mult", {kRad, kRad, -kRad, kG, kG, -kG});
  file.put("file.num", 1);
  file.put("savefile.option", 0);
  save_defaults(file);
}

void load_or_generate_config() {
  // A file that exists but cannot be parsed is replaced by the defaults too.
  if (!init_config()) generate_default_config();
}

void load_or_generate_config_imu() {
  if (!init_config_imu()) generate_default_config_imu();
}

}  // namespace qz::inclino
