#include "services/qz_core/ftest/ft_app.h"

#include "framework/log/log.h"
#include "framework/util/thread.h"

namespace qz::ftest {

CommandServer::~CommandServer() {
  link_ = nullptr;
  server_.reset();
  process_ = {};
}

int CommandServer::ft_app_init(std::uint16_t port) {
  process_ = start_thread("ft_cmd_process", [this](const std::stop_token& stop) {
    ft_app_protocol_process_task(stop);
  });
  server_ = SingleClientServer::open({
      .port = port,
      .name = "net",
      .on_data = [this](ByteView chunk) { ft_app_data_come(chunk); },
      .on_connect = [this] { ft_app_connect(); },
  });
  if (!server_) {
    QZ_LOG_ERROR("net_server_init error!");
    return -1;
  }
  link_ = server_.get();
  return 0;
}

void CommandServer::ft_app_connect() { ft_frame_recv_init(g_frameRecv); }

void CommandServer::ft_app_data_come(ByteView chunk) {
  for (const std::uint8_t byte : chunk) {
    if (!ft_frame_recv(g_frameRecv, byte)) continue;
    const std::string_view text = g_frameRecv.received();
    QZ_LOG_INFO("recv frame %s", ft_log_text(text).c_str());
    if (g_cmdNewFlag.load()) {
      QZ_LOG_INFO("cmd process busy");
      ft_app_error_ack(text, FT_RC_BUSY);
      continue;
    }
    {
      const std::lock_guard lock(g_mutexCmd);
      g_cmdStr.assign(text.substr(0, kFtMaxText));
      g_cmdNewFlag = true;
    }
    g_condCmd.notify_one();
  }
}

void CommandServer::ft_app_protocol_process_task(const std::stop_token& stop) {
  QZ_LOG_INFO("ft_app_protocol_process_task running...");
  std::unique_lock lock(g_mutexCmd);
  while (g_condCmd.wait(lock, stop, [this] { return g_cmdNewFlag.load(); })) {
    const std::optional<ft_frame_stream> answer = ft_app_parse(g_cmdStr);
    // Free before the answer leaves, so that the station's next request is never "busy". The
    // receive thread takes g_mutexCmd under the server's lock, so sending must not hold it.
    g_cmdNewFlag = false;
    lock.unlock();
    if (answer) send(*answer);
    lock.lock();
  }
}

std::optional<ft_frame_stream> CommandServer::ft_app_parse(const std::string& text) {
  const std::optional<ft_cmd_req> request = ft_frame_parse(text);
  if (!request) QZ_LOG_WARN("frame parse error");
  const FtHandler* handler = nullptr;
  if (request) {
    const bool pb = request->dev_type == FT_DEV_PB;
    switch (request->cmd_type) {
      case FT_CMD_SET:
        handler = cmd_api_match(request->name, pb ? tables_.pb_set : tables_.ts_set);
        break;
      case FT_CMD_GET:
        handler = cmd_api_match(request->name, pb ? tables_.pb_get : tables_.ts_get);
        break;
      default:
        QZ_LOG_WARN("unknown cmd type");
    }
  }
  ft_frame_stream answer;
  if (!handler) {
    if (!ft_make_response_frame(answer, text, FT_RESPONSE_ERROR, FT_RC_UNKNOWN)) return {};
    return answer;
  }
  if ((*handler)(text, request->param, answer) != 0) return {};
  return answer;
}

void CommandServer::send(const ft_frame_stream& answer) {
  if (SingleClientServer* const link = link_.load()) link->send_data(answer.wire());
}

bool CommandServer::ft_app_error_ack(std::string_view text, FtReturnCode code) {
  ft_frame_stream answer;
  SingleClientServer* const link = link_.load();
  if (!ft_make_response_frame(answer, text, FT_RESPONSE_ERROR, code) || !link) return false;
  return link->send_data(answer.wire()) == 0;
}

}  // namespace qz::ftest
