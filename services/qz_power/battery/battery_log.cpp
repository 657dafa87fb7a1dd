/*
 * Writes battery frames to the log in readable form. Fault codes are matched against a table of
 * bit patterns, the cycle logs scale raw readings to mV and mAh, and the command logs turn codes
 * into names. Nothing is kept between calls, so the caller sets the pace: BatteryState logs faults
 * and keys as frames arrive, and the cycle blocks on every tenth publication.
 */
#include "services/qz_power/battery/battery_log.h"

#include "framework/log/log.h"

namespace qz {
namespace {

// A fault is present when all bits of `set` are 1 and all bits of `clear` are 0; bits in neither
// are ignored.
struct Fault {
  std::uint16_t set;
  std::uint16_t clear;
  const char* text;
};

// The `clear` masks rank faults that could match together. With 0x0003 only the overvoltage is
// logged, because undervoltage wants bit 0x0001 clear; likewise 0x100C gives charge temp low and
// not high.
constexpr Fault kFaults[] = {
    {0x1004, 0x0000, "charge temp low"},    {0x1008, 0x0004, "charge temp high"},
    {0x2010, 0x1000, "discharge temp low"}, {0x2020, 0x1010, "discharge temp high"},
    {0x0001, 0x0000, "cell overvoltage"},   {0x0002, 0x0001, "cell undervoltage"},
    {0x0040, 0x0000, "charge overcurrent"}, {0x0080, 0x0000, "discharge overcurrent"},
    {0x0100, 0x0000, "short circuit"},      {0x0200, 0x0000, "temp imbalance"},
    {0x0400, 0x0000, "voltage imbalance"},
};

}  // namespace

void log_pack_faults(std::uint16_t fault_code) {
  for (const Fault& fault : kFaults) {
    // Masking with both sets tests them in one comparison. Entries are independent, so 0x0140 logs
    // both charge overcurrent and short circuit, while a code that matches no entry logs nothing.
    if ((fault_code & (fault.set | fault.clear)) == fault.set) {
      QZ_LOG_ERROR("large battery fault: %s", fault.text);
    }
  }
}

void log_pack_cycle(const PackData& pack, bool in_detail) {
  QZ_LOG_INFO("======= large battery cycle log start =======");
  QZ_LOG_INFO("payload.temperatures[0~1]: %d °C, %d °C", pack.temperatures[0],
              pack.temperatures[1]);
  QZ_LOG_INFO("payload.current: %d mA", pack.current);
  QZ_LOG_INFO("payload.soc: %d %%", pack.soc);
  // The 16-bit reading is promoted to int before the multiplication, so even 65535 gives 655350
  // without wrapping; 1680 is logged as 16800 mV.
  QZ_LOG_INFO("payload.total_voltage: %d mV", pack.total_voltage * 10);
  QZ_LOG_INFO("payload.full_capacity: %d mAh", pack.full_capacity * 10);
  if (in_detail) {
    QZ_LOG_INFO("payload.voltages[0~3]: %d mV, %d mV, %d mV, %d mV", pack.voltages[0],
                pack.voltages[1], pack.voltages[2], pack.voltages[3]);
    QZ_LOG_INFO("payload.remaining_capacity: %d mAh", pack.remaining_capacity * 10);
    QZ_LOG_INFO("payload.soh: %d %%", pack.soh);
    QZ_LOG_INFO("payload.discharge_mos_status: %d", pack.discharge_mos_status);
    QZ_LOG_INFO("payload.charge_mos_status: %d", pack.charge_mos_status);
  }
  QZ_LOG_INFO("=======  large battery cycle log end =======");
}

void log_module_cycle(const ModuleData& module) {
  const auto [major, minor, patch] = module.version;
  QZ_LOG_INFO("======= em cycle log start(%d.%d.%d) =======", major, minor, patch);
  // Every type other than kDirect is logged as PD, and below every command other than kPowerOn as
  // off, zero included.
  QZ_LOG_INFO("payload.power_type: %s", module.power_type == ModuleData::kDirect ? "Direct" : "PD");
  QZ_LOG_INFO("payload.power_cmd: %s",
              module.power_cmd == KeyData::kPowerOn ? "Power on" : "Power off");
  QZ_LOG_INFO("payload.total_voltage: %d mV", module.total_voltage * 10);
  QZ_LOG_INFO("=======  em cycle log end (%d.%d.%d) =======", major, minor, patch);
}

// An absent record is logged as zeros, and the two `valid` lines tell it from a real one. Values
// are raw, so total_voltage stays in units of 10 mV here.
void log_pack_fields(const std::optional<PackData>& pack, const std::optional<PackKey>& key) {
  const PackData p = pack.value_or(PackData{});
  const PackKey k = key.value_or(PackKey{});
  const std::pair<const char*, int> fields[] = {
      {"payload.valid", pack.has_value()},
      {"payload.power_cmd", p.power_cmd},
      {"payload.voltages[0]", p.voltages[0]},
      {"payload.voltages[1]", p.voltages[1]},
      {"payload.voltages[2]", p.voltages[2]},
      {"payload.voltages[3]", p.voltages[3]},
      {"payload.temperatures[0]", p.temperatures[0]},
      {"payload.temperatures[1]", p.temperatures[1]},
      {"payload.current", p.current},
      {"payload.soc", p.soc},
      {"payload.total_voltage", p.total_voltage},
      {"payload.fault_code", p.fault_code},
      {"payload.charge_discharge_count", p.charge_discharge_count},
      {"payload.full_capacity", p.full_capacity},
      {"payload.remaining_capacity", p.remaining_capacity},
      {"payload.soh", p.soh},
      {"payload.discharge_mos_status", p.discharge_mos_status},
      {"payload.charge_mos_status", p.charge_mos_status},
      {"payload_ex.valid", key.has_value()},
      {"payload_ex.key_cmd", k.key_cmd},
      {"payload_ex.power_cmd", k.power_cmd}};
  for (const auto& [name, value] : fields) QZ_LOG_INFO("%s: %d", name, value);
}

void log_key_cmd(const char* source, std::uint8_t key_cmd) {
  // Indexed by the code itself, so the order must follow kNoKey, kClick and kLongPress in KeyData.
  // A code of 3 or more is logged as an error in hex.
  constexpr std::array kNames = {"none", "click", "long press"};
  if (key_cmd < kNames.size()) {
    QZ_LOG_INFO("%s key cmd: %s", source, kNames[key_cmd]);
  } else {
    QZ_LOG_ERROR("%s key cmd: unknown 0x%02x", source, key_cmd);
  }
}

void log_power_cmd(const char* source, std::uint8_t power_cmd) {
  // Same scheme: position 0 is kShutdown and position 1 is kPowerOn.
  constexpr std::array kNames = {"shutdown", "power on"};
  if (power_cmd < kNames.size()) {
    QZ_LOG_INFO("%s power cmd: %s", source, kNames[power_cmd]);
  } else {
    QZ_LOG_ERROR("%s power cmd: unknown 0x%02x", source, power_cmd);
  }
}

}  // namespace qz
