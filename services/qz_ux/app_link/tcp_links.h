#pragma once

#include <atomic>
#include <mutex>
#include <string>

#include "framework/link/tcp.h"
#include "services/qz_ux/app_link/link.h"

namespace qz::ux {

// The app link's TCP clients. The first is the main link and commands the device. A second is the
// other link: it is only told that the device is taken, unless its heartbeat shows it to be the
// main client come back. Thread-safe, but for open() and close(), which do not overlap.
class TcpLinks {
 public:
  // `on_main_client` greets a new main link. The commands run one at a time.
  Result open(const CommandTable& commands, std::function<void()> on_main_client);
  void close();

  LinkRole& main() { return main_; }
  LinkRole& other() { return other_; }

  // Once a second: releases a main client that has fallen silent.
  void supervise();

 private:
  void pad_server_accept_handler(UniqueFd socket, const TcpPeer& peer);
  void pad_server_link_event_handler(const MccLink& closed);
  void pad_server_heart_beat_handler(slam_heart_beat heartbeat);
  void pad_server_other_heart_beat_handler(const MccLink& link, const slam_heart_beat& heartbeat);

  CommandTable main_commands_;
  CommandTable other_commands_;
  std::function<void()> on_main_client_;
  LinkRole main_;
  LinkRole other_;
  std::atomic<bool> in_command_ = false;

  // Held while a role changes, and for the rest.
  std::mutex mutex_;
  unsigned silent_seconds_ = 0;
  std::uint8_t client_type_ = 0;  // this and the next outlast the main link
  std::string session_id_;

  MccInstance instance_;
  std::unique_ptr<TcpServer> server_;
};

}  // namespace qz::ux
