#include "services/qz_upload/network/modem_link.h"

#include <thread>

#include "framework/log/log.h"
#include "framework/util/files.h"
#include "framework/util/process.h"
#include "framework/util/text.h"

namespace qz {
namespace {

using namespace std::chrono_literals;

constexpr std::array<std::string_view, 5> kModemIds = {"2c7c:6005", "2c7c:0125", "1e0e:9018",
                                                       "1e0e:9011", "1e0e:9001"};
constexpr auto kPollInterval = 10ms;
constexpr auto kSettleTime = 1s;
constexpr auto kDhcpExitTime = 2s;

void stop_dhcp_client() { run_program({"pkill", "-f", "udhcpc -i usb0"}); }

bool ping(const std::string& target) {
  return run_program_for_output({"ping", "-q", "-c", "3", "-W", "5", "-I", "usb0", "--", target})
      .ok();
}

}  // namespace

// Reads what lsusb would print, since this is asked a hundred times a second.
bool usb_net_device_online_check() {
  namespace fs = std::filesystem;
  std::error_code error;
  for (fs::directory_iterator device("/sys/bus/usb/devices", error), end; device != end;
       device.increment(error)) {
    const auto number = [&](const char* file) {
      return std::string(trim(read_file(device->path() / file).value_or("")));
    };
    if (std::ranges::count(kModemIds, number("idVendor") + ':' + number("idProduct"))) return true;
  }
  return false;
}

std::chrono::milliseconds ModemLink::check() {
  const bool present = usb_net_device_online_check();
  if (present == online_) return kPollInterval;

  if (!present) {
    online_ = false;
    stop_dhcp_client();
    QZ_LOG_ERROR("usb net device offline");
  } else if (usb_net_ping_check()) {
    online_ = true;
    QZ_LOG_INFO("upload net mode is 5G");
  } else {
    stop_dhcp_client();
    std::this_thread::sleep_for(kDhcpExitTime);
    if (!run_program({"/data/sbin/usb_net.sh", "start"}).ok()) {
      QZ_LOG_ERROR("usb net start error");
      return 0ms;
    }
  }
  return kSettleTime;
}

// The second ping also tries name resolution.
bool ModemLink::usb_net_ping_check() const {
  if (!ping(settings_.ping_address) || !ping(settings_.ping_host)) return false;
  QZ_LOG_INFO("usb net ping check success");
  return true;
}

}  // namespace qz
