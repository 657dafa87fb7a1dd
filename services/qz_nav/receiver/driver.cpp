#include "services/qz_nav/receiver/driver.h"

#include "framework/log/log.h"
#include "framework/util/files.h"
#include "framework/util/text.h"

namespace qz::nav {
namespace {

constexpr std::uint16_t kAllSystems = 0x1F;
constexpr std::chrono::milliseconds kResetPulse{20};

}  // namespace

Result ReceiverDriver::init(const GNSS_DRIVER_INIT_STRUCT& setup) {
  if (ports_) {
    QZ_LOG_INFO("%s already init ok", model_.name);
    return kOk;
  }
  ports_ =
      ReceiverPorts::open(setup.ports, std::bind_front(&ReceiverDriver::recv_data_handler, this));
  if (!ports_) return kErrFailed;
  setup_ = setup;
  command_port_ = ports_->match_by_func(GNSS_UART_FUNC_CFG);
  if (command_port_)
    QZ_LOG_INFO("%s cfg baudrate=%u", model_.name, command_port_->config.uart.baud);
  QZ_LOG_INFO("%s uart init ok", model_.name);
  return kOk;
}

void ReceiverDriver::recv_data_handler(const Port& port, ByteView bytes) {
  const Hold hold = hold_;
  if (port.has(GNSS_UART_FUNC_CFG) && hold != Hold::kNothing) return replies_.feed(bytes);
  if (hold != Hold::kAllPorts && port.has(GNSS_UART_FUNC_RECV) && port.config.on_data) {
    port.config.on_data(bytes);
  }
}

Result ReceiverDriver::set_nav_sys_model(std::uint16_t systems) {
  QZ_LOG_INFO("set nav sys model:0x%04X", systems);
  if ((systems & kAllSystems) == 0) {
    QZ_LOG_ERROR("nav sys model error");
    return kErrBadArgument;
  }
  systems_ = systems & kAllSystems;
  return kOk;
}

Result ReceiverDriver::config(unsigned command_com) {
  if (command_com >= kReceiverComs) {
    QZ_LOG_ERROR("%s board config uart index error! boardCfgUartIndex=%u", model_.name,
                 command_com);
    return kErrBadArgument;
  }
  const std::lock_guard lock(command_mutex_);
  hold_ = Hold::kAllPorts;
  const bool running = has_command_port() && write_line_node("rst", setup_.reset_node, true) &&
                       (!model_.switches_power || write_line_node("pwr", setup_.power_node, true));
  if (running) {
    QZ_LOG_INFO("%s power on, waiting %d seconds...", model_.name,
                static_cast<int>(setup_.timing.boot / std::chrono::seconds(1)));
    std::this_thread::sleep_for(setup_.timing.boot);
  }
  return finish_exclusive_step(running && read_version() && output_config(command_com));
}

Result ReceiverDriver::reset() {
  if (!write_line_node("rst", setup_.reset_node, false)) {
    QZ_LOG_ERROR("%s reset low failed!", model_.name);
    return kErrFailed;
  }
  std::this_thread::sleep_for(kResetPulse);
  if (!write_line_node("rst", setup_.reset_node, true)) {
    QZ_LOG_ERROR("%s reset high failed!", model_.name);
    return kErrFailed;
  }
  QZ_LOG_INFO("%s reset ok", model_.name);
  return kOk;
}

Result ReceiverDriver::factory_reset() {
  if (!has_command_port()) return kErrFailed;
  const std::lock_guard lock(command_mutex_);
  hold_ = Hold::kAllPorts;
  const bool accepted = cmd_send_and_wait_response("FRESET", true);
  if (accepted) {
    QZ_LOG_INFO("%s factory reset ok", model_.name);
  } else {
    QZ_LOG_ERROR("%s factory reset failed!", model_.name);
  }
  return finish_exclusive_step(accepted);
}

Result ReceiverDriver::user_config(GnssUserItem item, std::uint32_t value) {
  if (item > GNSS_USER_CFG_RESET_EPHEM) {
    QZ_LOG_ERROR("%s user config item=%u, not support!", model_.name, item);
    return kErrMalformed;
  }
  if (!has_command_port()) return kErrFailed;
  const std::lock_guard lock(command_mutex_);
  hold_ = Hold::kCommandPort;
  bool accepted = false;
  if (item == GNSS_USER_CFG_ANGLE_MASK) {
    accepted = set_angle_mask(value);
  } else if (item == GNSS_USER_CFG_RTK_TIMEOUT) {
    accepted = set_rtk_timeout(value);
  } else {
    QZ_LOG_INFO("%s reset ephem", model_.name);
    accepted = run(model_.reset_ephemeris, "reset ephem");
  }
  hold_ = Hold::kNothing;
  return accepted ? kOk : kErrFailed;
}

Result ReceiverDriver::cfg_raw_send(ByteView bytes) {
  if (bytes.empty()) return kErrBadArgument;
  if (!model_.takes_raw_commands || !has_command_port()) return kErrFailed;
  const std::lock_guard lock(command_mutex_);
  if (hal_uart_write_retry(command_port_->fd, bytes)) return kOk;
  QZ_LOG_ERROR("%s cfg raw send failed!", model_.name);
  return kErrFailed;
}

Result ReceiverDriver::send_data(ByteView bytes) {
  const std::lock_guard lock(data_mutex_);
  Result result = kErrFailed;
  for (unsigned index = 0; const Port& port : ports_->all()) {
    if (port.has(GNSS_UART_FUNC_SEND)) {
      if (!hal_uart_write_retry(port.fd, bytes)) {
        QZ_LOG_ERROR("%s uart %u send data failed!", model_.name, index);
        return kErrFailed;
      }
      result = kOk;
    }
    ++index;
  }
  return result;
}

Result ReceiverDriver::request_ephemerides(unsigned com) {
  if (com >= kReceiverComs) return kErrBadArgument;
  const Port* port = ports_->match_by_func(GNSS_UART_FUNC_SEND);
  if (!port) return kErrFailed;
  const std::lock_guard lock(data_mutex_);
  for (unsigned bit = 0; bit < model_.ephemeris_logs.size(); ++bit) {
    if (!(systems_ & 1u << bit)) continue;
    const std::string command = model_.request_log(com + 1, model_.ephemeris_logs[bit]);
    if (!hal_uart_write_retry(port->fd, bytes_of(framed(command)))) {
      QZ_LOG_ERROR("%s uart %td send request cmd failed! cmd: %s", model_.name,
                   port - ports_->all().data(), command.c_str());
      return kErrFailed;
    }
    QZ_LOG_INFO("%s request cmd: %s", model_.name, command.c_str());
  }
  QZ_LOG_INFO("%s request ephemeris send success", model_.name);
  return kOk;
}

bool ReceiverDriver::has_command_port() const {
  if (!command_port_) QZ_LOG_ERROR("%s get config uart failed!", model_.name);
  return command_port_ != nullptr;
}

Result ReceiverDriver::finish_exclusive_step(bool succeeded) {
  if (succeeded || model_.forwards_after_failure) hold_ = Hold::kNothing;
  return succeeded ? kOk : kErrFailed;
}

bool ReceiverDriver::write_line_node(const char* line, const std::string& node, bool high) const {
  const char level[] = {high ? '1' : '0', '\0'};
  if (write_node(node, {level, sizeof level})) return true;
  QZ_LOG_ERROR("failed to open %s %s file: %s", model_.name, line, node.c_str());
  return false;
}

std::string ReceiverDriver::framed(std::string_view command) const {
  return std::string(model_.prefix).append(command).append(model_.suffix);
}

bool ReceiverDriver::cmd_send_and_wait_response(std::string_view command, bool answers_quickly) {
  const std::string text = framed(command);
  QZ_LOG_INFO("%s send cmd: %s", model_.name, std::string(trim(text)).c_str());
  replies_.expect_reply();
  hal_uart_write_retry(command_port_->fd, bytes_of(text));
  const auto timeout = answers_quickly ? setup_.timing.quick_reply : setup_.timing.reply;
  if (replies_.wait_for_acceptance(timeout)) return true;
  QZ_LOG_ERROR("%s cond wait timeout!", model_.name);
  return false;
}

bool ReceiverDriver::run(std::string_view command, const std::string& name, bool answers_quickly) {
  if (cmd_send_and_wait_response(command, answers_quickly)) return true;
  QZ_LOG_ERROR("%s %s config failed!", model_.name, name.c_str());
  return false;
}

bool ReceiverDriver::set_host_line(const UartSettings& uart) const {
  hal_uart_flush(command_port_->fd);
  return hal_uart_option_set(command_port_->fd, uart) == kOk;
}

}  // namespace qz::nav
