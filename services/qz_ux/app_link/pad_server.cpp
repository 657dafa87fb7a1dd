#include "services/qz_ux/app_link/pad_server.h"

#include "framework/util/thread.h"

namespace qz::ux {
namespace {

constexpr unsigned kStatisticsTicks = 10 * kTicksPerSecond;
constexpr unsigned kRestartDelayTicks = 3 * kTicksPerSecond;

}  // namespace

PadServer::PadServer(Core& core, TcpLinks& tcp, std::function<void()> restart_services)
    : core_(core),
      tcp_(tcp),
      restart_services_(std::move(restart_services)),
      monitor_(core, tcp.main()),
      status_(core, {tcp.main(), tcp.other(), bluetooth_.current()}, monitor_),
      preview_(core, tcp.main()),
      project_commands_(core, tcp.main()),
      device_commands_(core, tcp.main(), monitor_),
      tcp_upload_commands_(core, tcp.main(), Transport::kTcp, credential_),
      bluetooth_commands_(core, bluetooth_.current(), Transport::kBluetooth, credential_) {}

Result PadServer::pad_server_init() {
  const auto device_state = [this] { return core_.machine.ux_system_status_get(); };
  if (bluetooth_.pad_server_bt_init(bluetooth_commands_.table(), device_state) != kOk) {
    QZ_LOG_ERROR("pad server bt init failed!");
  }
  QZ_LOG_INFO("pad server rtcm fifo path: %s", kNavRtcmPipe);
  if (ipc_init(rtcm_pipe_, kNavRtcmPipe, PipeMode::kNonBlocking) != kOk) {
    QZ_LOG_ERROR("pad server rtcm fifo init failed!");
    return kErrFailed;
  }
  // Before the first client, so that not even that one can start a project on a full card.
  monitor_.refresh();
  monitor_.log_card();
  if (tcp_.open(main_commands(), [this] { monitor_.greet_client(); }) != kOk) {
    QZ_LOG_ERROR("pad server open failed!");
    return kErrFailed;
  }
  sender_thread_ =
      start_thread("padMonitor", std::bind_front(&PadServer::pad_server_monitor_task, this));
  monitor_thread_ = start_thread("padSysMonitor",
                                 std::bind_front(&PadServer::pad_server_system_monitor_task, this));
  return kOk;
}

void PadServer::pad_server_deinit() {
  bluetooth_.pad_server_bt_deinit();
  tcp_.close();
}

CommandTable PadServer::main_commands() {
  CommandTable commands = {
      on_message(this, &PadServer::pad_server_rtcm_handler),
      on_request(&preview_, &CloudPreview::pad_server_check_cloud_preview_handler,
                 "check_cloud preview")};
  for (const CommandTable& group :
       {project_commands_.table(), device_commands_.table(), tcp_upload_commands_.table()}) {
    commands.insert(commands.end(), group.begin(), group.end());
  }
  return commands;
}

// The pieces are a byte stream to the receiver, so their fragment numbers do not matter.
void PadServer::pad_server_rtcm_handler(GPS_RTCM_DATA message) {
  status_.corrections_arrived();
  const ByteView bytes(message.data, std::min<std::size_t>(message.len, sizeof message.data));
  if (!bytes.empty() && ipc_write(rtcm_pipe_, bytes) != kOk) {
    QZ_LOG_ERROR("pad server rtcm fifo write failed!");
  }
}

void PadServer::pad_server_monitor_task(const std::stop_token& stop) {
  unsigned restart_ticks = 0;
  for (std::uint64_t tick = 1; sleep_unless_stopped(stop, kTick); ++tick) {
    status_.relay_events();
    if (tick % kTicksPerSecond == 0) {
      status_.send_status_group();
      preview_.pad_server_check_cloud_status_send();
      tcp_.supervise();
      bluetooth_.supervise();
    }
    if (device_commands_.restart_requested() && ++restart_ticks % kRestartDelayTicks == 0) {
      pad_server_deinit();
      restart_services_();
    }
  }
}

// Whatever is slow is done here, where it cannot hold up the status.
void PadServer::pad_server_system_monitor_task(const std::stop_token& stop) {
  for (std::uint64_t tick = 1; sleep_unless_stopped(stop, kTick); ++tick) {
    if (tick % kTicksPerSecond == 0) monitor_.refresh();
    if (tick % kStatisticsTicks == 0) monitor_.log_statistics();
    project_commands_.carry_out_removal();
  }
}

}  // namespace qz::ux
