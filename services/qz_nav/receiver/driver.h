#pragma once

#include <atomic>

#include "services/qz_nav/receiver/ports.h"
#include "services/qz_nav/receiver/reply_reader.h"

namespace qz::nav {

// Drives one receiver board by its model's table. Thread-safe after init(). Whatever uses the
// command port waits its turn, which behind a configuration takes 10 s and more; corrections do
// not.
class ReceiverDriver {
 public:
  explicit ReceiverDriver(const GNSS_OPERATION_STRUCT& model) : model_(model), replies_(model) {}

  // Opens the ports. Does nothing once it has succeeded.
  Result init(const GNSS_DRIVER_INIT_STRUCT& setup);

  Result set_nav_sys_model(std::uint16_t systems);

  // Lets the board boot, finds its baud rate and sets up its output. Nothing is forwarded
  // meanwhile.
  Result config(unsigned command_com);

  Result reset();
  Result factory_reset();
  Result user_config(GnssUserItem item, std::uint32_t value);
  Result cfg_raw_send(ByteView bytes);
  Result send_data(ByteView bytes);
  Result request_ephemerides(unsigned com);

  const GNSS_OPERATION_STRUCT& model() const { return model_; }
  ReceiverIdentity identity() const { return replies_.identity(); }

 private:
  using Port = ReceiverPorts::GNSS_UART_STRUCT;
  // Which ports are kept from their callbacks. A held command port is searched for replies.
  enum class Hold { kAllPorts, kCommandPort, kNothing };

  void recv_data_handler(const Port& port, ByteView bytes);
  bool has_command_port() const;
  Result finish_exclusive_step(bool succeeded);
  bool write_line_node(const char* line, const std::string& node, bool high) const;
  std::string framed(std::string_view command) const;
  bool cmd_send_and_wait_response(std::string_view command, bool answers_quickly = false);
  bool run(std::string_view command, const std::string& name, bool answers_quickly = false);
  bool set_host_line(const UartSettings& uart) const;

  bool read_version();
  bool output_config(unsigned command_com);
  bool com_output_config(unsigned com, bool is_command_com);
  bool select_constellations();
  bool set_com_line(unsigned com, bool is_command_com);
  bool set_angle_mask(std::uint32_t degrees);
  bool set_rtk_timeout(std::uint32_t seconds);

  const GNSS_OPERATION_STRUCT& model_;
  GNSS_DRIVER_INIT_STRUCT setup_;
  std::atomic<std::uint16_t> systems_ = 0;
  std::atomic<Hold> hold_ = Hold::kAllPorts;
  std::mutex command_mutex_;
  std::mutex data_mutex_;
  ReplyReader replies_;
  const Port* command_port_ = nullptr;
  std::unique_ptr<ReceiverPorts> ports_;
};

}  // namespace qz::nav
