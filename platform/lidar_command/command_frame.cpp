/*
 * Converts between the lidar's big-endian bytes and the structs of its protocol. encode_frame puts
 * the header before a payload, whereas decode_header reads the header alone and leaves fetching
 * the payload to its caller. Information and Configuration share their layout constants between
 * decode and encode, so a change of layout reaches both directions. Bytes that decode skips are
 * written as zeros, so decoding and encoding again does not restore them.
 */
#include "platform/lidar_command/command_frame.h"

namespace qz::lidar {
namespace {

// With one byte each for command and status and four for the length, this makes up kHeaderBytes.
constexpr std::string_view kMagic = "Gt";

constexpr std::size_t kSerialNumberBytes = 18;
// Counted from the start of the payload, so 72 - 18 = 54 bytes are skipped after the serial
// number.
constexpr std::size_t kVersionsOffset = 72;
constexpr std::size_t kVersionBytes = 16;
// In the order on the wire; both directions walk this table.
constexpr std::string Information::*kVersions[] = {
    &Information::software_version, &Information::hardware_version,
    &Information::controller_version, &Information::sensor_version};

// Fields of the configuration that we have no use for lie before these.
constexpr std::size_t kBeforeDestination = 12;
// These gaps count from the end of the previous field: the destination fills bytes 12 to 15, so
// the spin rate starts at 20, the clock source lies at 29 and the return mode at 32.
constexpr std::size_t kBeforeSpinRate = 4;
constexpr std::size_t kBeforeClockSource = 4;
constexpr std::size_t kBeforeReturnMode = 2;

}  // namespace

Bytes encode_frame(Command command, ByteView payload, std::uint8_t status) {
  Bytes frame;
  // kGetInformation without a payload gives 47 74 07 00 00 00 00 00.
  BigEndianWriter(frame)
      .bytes(bytes_of(kMagic))
      .write<Command>(command)
      .write<std::uint8_t>(status)
      .write<std::uint32_t>(payload.size())
      .bytes(payload);
  return frame;
}

std::optional<laserCmdFrame> decode_header(ByteView bytes) {
  BigEndianReader reader(bytes);
  const bool marked = chars_of(reader.bytes(kMagic.size())) == kMagic;
  // The braces guarantee that the reads run from left to right; arguments in parentheses would
  // have no fixed order.
  const laserCmdFrame header{reader.read<Command>(), reader.read<std::uint8_t>(),
                             reader.read<std::uint32_t>()};
  return marked && reader.ok() ? std::optional(header) : std::nullopt;
}

Information Information::decode(ByteView payload) {
  BigEndianReader reader(payload);
  Information information{.serial_number = std::string(reader.text(kSerialNumberBytes))};
  reader.skip(kVersionsOffset - kSerialNumberBytes);
  for (const auto version : kVersions) information.*version = reader.text(kVersionBytes);
  return information;
}

Bytes Information::encode() const {
  Bytes payload;
  BigEndianWriter writer(payload);
  writer.text(serial_number, kSerialNumberBytes).zeros(kVersionsOffset - kSerialNumberBytes);
  for (const auto version : kVersions) writer.text(this->*version, kVersionBytes);
  // The versions end at 72 + 4 * 16 = 136; this pads the rest up to 214.
  payload.resize(kBytes);
  return payload;
}

Configuration Configuration::decode(ByteView payload) {
  BigEndianReader reader(payload);
  Configuration configuration;
  // The fields have to be read in wire order, since each skip starts where the last read ended.
  reader.skip(kBeforeDestination);
  configuration.destination = reader.read<std::uint32_t>();
  reader.skip(kBeforeSpinRate);
  configuration.spin_rate_rpm = reader.read<std::uint16_t>();
  configuration.sync_enabled = reader.read<std::uint8_t>();
  configuration.sync_angle = reader.read<std::uint16_t>();
  reader.skip(kBeforeClockSource);
  configuration.clock_source = reader.read<std::uint8_t>();
  reader.skip(kBeforeReturnMode);
  configuration.return_mode = reader.read<std::uint8_t>();
  return configuration;
}

Bytes Configuration::encode() const {
  Bytes payload;
  BigEndianWriter(payload)
      .zeros(kBeforeDestination)
      .write<std::uint32_t>(destination)
      .zeros(kBeforeSpinRate)
      .write<std::uint16_t>(spin_rate_rpm)
      .write<std::uint8_t>(sync_enabled)
      .write<std::uint16_t>(sync_angle)
      .zeros(kBeforeClockSource)
      .write<std::uint8_t>(clock_source)
      .zeros(kBeforeReturnMode)
      .write<std::uint8_t>(return_mode);
  // The fields end after 33 bytes, so 14 are added.
  payload.resize(kBytes);
  return payload;
}

}  // namespace qz::lidar
