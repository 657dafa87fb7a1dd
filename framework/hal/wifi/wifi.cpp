#include "framework/hal/wifi/wifi.h"

#include <csignal>
#include <thread>

#include "framework/hal/wifi/daemon_config.h"
#include "framework/hal/wifi/defaults.h"
#include "framework/util/files.h"
#include "framework/util/process.h"
#include "framework/util/text.h"

namespace qz {
namespace {

using namespace std::chrono_literals;
using Command = std::vector<std::string>;

constexpr mode_t kOwnerOnly = 0600;
constexpr const char* kDriverModule = "wlan";
constexpr const char* kDriverFile = "/lib/modules/wlan.ko";

const Command kHostapd = {"hostapd", "-B", kHostapdConfigPath};
const Command kDhcpServer = {"udhcpd", kDhcpServerConfigPath};
const Command kSupplicant = {"wpa_supplicant",  "-B", "-i",
                             kStationInterface, "-c", kStationConfigPath};
const Command kDhcpClient = {"udhcpc", "-i", kStationInterface};

// Daemons are told apart by their arguments: the modem has a DHCP client too.
std::vector<pid_t> instances_of(const Command& command) {
  std::string line;
  for (const std::string& word : command) line += (line.empty() ? "" : " ") + word;
  return find_processes_by_command_line(line);
}

// Gives the daemon the chance to take its interface down before it is killed.
bool stop(const Command& command) {
  constexpr auto kPollPeriod = 20ms;
  constexpr auto kPatience = 2s;
  for (const int signal : {SIGTERM, SIGKILL}) {
    for (const pid_t pid : instances_of(command)) ::kill(pid, signal);
    for (auto waited = 0ms; waited < kPatience; waited += kPollPeriod) {
      if (instances_of(command).empty()) return true;
      std::this_thread::sleep_for(kPollPeriod);
    }
  }
  return false;
}

Result stop_both(const Command& first, const Command& second) {
  const bool first_stopped = stop(first);
  return stop(second) && first_stopped ? kOk : kErrWifiStop;
}

// The driver's plans: 0 allows only the channels that are legal everywhere, 1 only the upper 5 GHz
// channels, 2 both.
int channel_plan(std::int32_t country_index) {
  if (country_index == kCountryUnitedStates || country_index == kCountryDefault) return 2;
  return get_wifi_channel(country_index) == kUpperWifiChannel ? 1 : 0;
}

}  // namespace

Result hal_wifi_load_driver(const wifi_driver& driver) {
  constexpr int kSingleAntennaFrontEnd = 2, kDualAntennaFrontEnd = 6;
  const int front_end = driver.single_antenna ? kSingleAntennaFrontEnd : kDualAntennaFrontEnd;
  const Command insmod = {"insmod", kDriverFile, format("rfe_type=%d", front_end),
                          format("channel_plan=%d", channel_plan(driver.country_index))};
  return run_program(insmod).ok() ? kOk : kErrWifiLoadDriver;
}

Result hal_wifi_unload_driver() {
  if (run_program({"rmmod", kDriverModule}).ok()) return kOk;
  const bool loaded = ::access(format("/sys/module/%s", kDriverModule).c_str(), F_OK) == 0;
  return loaded ? kErrWifiUnloadDriver : kOk;
}

Result hal_wifi_start_ap_mode(const wifi_config& config) {
  const std::string address = config.address.empty() ? kAccessPointAddress : config.address;
  const auto text = hostapd_config(config);
  if (!text || !is_ipv4_address(address)) return kErrWifiBadRecord;

  hal_wifi_stop_ap_mode();
  if (!replace_file(kHostapdConfigPath, *text, kOwnerOnly)) return kErrWifiConfigFile;
  if (!run_program({"ifconfig", kAccessPointInterface, address, "up"}).ok()) {
    return kErrWifiInterface;
  }
  if (!run_program(kHostapd).ok()) return kErrWifiHostapd;
  return run_program(kDhcpServer).ok() ? kOk : kErrWifiDhcpServer;
}

Result hal_wifi_stop_ap_mode() { return stop_both(kHostapd, kDhcpServer); }

bool hal_wifi_check_ap_mode() {
  return !instances_of(kHostapd).empty() && !instances_of(kDhcpServer).empty();
}

Result hal_wifi_station_connect(const wifi_station& station) {
  if (station.name.empty()) return kErrWifiBadRecord;
  hal_wifi_station_disconnect();
  if (!replace_file(kStationConfigPath, supplicant_config(station), kOwnerOnly)) {
    return kErrWifiConfigFile;
  }
  if (!run_program(kSupplicant).ok()) return kErrWifiSupplicant;
  return start_program(kDhcpClient) ? kOk : kErrWifiDhcpClient;
}

Result hal_wifi_station_disconnect() { return stop_both(kSupplicant, kDhcpClient); }

}  // namespace qz
