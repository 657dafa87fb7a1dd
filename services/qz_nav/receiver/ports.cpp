#include "services/qz_nav/receiver/ports.h"

#include <poll.h>

#include "framework/log/log.h"
#include "framework/util/thread.h"

namespace qz::nav {
namespace {

constexpr std::size_t kReadBytes = 4096;
constexpr int kStopCheckMs = 200;

}  // namespace

std::unique_ptr<ReceiverPorts> ReceiverPorts::open(const std::vector<GnssPort>& ports,
                                                   Listener listener) {
  if (ports.empty() || ports.size() > kReceiverComs) {
    QZ_LOG_ERROR("gnss uartNum error! uartNum=%zu", ports.size());
    return nullptr;
  }
  std::vector<GNSS_UART_STRUCT> opened;
  for (const GnssPort& port : ports) {
    UniqueFd fd;
    if (hal_uart_open(port.node, UartMode::kNonBlocking, fd) != kOk) {
      QZ_LOG_ERROR("uart node open failed! node: %s", port.node.c_str());
      return nullptr;
    }
    if (hal_uart_option_set(fd, port.uart) != kOk) {
      QZ_LOG_ERROR("uart node set failed! node: %s", port.node.c_str());
      return nullptr;
    }
    opened.push_back({port, std::move(fd)});
  }
  return std::make_unique<ReceiverPorts>(std::move(opened), std::move(listener));
}

ReceiverPorts::ReceiverPorts(std::vector<GNSS_UART_STRUCT> ports, Listener listener)
    : ports_(std::move(ports)),
      listener_(std::move(listener)),
      thread_(start_thread("navGnssListen", [this](std::stop_token stop) { listen_task(stop); })) {}

const ReceiverPorts::GNSS_UART_STRUCT* ReceiverPorts::match_by_func(
    GnssUartFunction function) const {
  const auto port = std::ranges::find_if(ports_, [&](auto& each) { return each.has(function); });
  return port == ports_.end() ? nullptr : &*port;
}

void ReceiverPorts::listen_task(const std::stop_token& stop) const {
  std::vector<pollfd> watched;
  for (const auto& port : ports_) {
    const bool heard = port.has(GNSS_UART_FUNC_RECV) || port.has(GNSS_UART_FUNC_CFG);
    watched.push_back({.fd = heard ? port.fd.get() : -1, .events = POLLIN});
  }
  std::array<std::uint8_t, kReadBytes> buffer;
  while (!stop.stop_requested()) {
    if (::poll(watched.data(), watched.size(), kStopCheckMs) <= 0) continue;
    for (std::size_t i = 0; i < ports_.size(); ++i) {
      if (watched[i].revents == 0) continue;
      if (const std::size_t count = hal_uart_read(ports_[i].fd, buffer).value_or(0); count > 0) {
        listener_(ports_[i], ByteView(buffer).first(count));
      } else if (watched[i].revents & (POLLHUP | POLLERR)) {
        QZ_LOG_ERROR("%s hung up", ports_[i].config.node.c_str());
        watched[i].fd = -1;
      }
    }
  }
}

}  // namespace qz::nav
