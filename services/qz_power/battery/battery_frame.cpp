/*
 * Turns a serial byte stream into typed battery records. The parser takes one byte at a time,
 * checks the marks, the type, the CRC and the trailer as they arrive, and gathers accepted bytes
 * in buffer_ until the trailer is complete; decode() then picks byte order and record by type. A
 * misfit drops the partial frame. The CRC covers marks, type and data, but not the trailer.
 */
#include "services/qz_power/battery/battery_frame.h"

namespace qz {
namespace {

constexpr std::uint8_t kFirstMark = 0x3F, kSecondMark = 0x55;
constexpr std::uint8_t kPackData = 'h', kPackKey = 'i', kModuleData = 'g', kModuleKey = 'f';
constexpr std::size_t kTypeOffset = 2, kHeaderLength = 3;

constexpr auto large_battery_crc8_table = [] {
  std::array<std::uint8_t, 256> table{};
  for (unsigned byte = 0; byte < table.size(); ++byte) {
    unsigned crc = byte;
    // Bits above the low eight pile up in crc and the cast below cuts them off: byte 1 ends as
    // 0x107 and is stored as 0x07.
    for (int bit = 0; bit < 8; ++bit) crc = (crc << 1) ^ (crc & 0x80 ? 0x07 : 0);
    table[byte] = static_cast<std::uint8_t>(crc);
  }
  return table;
}();

// 0 for a type that the board does not receive.
std::size_t data_length(std::uint8_t type) {
  switch (type) {
    case kPackData:
      return 29;
    case kModuleData:
      return 7;
    case kPackKey:
    case kModuleKey:
      return 2;
    default:
      return 0;
  }
}

// Braced initializers are evaluated left to right, so the order of the fields is the order on the
// wire; the reads add up to the 29 bytes of data_length().
PackData decode_pack(BigEndianReader in) {
  const auto u8 = [&] { return in.read<std::uint8_t>(); };
  const auto u16 = [&] { return in.read<std::uint16_t>(); };
  return {.power_cmd = u8(),
          .voltages = {u16(), u16(), u16(), u16()},
          .temperatures = {in.read<std::int8_t>(), in.read<std::int8_t>()},
          .current = in.read<std::int32_t>(),
          .soc = u8(),
          .total_voltage = u16(),
          .fault_code = u16(),
          .charge_discharge_count = u16(),
          .full_capacity = u16(),
          .remaining_capacity = u16(),
          .soh = u8(),
          .discharge_mos_status = u8(),
          .charge_mos_status = u8()};
}

ModuleData decode_module(LittleEndianReader in) {
  const auto u8 = [&] { return in.read<std::uint8_t>(); };
  return {.power_cmd = u8(),
          .power_type = u8(),
          .total_voltage = in.read<std::uint16_t>(),
          .version = {u8(), u8(), u8()}};
}

}  // namespace

std::uint8_t large_battery_crc8(ByteView bytes) {
  std::uint8_t crc = 0;
  for (const std::uint8_t byte : bytes) crc = large_battery_crc8_table[crc ^ byte];
  return crc;
}

std::optional<large_battery_frame> BatteryFrameParser::large_battery_frame_check(
    std::uint8_t byte) {
  const std::size_t crc_offset = kHeaderLength + data_length(buffer_[kTypeOffset]);
  bool fits = true;
  if (length_ < kHeaderLength) {
    fits = length_ == kTypeOffset ? data_length(byte) > 0
                                  : byte == (length_ == 0 ? kFirstMark : kSecondMark);
  } else if (length_ == crc_offset && byte != large_battery_crc8({buffer_.data(), length_})) {
    length_ = 0;
    return std::nullopt;
  } else if (length_ > crc_offset) {
    // For pack data crc_offset is 32, so positions 33, 34 and 35 must repeat bytes 2, 1 and 0.
    fits = byte == buffer_[crc_offset + kHeaderLength - length_];  // the header, backwards
  }

  if (!fits) {
    restart_with(byte);
    return std::nullopt;
  }
  buffer_[length_++] = byte;
  if (length_ <= crc_offset + kHeaderLength) return std::nullopt;
  length_ = 0;
  return decode();
}

// The misfit may itself open a frame: in 3F 3F 55 the second 3F fails as second mark but is kept
// as the first.
void BatteryFrameParser::restart_with(std::uint8_t byte) {
  buffer_[0] = byte;
  length_ = byte == kFirstMark ? 1 : 0;
}

large_battery_frame BatteryFrameParser::decode() const {
  const ByteView data = ByteView(buffer_).subspan(kHeaderLength);
  switch (buffer_[kTypeOffset]) {
    case kPackData:
      return decode_pack(BigEndianReader(data));
    case kModuleData:
      return decode_module(LittleEndianReader(data));
    case kPackKey:
      return PackKey{{data[0], data[1]}};
    // The type check lets only four types into the buffer, so this one is kModuleKey.
    default:
      return ModuleKey{{data[0], data[1]}};
  }
}

}  // namespace qz
