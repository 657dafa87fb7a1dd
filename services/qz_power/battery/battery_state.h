#pragma once

#include <atomic>
#include <functional>
#include <mutex>

#include "services/qz_power/battery/battery_frame.h"

namespace qz {

inline constexpr const char* kPowerVersion = "v1.0.1";

// What the pack or the module has last said, and what follows from it on the bus. The values stay
// when the controller falls silent. One thread at a time hands in frames, one publishes, and any
// may read.
class BatteryState {
 public:
  struct Hooks {
    std::function<void()> module_key_clicked = [] {};
    std::function<void()> module_version_changed = [] {};
  };

  explicit BatteryState(Hooks hooks) : hooks_(std::move(hooks)) {}

  void handle(const large_battery_frame& frame);

  // The module is about to be reset.
  void forget();

  // Once a second: MSG_ID_PWR_NOTIFY, when there is something to tell.
  void publish();

  // The same with only the pack's charge, current and voltage. Not in use.
  void publish_msg_power_info() const;

  bool large_battery_key_shutdown_flag_get() const { return key_shutdown_; }
  bool large_battery_low_soc_shutdown_flag_get() const { return low_soc_shutdown_; }
  std::optional<ModuleData> em_get_payload() const { return records().module; }

 private:
  struct Records {
    bool on_module = false;  // who spoke last
    std::optional<PackData> pack;
    std::optional<PackKey> pack_key;
    std::optional<ModuleData> module;
  };

  Records records() const;
  void store(const large_battery_frame& frame);
  void large_battery_stutus_parse(const PackKey& key);
  void em_status_parse(const ModuleKey& key);
  void publish_pack(const PackData& pack);
  void publish_module(const ModuleData& module);

  const Hooks hooks_;
  mutable std::mutex mutex_;
  Records records_;
  std::atomic<bool> key_shutdown_ = false;
  std::atomic<bool> low_soc_shutdown_ = false;

  // The publishing thread's own.
  unsigned publications_ = 0;
  std::optional<EmVersion> seen_version_;
};

}  // namespace qz
