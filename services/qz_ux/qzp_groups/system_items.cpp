#include "services/qz_ux/qzp_groups/system_items.h"

namespace qz::ux::qzp {
namespace {

constexpr const char* kProtocolVersion = "1.7.33";
constexpr const char* kHardwareVersion = "1.0.1";
constexpr std::uint32_t kPowerBattery = 1, kPowerExternal = 2;
constexpr float kPowerThirdValue = -2.0F;
constexpr std::size_t kIdentityField = 24, kIdentityLength = 23;
constexpr std::size_t kGnssFirmwareLength = 19;
constexpr std::size_t kVersionField = 50, kVersionLength = 49;

// A text of its own length, counted with its zero byte.
void counted_text(BigEndianWriter& out, std::string_view text) {
  out.write<std::uint16_t>(text.size() + 1).bytes(bytes_of(text)).zeros(1);
}

}  // namespace

Bytes power_status_0304(const DeviceFacts& facts) {
  Bytes data;
  BigEndianWriter(data)
      .write<std::uint32_t>(facts.external_power ? kPowerExternal : kPowerBattery)
      .write<float>(facts.battery_level)
      .write<float>(kPowerThirdValue);
  return data;
}

Bytes hardware_info_0306_0314(const DeviceFacts& facts, bool extended) {
  Bytes data;
  BigEndianWriter out(data);
  out.write<std::uint32_t>(8)
      .text(std::string_view(facts.sn).substr(0, kIdentityLength), kIdentityField)
      .text(std::string_view(facts.pn).substr(0, kIdentityLength), kIdentityField)
      .write<std::uint32_t>(22)
      .write<std::uint32_t>(12)
      .write<std::uint32_t>(0)
      .write<std::uint32_t>(1);
  if (!extended) return data;
  const std::string_view hardware = kHardwareVersion;
  out.write<std::uint32_t>(hardware.size() + 1).bytes(bytes_of(hardware)).zeros(1);
  out.write<std::uint32_t>(126)
      .write<float>(0)
      .write<std::uint32_t>(0)
      .write<std::uint16_t>(0)
      .write<std::uint16_t>(0)
      .write<std::uint32_t>(4)
      .zeros(62)
      .text(std::string_view(facts.gnss_firmware).substr(0, kGnssFirmwareLength), kIdentityField)
      .zeros(24);
  return data;
}

Bytes firmware_version_0307(const DeviceFacts& facts) {
  Bytes data;
  BigEndianWriter(data)
      .text(facts.firmware, kVersionField)
      .text(std::string_view(facts.firmware_date).substr(0, kVersionLength), kVersionField);
  return data;
}

Bytes firmware_protocol_version_0310(const DeviceFacts& facts) {
  Bytes data;
  BigEndianWriter out(data);
  counted_text(out, facts.firmware);
  counted_text(out, std::string_view(facts.firmware_date).substr(0, kVersionLength));
  counted_text(out, kProtocolVersion);
  out.write<std::uint32_t>(0);
  return data;
}

Bytes datalink_mode_1503() {
  Bytes data;
  BigEndianWriter(data).write<std::uint16_t>(4);
  return data;
}

Bytes datalink_work_mode_1505() {
  Bytes data;
  BigEndianWriter(data)
      .write<std::uint32_t>(32)
      .write<std::uint32_t>(8)
      .write<std::uint32_t>(1)
      .write<double>(0)
      .write<double>(0)
      .write<double>(0)
      .write<std::uint32_t>(0);
  return data;
}

}  // namespace qz::ux::qzp
