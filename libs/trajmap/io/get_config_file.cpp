/*
 * Reads sensor calibration and project settings from JSON files. Calibration is strict: it fails
 * on a syntax error, a wrong type or a missing required value, though what was read by then stays
 * in the result. The project settings are lenient, and whatever cannot be read leaves the caller's
 * value as it was. Both rest on small readers that tell a missing value by their result and a
 * wrong type by an exception, which is caught only at the outer level.
 */
#include "libs/trajmap/io/get_config_file.h"

#include <json/json.h>

#include <optional>
#include <sstream>

#include "libs/trajmap/core/file_lookup.h"

namespace SLAM {
namespace {

constexpr std::uint16_t kPlainTable = 0;
constexpr std::uint16_t kScrambledTable = 1;

using LidarTable = decltype(SensorExt::lid_koeff);

std::optional<Json::Value> parse(const std::string& text) {
  // No error text is collected, so a syntax error shows only as an empty result.
  std::istringstream stream(text);
  Json::Value root;
  if (!Json::parseFromStream(Json::CharReaderBuilder(), stream, &root, nullptr)) {
    return std::nullopt;
  }
  return root;
}

// The readers give false for a missing value and throw Json::Exception for one of the wrong type.

bool readUInt16(const Json::Value& value, std::uint16_t& out) {
  if (!value.isNull()) out = static_cast<std::uint16_t>(value.asUInt());
  return !value.isNull();
}

bool readDouble(const Json::Value& value, double& out) {
  if (!value.isNull()) out = value.asDouble();
  return !value.isNull();
}

bool readAxes(const Json::Value& section, const std::string& prefix, double (&out)[3]) {
  bool complete = true;
  // The key is the prefix plus one letter, such as "ant_x" or "rz". The &= does not short-circuit,
  // so the remaining axes are read even after one is missing.
  for (int i = 0; i < 3; ++i) complete &= readDouble(section[prefix + "xyz"[i]], out[i]);
  return complete;
}

// Elements that the array lacks read as 0.
template <typename T, int N>
bool readArray(const Json::Value& array, T (&out)[N]) {
  // Tested before the loop, which would otherwise overwrite the values with zeros for an absent
  // array.
  if (array.isNull()) return false;
  for (int i = 0; i < N; ++i) out[i] = array[i].as<T>();
  return true;
}

// Stops at the first row of the wrong length.
template <typename T, unsigned Rows, int Columns>
bool readTable(const Json::Value& table, T (&out)[Rows][Columns], int minColumns = Columns) {
  if (!table.isArray() || table.size() != Rows) return false;
  for (unsigned i = 0; i < Rows; ++i) {
    // A row that is no array counts as having no columns and so fails the length test below.
    const int columns = table[i].isArray() ? static_cast<int>(table[i].size()) : 0;
    if (columns < minColumns || columns > Columns) return false;
    // A row may be shorter than the destination when minColumns allows it; its remaining columns
    // are then set to 0.
    readArray(table[i], out[i]);
  }
  return true;
}

bool readLidarTable(const Json::Value& section, const std::string& key, LidarTable& out) {
  constexpr int kMinColumns = 4;
  const Json::Value& table = section["lid_koeff"];
  std::uint16_t form = kPlainTable;
  // The result is not needed: without the key, form stays at the plain table.
  readUInt16(section["encrypt"], form);
  if (form == kPlainTable) return readTable(table, out, kMinColumns);
  // For any other form the table is left as it was, and this does not count as a missing value.
  if (form != kScrambledTable) return true;
  if (!table.isString()) return false;
  std::string text = table.asString();
  xorEncryptDecrypt(text, key);
  // The unscrambled string is itself JSON text holding the table, so it is parsed once more. With
  // a key that does not fit, the text will hardly parse, and the reading fails.
  const std::optional<Json::Value> plain = parse(text);
  return plain && readTable(*plain, out, kMinColumns);
}

bool readCalibration(const Json::Value& root, const std::string& key, SensorExt& ext) {
  // Each reader runs whatever the earlier ones returned, so one gap does not keep later values
  // from being filled in.
  bool complete = readUInt16(root["basic_params"]["num_scan_lines"], ext.numScanLines);
  complete &= readLidarTable(root["basic_params"], key, ext.lid_koeff);
  complete &= readAxes(root["body2imu"], "ant_", ext.ant_xyz);
  complete &= readAxes(root["body2imu"], "r", ext.bod2IMU_rxyz);
  complete &= readAxes(root["body2imu"], "t", ext.bod2IMU_txyz);
  complete &= readArray(root["imu_bias"]["gyr"], ext.imu_bias_gyr);
  complete &= readArray(root["imu_bias"]["acc"], ext.imu_bias_acc);
  complete &= readAxes(root["lidar2imu"], "r", ext.lid2imu_rxyz);
  complete &= readAxes(root["lidar2imu"], "t", ext.lid2imu_txyz);
  // The camera tables are optional, so their results are dropped. An element of the wrong type
  // still throws and fails the whole calibration.
  readTable(root["camera"]["intrinsic"], ext.intrinsic);
  readTable(root["camera"]["distortion"], ext.distortion);
  readTable(root["camera"]["extrinsic"], ext.extrinsic);
  return complete;
}

bool readInfo(const std::string& path, const char* key, int& out) {
  try {
    // A text that cannot be parsed becomes a null value, in which every lookup gives null again,
    // so out is left alone.
    const Json::Value root = parse(readWholeFile(path)).value_or(Json::Value());
    if (const Json::Value& value = root["info"][key]; !value.isNull()) out = value.asInt();
  } catch (const Json::Exception&) {
    // A value of the wrong type counts as missing.
  }
  return true;
}

}  // namespace

bool GetConfigFile::getExtParam(const std::string& path, SensorExt& ext) {
  try {
    const std::optional<Json::Value> root = parse(readWholeFile(path));
    return root && readCalibration(*root, xorKey, ext);
  } catch (const Json::Exception& error) {
    // The message is set only for an exception; a syntax error or a missing value gives false
    // without one.
    errorMessage = error.what();
    return false;
  }
}

// This and the next three getters return true in every case. The caller must set a default
// beforehand, as it is kept when the setting cannot be read.
bool GetConfigFile::getPlaceModeConfig(const std::string& path, int& mode) const {
  return readInfo(path, "PrjMode", mode);
}

bool GetConfigFile::getColorModeConfig(const std::string& path, int& mode) const {
  return readInfo(path, "PrjColor", mode);
}

bool GetConfigFile::getGNSSTimeFakeConfig(const std::string& path, int& mode) const {
  return readInfo(path, "TimMod", mode);
}

bool GetConfigFile::getCameraTimeCorrectConfig(const std::string& path, int& flag) const {
  return readInfo(path, "IsCamSynTimeCorrected", flag);
}

}  // namespace SLAM
