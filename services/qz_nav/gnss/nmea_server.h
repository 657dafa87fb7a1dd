#pragma once

#include "framework/link/mcc.h"
#include "framework/link/tcp.h"
#include "framework/util/nmea.h"
#include "framework/util/ring_buf.h"
#include "services/qz_nav/data_link/data_link.h"

namespace qz::nav {

// Passes on what the receiver's command port says: all of it to the one client of TCP port 8983,
// its sentences to qz_ux, and every tenth RMC to the bus. What the client sends goes to the
// receiver. The link instance must be destroyed before this is.
class NmeaServer {
 public:
  // May wait as long as it likes: it has a thread of its own.
  using CommandSink = std::function<Result(ByteView)>;

  NmeaServer(DataLink& ux, CommandSink to_receiver)
      : ux_(ux), to_receiver_(std::move(to_receiver)) {}

  // Does nothing once it has succeeded.
  Result nmea_server_init(const MccInstance& instance);

  // For the receiver's listen thread.
  void gnss_cfg_uart_raw_handler(ByteView bytes);

 private:
  void nmea_server_accept_handler(const MccInstance& instance, UniqueFd socket,
                                  const TcpPeer& peer);
  void nmea_server_link_event_handler(const MccLink& link, MccEvent event, ByteView bytes);
  void gnss_nmea_send(ByteView bytes);
  void gnss_nmea_handler_internal(std::string_view sentence);
  void forward_commands();

  DataLink& ux_;
  const CommandSink to_receiver_;
  nmea_frame frame_;
  unsigned rmc_count_ = 0;
  ring_buf commands_{64 << 10};

  std::mutex mutex_;
  MccLink client_;

  std::jthread command_task_;
  std::unique_ptr<TcpServer> server_;
};

}  // namespace qz::nav
