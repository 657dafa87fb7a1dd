#pragma once

// The factory-test command channel, TCP port 7267: frames in, one request at a time to the
// command tables, one answer out. A request that completes while another is processed is
// answered "busy" at once.

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "services/qz_core/ftest/commands.h"
#include "services/qz_core/ftest/single_client_server.h"

namespace qz::ftest {

inline constexpr std::uint16_t kFtCommandPort = 7267;

class CommandServer {
 public:
  explicit CommandServer(CommandTables tables) : tables_(std::move(tables)) {}
  ~CommandServer();
  CommandServer(const CommandServer&) = delete;
  CommandServer& operator=(const CommandServer&) = delete;

  // Starts the processing thread and opens the port. 0, or -1 (logged).
  int ft_app_init(std::uint16_t port = kFtCommandPort);

  // Parses and dispatches one request; the answer to send, if any.
  std::optional<ft_frame_stream> ft_app_parse(const std::string& text);

 private:
  void ft_app_data_come(ByteView chunk);
  void ft_app_connect();
  void ft_app_protocol_process_task(const std::stop_token& stop);
  bool ft_app_error_ack(std::string_view text, FtReturnCode code);
  void send(const ft_frame_stream& answer);

  const CommandTables tables_;
  ft_frame_rx g_frameRecv;  // under the server's lock
  std::mutex g_mutexCmd;
  std::condition_variable_any g_condCmd;
  std::atomic<bool> g_cmdNewFlag{false};
  std::string g_cmdStr;
  std::jthread process_;
  std::unique_ptr<SingleClientServer> server_;
  std::atomic<SingleClientServer*> link_{nullptr};  // the server, once it is open
};

}  // namespace qz::ftest
