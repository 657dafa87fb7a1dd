/*
 * Keeps the latest battery records and turns them into bus messages and shutdown flags. handle()
 * stores a frame under the mutex and then acts on faults and keys; publish() works on a copy of
 * the records and reports whichever controller spoke last. The two normally run on different
 * threads and meet only in the locked records and the atomic flags.
 */
#include "services/qz_power/battery/battery_state.h"

#include <utility>

#include "framework/bus/bus.h"
#include "framework/util/text.h"
#include "messages/events.h"
#include "messages/power.h"
#include "services/qz_power/battery/battery_log.h"

namespace qz {
namespace {

constexpr int kEmptyPercent = 2;
// Counted in publications; the detailed period must stay a multiple of the cycle period, because
// it is tested only when a cycle log is due.
constexpr unsigned kCycleLogPeriod = 10, kDetailedLogPeriod = 60;

PWR_NOTIFY_STRUCT notify_with_voltage(std::uint16_t total_voltage) {
  PWR_NOTIFY_STRUCT notify{.valid = 1, .voltage = total_voltage * 10U};
  set_text(notify.version, kPowerVersion);
  return notify;
}

PWR_NOTIFY_STRUCT reduced_notify(const PackData& pack) {
  PWR_NOTIFY_STRUCT notify = notify_with_voltage(pack.total_voltage);
  notify.battery_level = static_cast<std::int8_t>(pack.soc);
  // The bus uses the opposite sign: -1500 mA from the pack is published as 1500. Widening first
  // avoids overflow when negating the lowest 32-bit value.
  notify.current = static_cast<std::int32_t>(-std::int64_t{pack.current});
  return notify;
}

}  // namespace

void BatteryState::handle(const large_battery_frame& frame) {
  // The lock is released again on return, so a hook called further down may use em_get_payload(),
  // which takes the same mutex.
  store(frame);
  if (const auto* pack = std::get_if<PackData>(&frame)) log_pack_faults(pack->fault_code);
  if (const auto* key = std::get_if<PackKey>(&frame)) large_battery_stutus_parse(*key);
  if (const auto* key = std::get_if<ModuleKey>(&frame)) em_status_parse(*key);
}

void BatteryState::forget() {
  const std::lock_guard lock(mutex_);
  // With the records empty, publish() stays silent until a new data frame arrives. The shutdown
  // flags are not touched.
  records_ = {.on_module = records_.on_module};
}

void BatteryState::publish() {
  const Records now = records();
  if (now.on_module && now.module) {
    publish_module(*now.module);
  } else if (!now.on_module && now.pack) {
    publish_pack(*now.pack);
  } else {
    // Restarting at 0 makes the first publication after a silence write a cycle log, for a pack
    // the detailed one.
    publications_ = 0;
    return;
  }
  ++publications_;
}

void BatteryState::publish_msg_power_info() const {
  const Records now = records();
  log_pack_fields(now.pack, now.pack_key);
  if (now.pack) qz_platform_sal_publish(MSG_ID_PWR_NOTIFY, reduced_notify(*now.pack));
}

BatteryState::Records BatteryState::records() const {
  const std::lock_guard lock(mutex_);
  return records_;
}

void BatteryState::store(const large_battery_frame& frame) {
  const std::lock_guard lock(mutex_);
  // Key frames count too, so a module key alone switches the source, although its content is not
  // stored.
  records_.on_module =
      std::holds_alternative<ModuleData>(frame) || std::holds_alternative<ModuleKey>(frame);
  if (const auto* pack = std::get_if<PackData>(&frame)) records_.pack = *pack;
  if (const auto* key = std::get_if<PackKey>(&frame)) records_.pack_key = *key;
  if (const auto* module = std::get_if<ModuleData>(&frame)) records_.module = *module;
}

void BatteryState::large_battery_stutus_parse(const PackKey& key) {
  log_key_cmd("large battery", key.key_cmd);
  if (key.key_cmd == KeyData::kClick || key.key_cmd == KeyData::kLongPress) {
    qz_platform_sal_publish(MSG_ID_PWR_KEY_CMD, PowerKey{key.key_cmd});
  }
  log_power_cmd("large battery", key.power_cmd);
  // kShutdown is 0, so a zero power command does ask for a shutdown. Values other than 0 and 1
  // leave the flag as it was.
  if (key.power_cmd == KeyData::kShutdown) key_shutdown_ = true;
  if (key.power_cmd == KeyData::kPowerOn) key_shutdown_ = false;
}

// Here the key itself decides the flag, unlike for the pack; the module's power_cmd is only
// logged.
void BatteryState::em_status_parse(const ModuleKey& key) {
  if (key.key_cmd == KeyData::kLongPress) key_shutdown_ = true;
  if (key.key_cmd == KeyData::kClick) {
    key_shutdown_ = false;
    hooks_.module_key_clicked();
  }
  log_key_cmd("em", key.key_cmd);
  log_power_cmd("em", key.power_cmd);
}

void BatteryState::publish_pack(const PackData& pack) {
  PWR_NOTIFY_STRUCT notify = reduced_notify(pack);
  notify.power_supply = PowerSupply::kLargeBattery;
  notify.soh = pack.soh;
  notify.cycle_count = pack.charge_discharge_count;
  // The result fits 16 bits for readings up to 6553, that is 65530 mAh.
  notify.full_capacity = static_cast<std::uint16_t>(pack.full_capacity * 10);
  qz_platform_sal_publish(MSG_ID_PWR_NOTIFY, notify);

  // Evaluated anew at each pack publication: a charge of 2 sets the flag and 3 clears it.
  low_soc_shutdown_ = pack.soc <= kEmptyPercent;
  if (publications_ % kCycleLogPeriod == 0) {
    log_pack_cycle(pack, publications_ % kDetailedLogPeriod == 0);
  }
}

void BatteryState::publish_module(const ModuleData& module) {
  // seen_version_ starts empty, so the first publication also calls the hook. forget() leaves it
  // alone, so after an upgrade the hook runs only if the version differs.
  if (std::exchange(seen_version_, module.version) != module.version) {
    hooks_.module_version_changed();
  }
  PWR_NOTIFY_STRUCT notify = notify_with_voltage(module.total_voltage);
  if (module.power_type == ModuleData::kDirect) notify.power_supply = PowerSupply::kExternalDirect;
  if (module.power_type == ModuleData::kPowerDelivery) {
    notify.power_supply = PowerSupply::kExternalPd;
  }
  qz_platform_sal_publish(MSG_ID_PWR_NOTIFY, notify);
  if (publications_ % kCycleLogPeriod == 0) log_module_cycle(module);
}

}  // namespace qz
