#pragma once

#include <memory>
#include <mutex>
#include <thread>

#include "services/qz_nav/receiver/setup.h"

namespace qz::nav {

// The serial ports to one receiver, and the thread that listens to them.
class ReceiverPorts {
 public:
  struct GNSS_UART_STRUCT {
    bool has(GnssUartFunction function) const { return (config.functions & function) != 0; }

    GnssPort config;
    UniqueFd fd;
  };
  using Listener = std::function<void(const GNSS_UART_STRUCT& port, ByteView bytes)>;

  // Empty (logged) on failure, with no port left open and no thread started.
  static std::unique_ptr<ReceiverPorts> open(const std::vector<GnssPort>& ports, Listener listener);

  ReceiverPorts(std::vector<GNSS_UART_STRUCT> ports, Listener listener);

  std::span<const GNSS_UART_STRUCT> all() const { return ports_; }

  // The first port with that function, or null.
  const GNSS_UART_STRUCT* match_by_func(GnssUartFunction function) const;

 private:
  void listen_task(const std::stop_token& stop) const;

  const std::vector<GNSS_UART_STRUCT> ports_;
  const Listener listener_;
  std::jthread thread_;
};

}  // namespace qz::nav
