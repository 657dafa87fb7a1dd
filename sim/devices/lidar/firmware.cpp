/*
 * Holds the lidar's settings and carries out the commands on them. A request is first tried as a
 * query and, if it is none, as a change, whose answer has no payload but a status. One mutex
 * covers each request and each getter, so the command thread can change settings while the data
 * thread reads them. Firmware uploads build up block by block across requests.
 */
#include "sim/devices/lidar/firmware.h"

namespace sim {
namespace {

using qz::lidar::Command;

constexpr LidarFirmware::Network kWorkingNetwork{0xc0a80080, 0xffffff00};
constexpr LidarFirmware::Network kFactoryNetwork{0xc0a801c9, 0xffff0000};
constexpr qz::lidar::Configuration kWorkingConfiguration{
    .destination = 0xffffffff, .spin_rate_rpm = 600, .sync_enabled = 1, .return_mode = 5};
constexpr qz::lidar::Configuration kFactoryConfiguration{
    .destination = 0xc0a80164, .spin_rate_rpm = 1200, .sync_angle = 90, .clock_source = 1};
constexpr std::uint16_t kFactoryThreshold = 300;

constexpr std::uint32_t kSetThreshold = 0x121;
constexpr std::uint32_t kGetThreshold = 0x122;
constexpr std::uint8_t kStatusRefused = 1;

}  // namespace

LidarFirmware::LidarFirmware(Switches& switches, std::string angle_correction)
    : switches_(switches),
      angle_correction_(std::move(angle_correction)),
      network_(kWorkingNetwork),
      configuration_(kWorkingConfiguration) {
  // Without this switch the working settings stand, with blockage detection on and a threshold of
  // 0.
  if (!switches.flag("factory")) return;
  network_ = kFactoryNetwork;
  configuration_ = kFactoryConfiguration;
  blockage_detection_ = 0;
  threshold_ = kFactoryThreshold;
}

// Takes the lock for the helpers below, which must be called with it held and must not lock again.
// An unknown command falls through both and is refused.
qz::Bytes LidarFirmware::answer(Command command, qz::ByteView payload) {
  const std::lock_guard lock(mutex_);
  if (const auto result = query(command, payload)) return qz::lidar::encode_frame(command, *result);
  return qz::lidar::encode_frame(command, {}, change(command, payload) ? 0 : kStatusRefused);
}

std::optional<qz::Bytes> LidarFirmware::query(Command command, qz::ByteView payload) {
  qz::Bytes result;
  switch (command) {
    case Command::kGetInformation:
      return qz::lidar::Information{"SIM-LIDAR-00000042", switches_.text("version", "1.0.0"), "A",
                                    "1.0.0", switches_.text("sensor_version", "1.0.0")}
          .encode();
    case Command::kGetConfiguration:
      return configuration_.encode();
    case Command::kGetBlockageDetection:
      return qz::Bytes{blockage_detection_};
    case Command::kGetAngleCorrection:
      return qz::Bytes(angle_correction_.begin(), angle_correction_.end());
    case Command::kExtended:
      // Extended commands carry their real code in the first four payload bytes. Another code is
      // left for change() to try.
      if (qz::BigEndianReader(payload).read<std::uint32_t>() != kGetThreshold) return std::nullopt;
      qz::BigEndianWriter(result)
          .write<std::uint32_t>(kGetThreshold)
          .write<std::uint16_t>(threshold_);
      return result;
    default:
      return std::nullopt;
  }
}

bool LidarFirmware::change(Command command, qz::ByteView payload) {
  qz::BigEndianReader reader(payload);
  // Fills the fields in the order given, from big-endian bytes. The size is checked for all of
  // them first, so a short payload changes nothing: the network command needs 4 + 4 bytes, and 7
  // are refused. Extra bytes are ignored, and values are stored without a range check.
  const auto set = [&]<typename... Fields>(Fields&... fields) {
    if (reader.rest().size() < (sizeof(Fields) + ...)) return false;
    ((fields = reader.read<Fields>()), ...);
    return true;
  };
  switch (command) {
    case Command::kSetNetwork:
      return set(network_.address, network_.mask);
    case Command::kSetDestination:
      return set(configuration_.destination);
    case Command::kSetSpinRate:
      return set(configuration_.spin_rate_rpm);
    case Command::kSetSynchronisation:
      return set(configuration_.sync_enabled, configuration_.sync_angle);
    case Command::kSetClockSource:
      return set(configuration_.clock_source);
    case Command::kSetReturnMode:
      return set(configuration_.return_mode);
    case Command::kSetBlockageDetection:
      return set(blockage_detection_);
    case Command::kExtended:
      // The code must be read first, since set() goes on from where the reader stands and takes
      // the two threshold bytes behind it.
      return reader.read<std::uint32_t>() == kSetThreshold && set(threshold_);
    case Command::kFirmwareChunk:
      return take_firmware_chunk(payload);
    default:
      return false;
  }
}

// Blocks come in order from 1; the last one completes the image, which is recorded.
bool LidarFirmware::take_firmware_chunk(qz::ByteView payload) {
  // The block header has 16 bytes, of which the index and the count are used; the image data
  // follows.
  qz::BigEndianReader reader(payload);
  reader.skip(4);
  const auto index = reader.read<std::uint32_t>();
  const auto count = reader.read<std::uint32_t>();
  reader.skip(4);
  // Block 1 starts afresh at any time, so a sender can give up an upload and begin again.
  if (index == 1) {
    image_.clear();
    next_block_ = 1;
  }
  // A refused block leaves the upload as it was. After block 1 of 3, block 3 is refused, and block
  // 2 is still accepted.
  if (!reader.ok() || index != next_block_ || index > count || reader.rest().empty()) return false;
  image_.insert(image_.end(), reader.rest().begin(), reader.rest().end());
  // After block 3 of 3 the next number is 4, which is past the count, so the image is whole.
  if (++next_block_ <= count) return true;
  // Recording appends, so a second image follows the first in the same file.
  record("lidar_firmware.bin", qz::chars_of(image_));
  ++images_;
  image_.clear();
  next_block_ = 1;
  return true;
}

LidarFirmware::Network LidarFirmware::network() const {
  const std::lock_guard lock(mutex_);
  return network_;
}

// Returns a copy, so the caller can use it without the lock while commands go on changing the
// original.
qz::lidar::Configuration LidarFirmware::configuration() const {
  const std::lock_guard lock(mutex_);
  return configuration_;
}

bool LidarFirmware::detects_blockage() const {
  const std::lock_guard lock(mutex_);
  // The set command stores whatever byte it gets, but 1 alone turns detection on.
  return blockage_detection_ == 1;
}

std::map<std::string, double> LidarFirmware::counters() const {
  // Held over the whole map, so that the counters belong to one moment.
  const std::lock_guard lock(mutex_);
  return {{"address", network_.address},
          {"rpm", configuration_.spin_rate_rpm},
          {"return_mode", configuration_.return_mode},
          {"firmware_images", images_}};
}

}  // namespace sim
