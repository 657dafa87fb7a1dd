/*
 * Keeps the parameter slots in a text file that ends in a CRC. configInit reads it, falls back to
 * defaults that it writes out and reads back, then brings the version and the layout mark up to
 * date. Reading overwrites the slots in place, so after a failed read the defaults have to be
 * loaded before the slots are used.
 */
#include "libs/tilt_core/parameters.h"

#include <bit>
#include <cstdio>
#include <fstream>
#include <string>

#include "libs/file_io/output_file.h"
#include "libs/tilt_core/math/crc.h"
#include "libs/tilt_core/math/scalar.h"

namespace qz::tilt {
namespace {

constexpr std::uint32_t kVersion = 1;
constexpr std::uint32_t kLayoutMark = 24270;  // in PARM_VERIFY

}  // namespace

void ParameterSet::configInit() {
  std::puts("configInit");
  bool valid = configParam_read();
  if (!valid) {
    configLoadDefault();
    configParam_write();
    valid = configParam_read();
  }
  // A damaged file that could not be replaced has just been read over the defaults.
  if (!valid) configLoadDefault();

  // The defaults leave SW_VERSION at 0, so a new file comes through here too: its WORKING_COUNT, 2
  // by default, becomes 0 and the file is written again.
  if (valid && truncated<std::uint32_t>(p[SW_VERSION]) != kVersion) {
    p[WORKING_COUNT] = 0;
    p[SW_VERSION] = kVersion;
    configParam_write();
  }
  if (truncated<std::uint32_t>(p[PARM_VERIFY]) != kLayoutMark) {
    // Cleared in memory; the file follows with the next configParam_write.
    std::fill(&p[KF_GYROX_BIAS], &p[CALIB_FLAG + 1], 0.0f);
    p[PARM_VERIFY] = kLayoutMark;
  }
}

void ParameterSet::configLoadDefault() {
  p = {};
  for (int slot = HW_VERSION; slot <= GYRO_BIAS_Y; ++slot) p[slot] = slot;
  p_flash_crc32 = crc();
}

bool ParameterSet::configParam_read() {
  std::ifstream file(kPath);
  if (!file) {
    std::fputs("vtp_config_file null", stdout);
    return false;
  }
  for (int slot = 0; slot < flash_crc32; ++slot) {
    // After one bad number the stream stays failed, so the later slots keep their old values and
    // the CRC test below is false.
    if (std::uint32_t bits; file >> bits) p[slot] = std::bit_cast<float>(bits);
    std::printf("p:%d,%u\n", slot, std::bit_cast<std::uint32_t>(p[slot]));
  }
  const bool valid = file >> p_flash_crc32 && crc() == p_flash_crc32;
  std::printf("read:%u\nread:%u\n%s\n", crc(), p_flash_crc32, valid ? "crc_valid" : "non valid");
  return valid;
}

void ParameterSet::configParam_write() {
  p_flash_crc32 = crc();
  std::string text;
  for (int slot = 0; slot < flash_crc32; ++slot) {
    // The bit pattern survives the trip through text exactly: 1.0 is written as 1065353216.
    text += std::to_string(std::bit_cast<std::uint32_t>(p[slot])) + '\n';
  }
  text += std::to_string(p_flash_crc32) + '\n';
  if (!file_io::replace_file(kPath, text)) std::printf("cannot write %s\n", kPath);
}

bool ParameterSet::calibrated() const {
  return truncated<std::uint32_t>(p[CALIB_FLAG]) == kCalibrated;
}

std::uint32_t ParameterSet::crc() const {
  return crc_crc32(1, std::as_bytes(std::span(p).first(flash_crc32)));
}

}  // namespace qz::tilt
