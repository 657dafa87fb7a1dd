/*
 * Describes the commands of the microcontroller link and converts between payload bytes and
 * records. The command table gives the name, the kind of reply and the shortest acceptable
 * payload, which the link checks before a message reaches a decoder. Decoders and encoders go
 * through the fields in wire order, so a change to a layout has to be made in the table, the
 * decoder and any encoder together. The RMC parser extracts the calendar time from a text
 * sentence.
 */
#include "services/qz_nav/mcu/mcu_protocol.h"

#include "framework/util/text.h"

namespace qz::nav {
namespace {

using enum MCU_LINK_CMD;
using enum MCU_LINK_CMD_ITEM::Reply;

// Every MCU_LINK_CMD value needs a row, because describe() does not check whether it found one.
// Rows with kResult demand 4 bytes since the result is read as a 32-bit number. Other minimums
// follow from the decoder: a point time takes 2 + 2 + 4 + 4 = 12 bytes.
constexpr MCU_LINK_CMD_ITEM g_mcuCmdLinkCmd[] = {
    {kHeartBeat, "heart beat", kValue, 42},
    {kSetLeapSecond, "set leap second", kResult, 4},
    {kReqLeapSecond, "req leap second", kValue, 4},
    {kReqPointTime, "req point time", kValue, 12},
    {kSetTimedType, "set timed type", kResult, 4},
    {kReqTimedType, "req timed type", kValue, 1},
    {kSetImuParam, "set imu param", kResult, 4},
    {kReqImuParam, "req imu param", kValue, 24},
    {kSetEncParam, "set enc param", kResult, 4},
    {kReqEncParam, "req enc param", kValue, 2},
    {kSetMotorParam, "set motor param", kResult, 4},
    {kReqMotorParam, "req motor param", kValue, 4},
    {kProjectCtrl, "project ctrl", kResult, 4},
    {kLog, "log", kUnsolicited, 1},
    {kRmc, "rmc", kUnsolicited, 7},
    {kDeviceReset, "device reset", kResult, 4},
    {kTimeDiff, "time diff", kUnsolicited, 16},
    {kSpecialFunction, "special function", kResult, 4},
    {kSetDeviceGnssMode, "set device gnss mode", kResult, 4},
    {kReqDeviceGnssMode, "req device gnss mode", kValue, 1},
    {kSetHostUtcTime, "set host utc time", kResult, 4},
    {kReqTimeSourceStatus, "req time source status", kValue, 7},
};

constexpr std::size_t kVersionBytes = 16;
constexpr std::size_t kSerialBytes = 20;

std::optional<std::uint8_t> two_digits(std::string_view field, std::size_t offset) {
  // Checked first because substr() throws when the offset lies beyond the end and silently
  // shortens a field that is cut off.
  if (field.size() < offset + 2) return std::nullopt;
  return parse_number<std::uint8_t>(field.substr(offset, 2));
}

}  // namespace

std::span<const MCU_LINK_CMD_ITEM> mcu_link_commands() { return g_mcuCmdLinkCmd; }

const MCU_LINK_CMD_ITEM& describe(MCU_LINK_CMD command) {
  // The command must be in the table, otherwise this would dereference the end of the range.
  return *std::ranges::find(g_mcuCmdLinkCmd, command, &MCU_LINK_CMD_ITEM::command);
}

// Braced initialisers are evaluated from left to right, so the order of the members is the order
// of the reads. The decoder uses 16 + 16 + 6 = 38 of the 42 bytes that the table demands.
mcu_heart_beat decode_heart_beat(ByteView payload) {
  LittleEndianReader in(payload);
  const auto version = [&] {
    // Keeps at most 15 characters of each 16-byte version field.
    return std::string(in.text(kVersionBytes).substr(0, kVersionBytes - 1));
  };
  return {.hardware_version = version(),
          .software_version = version(),
          .mcu_state = in.read<std::uint8_t>(),
          .time_flags = in.read<std::uint8_t>(),
          .imu_state = in.read<std::uint8_t>(),
          .imu_temperature_c = in.read<std::int8_t>(),
          .imu_present = in.read<std::uint8_t>(),
          .imu_warnings = in.read<std::uint8_t>()};
}

mcu_point_time decode_point_time(ByteView payload) {
  LittleEndianReader in(payload);
  return {.type = in.read<std::uint16_t>(),
          .time = {in.read<std::uint16_t>(), in.read<std::uint32_t>(), in.read<std::uint32_t>()}};
}

mcu_imu_cfg decode_imu_cfg(ByteView payload) {
  LittleEndianReader in(payload);
  return {.type = in.read<std::uint8_t>(),
          .frequency_hz = in.read<std::uint16_t>(),
          .serial = std::string(in.text(kSerialBytes)),
          .index = in.read<std::uint8_t>()};
}

mcu_time_source_status decode_time_source_status(ByteView payload) {
  LittleEndianReader in(payload);
  return {.gnss_mode = in.read<std::uint8_t>(),
          .current_source = in.read<std::uint8_t>(),
          .real_time_ready = in.read<std::uint8_t>(),
          .age_ms = in.read<std::uint32_t>()};
}

// Writes the fields in the order in which decode_imu_cfg() reads them: 1 + 2 + 20 + 1 = 24 bytes.
Bytes encode(const mcu_imu_cfg& config) {
  Bytes payload;
  LittleEndianWriter(payload)
      .write<std::uint8_t>(config.type)
      .write<std::uint16_t>(config.frequency_hz)
      .text(config.serial, kSerialBytes)
      .write<std::uint8_t>(config.index);
  return payload;
}

// Nine bytes: two for the year, one each for month, day, hour, minute and second, and two for the
// sub-second.
Bytes encode_host_utc_time(const CalendarTime& utc) {
  Bytes payload;
  LittleEndianWriter(payload)
      .write<std::uint16_t>(utc.year)
      .bytes(std::array{utc.month, utc.day, utc.hour, utc.minute, utc.second})
      .write<std::uint16_t>(utc.sub_second);
  return payload;
}

std::optional<CalendarTime> parse_rmc_time(std::string_view sentence) {
  constexpr std::size_t kFields = 13, kTimeField = 1, kDateField = 9;
  // The checksum is cut off before the split. Otherwise an empty last field followed by "*" and
  // the checksum would pass as filled. Without a "*" the whole sentence is used.
  const auto fields = split(sentence.substr(0, sentence.find('*')), ',');
  // The size is tested first, so the range of 13 fields exists when it is searched. Further fields
  // are ignored.
  if (fields.size() < kFields || std::any_of(fields.begin(), fields.begin() + kFields,
                                             [](auto text) { return text.empty(); })) {
    return std::nullopt;
  }
  const std::string_view time = fields[kTimeField], date = fields[kDateField];
  // A time of "083015.00" gives 8, 30 and 15, and the fraction is ignored.
  const auto hour = two_digits(time, 0), minute = two_digits(time, 2), second = two_digits(time, 4);
  // The date field starts with the day, then the month and a two-digit year. Year 07 becomes 2007
  // below.
  const auto day = two_digits(date, 0), month = two_digits(date, 2), year = two_digits(date, 4);
  if (!hour || !minute || !second || !day || !month || !year) return std::nullopt;
  return CalendarTime{
      static_cast<std::uint16_t>(2000 + *year), *month, *day, *hour, *minute, *second};
}

}  // namespace qz::nav
