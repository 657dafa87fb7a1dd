/*
 * Runs the serial line on two endless threads: one polls and feeds received bytes through the
 * parser into state_, the other publishes that state once a second. Key clicks come back from
 * state_ through a hook, and the third one starts a further thread that flashes the module. That
 * thread holds line_mutex_ from the reset to the final check, which keeps the link thread off the
 * line meanwhile. The line must be open before any of these threads start.
 */
#include "services/qz_power/battery/battery_link.h"

#include "framework/hal/uart/uart.h"
#include "framework/log/log.h"
#include "framework/util/thread.h"
#include "services/qz_power/upgrade/em_package.h"
#include "services/qz_power/upgrade/ymodem.h"

namespace qz {
namespace {

using namespace std::chrono_literals;

constexpr auto kRoundTime = 10ms;
// 100 rounds of 10 ms make about one poll a second, while received bytes are collected in every
// round.
constexpr unsigned kRoundsPerPoll = 100;
constexpr auto kPublishInterval = 1s;
constexpr std::size_t kReadSize = 256;

constexpr int kClicksForUpgrade = 3;
constexpr auto kModuleBootTime = 8s;
constexpr int kConfirmAttempts = 3;
constexpr auto kConfirmInterval = 1s;
constexpr auto kAnswerTime = 200ms;

constexpr std::array<std::uint8_t, 16> kModuleReset = {
    0xD5, 0xA5, 0x00, 0x00, 0x00, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x9C, 0x60, 0x98, 0x04};

}  // namespace

// The hooks run on different threads: the click hook on the one that reads the line, with
// line_mutex_ held, and the version hook on the publishing thread.
BatteryLink::BatteryLink()
    : state_({.module_key_clicked = [this] { count_click(); },
              .module_version_changed = [] { em_upgrade_package_refresh(); }}) {}

bool BatteryLink::large_battery_init(const std::filesystem::path& node) {
  if (!large_battery_uart_init(node)) {
    QZ_LOG_ERROR("large battery uart init failure");
    return false;
  }
  em_upgrade_package_refresh();
  if (!start_detached_thread("batteryLink", [this] { large_battery_rw_thread(); }) ||
      !start_detached_thread("batteryPublish", [this] { large_battery_log_thread(); })) {
    QZ_LOG_ERROR("large battery thread create failure");
    return false;
  }
  QZ_LOG_INFO("large battery init success");
  return true;
}

// Does not take line_mutex_, so it does not wait for an upgrade, which holds the lock for more
// than eight seconds when it runs to the end.
bool BatteryLink::large_battery_uart_send_shutdown_command() {
  if (!send(kBatteryShutdownFrame)) {
    QZ_LOG_ERROR("large battery uart send shutdown command failure");
    return false;
  }
  QZ_LOG_INFO("large battery uart send shutdown command success");
  return true;
}

bool BatteryLink::large_battery_uart_init(const std::filesystem::path& node) {
  // Checked first so that the log tells a missing node from one that fails to open.
  if (::access(node.c_str(), R_OK) != 0) {
    QZ_LOG_ERROR("large battery uart node %s not exist or not readable", node.c_str());
  } else if (hal_uart_open(node, UartMode::kNonBlocking, line_) != kOk) {
    QZ_LOG_ERROR("large battery uart open node %s failure", node.c_str());
  } else if (hal_uart_option_set(line_, {.baud = 115200}) != kOk) {
    QZ_LOG_ERROR("large battery uart option set failure");
  } else {
    return true;
  }
  return false;
}

void BatteryLink::large_battery_rw_thread() {
  for (unsigned round = 0;; round = (round + 1) % kRoundsPerPoll) {
    {
      // Scoped to end before the sleep, which gives an upgrade its chance to take the line; while
      // the upgrade holds it, this loop stands still and sends no polls.
      const std::lock_guard lock(line_mutex_);
      if (round == 0) poll();
      large_battery_uart_recv();
    }
    std::this_thread::sleep_for(kRoundTime);
  }
}

// An upgrade forgets the records, so nothing is published until the module answers again.
void BatteryLink::large_battery_log_thread() {
  for (;;) {
    state_.publish();
    std::this_thread::sleep_for(kPublishInterval);
  }
}

bool BatteryLink::send(ByteView bytes) {
  return hal_uart_write_retry(line_, bytes) == bytes.size();
}

void BatteryLink::poll() {
  if (!send(kBatteryPoll)) QZ_LOG_ERROR("large battery uart send failure");
}

// Does a single read. A frame may be split over several calls, since parser_ keeps the partial
// one, and one read may complete several frames. A failed read counts as zero bytes.
void BatteryLink::large_battery_uart_recv() {
  std::array<std::uint8_t, kReadSize> buffer;
  const auto count = hal_uart_read(line_, buffer);
  if (!count) QZ_LOG_ERROR("large battery uart recv failure");
  for (const std::uint8_t byte : std::span(buffer).first(count.value_or(0))) {
    if (const auto frame = parser_.large_battery_frame_check(byte)) state_.handle(*frame);
  }
}

void BatteryLink::count_click() {
  QZ_LOG_INFO("em key cmd: click (%d/%d)", ++clicks_, kClicksForUpgrade);
  // The order matters: below three clicks the exchange is not reached, so upgrading_ is set only
  // by a click that goes on to attempt an upgrade.
  if (clicks_ < kClicksForUpgrade || upgrading_.exchange(true)) return;
  clicks_ = 0;

  const auto em_upgrade_thread = [this] {
    em_upgrade_start();
    upgrading_ = false;
  };
  if (!em_upgrade_package_refresh()) {
    QZ_LOG_ERROR("em upgrade: no valid upgrade package");
  } else if (!start_detached_thread("emUpgrade", em_upgrade_thread)) {
    QZ_LOG_ERROR("em upgrade trigger failed to create thread");
  } else {
    QZ_LOG_INFO("em upgrade triggered by 3 clicks: %s", kEmImagePath);
    return;
  }
  // Reached only when no thread was started to clear the flag. The count is already back at 0, so
  // another attempt takes three new clicks.
  upgrading_ = false;
}

bool BatteryLink::em_upgrade_start() {
  const auto package = em_upgrade_package_refresh();
  if (!package) return false;
  // Must be read before forget() below wipes it. The version serves the log only; it is not
  // compared with the package's here.
  const auto module = state_.em_get_payload();
  if (!module) {
    QZ_LOG_ERROR("em upgrade: current version invalid");
    return false;
  }
  QZ_LOG_INFO("em upgrade: current %s, target %s, date %u", version_text(module->version).c_str(),
              version_text(package->version).c_str(), package->date);

  const std::lock_guard lock(line_mutex_);
  // Old records, a half-received frame and pending input all go before the reset, so that a module
  // record found by confirm_upgrade() comes from a frame completed after this point.
  state_.forget();
  parser_ = {};
  hal_uart_flush(line_);
  if (!send(kModuleReset)) {
    QZ_LOG_ERROR("em uart send reset command failure");
    QZ_LOG_ERROR("em upgrade: send reset failed");
    return false;
  }
  QZ_LOG_INFO("em uart send reset command success");
  if (!em_ymodem_send_fd(line_, kEmImagePath)) {
    QZ_LOG_ERROR("em upgrade: ymodem send failed");
    return false;
  }
  std::this_thread::sleep_for(kModuleBootTime);
  return confirm_upgrade(package->version);
}

// The caller holds line_mutex_, which blocks the link thread, so this polls and reads by itself.
// Any module data frame counts as success; the target version is only logged. The waits add up to
// at most 2.6 s: three of 200 ms and two of 1 s.
bool BatteryLink::confirm_upgrade(const EmVersion& target) {
  for (int attempt = 0; attempt < kConfirmAttempts; ++attempt) {
    if (attempt > 0) std::this_thread::sleep_for(kConfirmInterval);
    poll();
    std::this_thread::sleep_for(kAnswerTime);
    large_battery_uart_recv();
    if (const auto module = state_.em_get_payload()) {
      QZ_LOG_INFO("em upgrade: after %s (target %s)", version_text(module->version).c_str(),
                  version_text(target).c_str());
      return true;
    }
  }
  QZ_LOG_ERROR("em upgrade: message upload check failed");
  return false;
}

}  // namespace qz
