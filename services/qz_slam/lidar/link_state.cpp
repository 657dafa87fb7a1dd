/*
 * Reads the flags of the lidar's network interface from the kernel; the datagram socket only
 * serves as a handle for the ioctl and carries no data.
 */
#include "services/qz_slam/lidar/link_state.h"

#include <net/if.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include "framework/log/log.h"
#include "framework/util/text.h"
#include "framework/util/unique_fd.h"
#include "platform/lidar_command/command_frame.h"

namespace qz::laser {

std::optional<bool> lidar_link_running() {
  const UniqueFd socket(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  if (!socket) {
    QZ_LOG_WARN("#state-conn# 获取本地网络接口信息失败");
    return std::nullopt;
  }
  ifreq request{};
  set_text(std::span(request.ifr_name), lidar::kInterface);
  if (::ioctl(socket.get(), SIOCGIFFLAGS, &request) != 0) {
    QZ_LOG_WARN("#state-conn# 获取eth0网络接口信息失败");
    return std::nullopt;
  }
  // An interface that is enabled but has its cable pulled is up without running, and so gives
  // false.
  return (request.ifr_flags & IFF_UP) && (request.ifr_flags & IFF_RUNNING);
}

}  // namespace qz::laser
