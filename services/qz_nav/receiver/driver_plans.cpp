// The driver's sequences of commands: finding the receiver, its output, the user's settings.

#include <cstring>

#include "framework/log/log.h"
#include "framework/util/text.h"
#include "services/qz_nav/receiver/driver.h"

namespace qz::nav {
namespace {

constexpr std::array<std::uint32_t, 4> kHuntedBauds = {115200, 9600, 921600, 460800};
constexpr int kVersionRefetches = 3;
constexpr std::array<std::uint32_t, kReceiverComs> kComBauds = {9600, 921600, 921600};

struct Constellation {
  NavSystem bit;
  const char* name;  // in commands
  const char* log_name;
};
constexpr Constellation kGps{NAV_SYS_GPS, "GPS", "GPS"};
constexpr Constellation kBds{NAV_SYS_BDS, "BDS", "BD"};
constexpr Constellation kGlo{NAV_SYS_GLO, "GLO", "GLO"};
constexpr Constellation kGal{NAV_SYS_GAL, "GAL", "GAL"};
constexpr Constellation kQzss{NAV_SYS_QZSS, "QZSS", "QZSS"};

std::string lower_case(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(c));
  return text;
}

}  // namespace

// Leaves the host's port at the rate at which the receiver answered.
bool ReceiverDriver::read_version() {
  std::size_t hunted = 0;
  for (int refetches = 0;;) {
    if (cmd_send_and_wait_response(model_.version_request)) {
      std::this_thread::sleep_for(model_.version_delay);
      if (!identity().version.empty()) break;
      if (refetches++ == kVersionRefetches) {
        QZ_LOG_ERROR("version fetch failed!");
        break;
      }
      QZ_LOG_WARN("version fetch failed, try again");
      continue;
    }
    if (hunted == kHuntedBauds.size()) {
      QZ_LOG_ERROR("%s read version failed!", model_.name);
      return false;
    }
    const std::uint32_t baud = kHuntedBauds[hunted++];
    QZ_LOG_INFO("%s read version failed, tryCnt=%zu, baudRate=%u", model_.name, hunted, baud);
    if (!set_host_line({.baud = baud})) {
      QZ_LOG_ERROR("%s change cfg uart baud failed!", model_.name);
      return false;
    }
  }
  QZ_LOG_INFO("%s read version ok", model_.name);
  return true;
}

bool ReceiverDriver::output_config(unsigned command_com) {
  for (unsigned index = 0; index < kReceiverComs; ++index) {
    if (!com_output_config(index + 1, index == command_com)) {
      QZ_LOG_ERROR("%s output config failed!", model_.name);
      return false;
    }
  }
  if (!run("SAVECONFIG", "save")) return false;
  QZ_LOG_INFO("%s output config ok", model_.name);
  return true;
}

bool ReceiverDriver::com_output_config(unsigned com, bool is_command_com) {
  if (!cmd_send_and_wait_response(model_.unlog(com))) {
    QZ_LOG_ERROR("%s com%u unlog failed!", model_.name, com);
    return false;
  }
  if (com == 1 && !select_constellations()) return false;
  for (const PlanStep& step : model_.logs[com - 1]) {
    if (step.only_with != 0) {
      if (!(systems_ & step.only_with)) continue;
      QZ_LOG_INFO("config%s ...", std::strchr(step.name, ' '));
    }
    if (!run(step.command, step.name, step.answers_quickly)) return false;
  }
  return set_com_line(com, is_command_com);
}

bool ReceiverDriver::select_constellations() {
  for (const Constellation& system : {kGps, kBds, kGlo, kGal, kQzss}) {
    const bool on = systems_ & system.bit;
    QZ_LOG_INFO("%s %s config ...", on ? "UNMASK" : "MASK", system.log_name);
    if (!cmd_send_and_wait_response(model_.use_system(system.name, on))) {
      QZ_LOG_ERROR("UNMASK/MASK %s config failed!", system.log_name);
      return false;
    }
  }
  return true;
}

bool ReceiverDriver::set_com_line(unsigned com, bool is_command_com) {
  const std::string name = format("com%u", com);
  if (!is_command_com) return run(model_.port_setting(com, {.baud = kComBauds[com - 1]}), name);

  // A receiver that was found at another rate answers at the new one, which the host cannot hear.
  const UartSettings& uart = command_port_->config.uart;
  const std::string command = model_.port_setting(com, uart);
  if (cmd_send_and_wait_response(command)) return true;
  if (!set_host_line(uart)) {
    QZ_LOG_ERROR("%s recover cfg uart baud failed!", model_.name);
    QZ_LOG_ERROR("%s output config uart recover failed!", model_.name);
    return false;
  }
  return run(command, name);
}

bool ReceiverDriver::set_angle_mask(std::uint32_t degrees) {
  QZ_LOG_INFO("%s angle mask is %u", model_.name, degrees);
  bool accepted = true;
  for (const Constellation& system : {kGps, kGlo, kBds, kGal, kQzss}) {
    if (!(systems_ & model_.angle_mask_systems & system.bit)) continue;
    QZ_LOG_INFO("%s angle mask %s", model_.name, lower_case(system.log_name).c_str());
    accepted &= run(model_.angle_mask(system.name, degrees), "mask " + lower_case(system.name));
  }
  return accepted;
}

bool ReceiverDriver::set_rtk_timeout(std::uint32_t seconds) {
  QZ_LOG_INFO("%s rtk timeout is %u", model_.name, seconds);
  bool accepted = true;
  for (const PlanStep& step : model_.rtk_timeouts) {
    accepted &= run(step.command + std::to_string(seconds), step.name);
  }
  return accepted;
}

}  // namespace qz::nav
