/*
 * Starts the receiver step by step and then keeps data moving both ways. gnss_start waits for a
 * board parameter that gnss_user_config_board_parm stores from another thread, configures the
 * receiver, opens the pipes and starts two ticking tasks. From then on the data port feeds the
 * file, the SLAM pipe and the decoder, while the monitor task lets the file follow the project
 * state, passes piped corrections to the receiver and carries out a requested reconfiguration. The
 * threads signal each other through atomics such as recording_ and reconfig_pending_.
 */
#include "services/qz_nav/gnss/gnss_service.h"

#include "framework/bus/bus.h"
#include "framework/log/log.h"
#include "framework/util/clock.h"
#include "messages/events.h"
#include "services/qz_nav/state/pipes.h"
#include "services/qz_nav/state/tick.h"

namespace qz::nav {
namespace {

constexpr int kBoardParameterRequests = 60;
constexpr std::chrono::seconds kBoardParameterPause{1};
constexpr unsigned kCommandCom = 2;
constexpr UartSettings kLine{.baud = 921600};
constexpr std::uint64_t kSlowPassMs = 200;

}  // namespace

// The command sink is only stored here: receiver_ is declared after nmea_ and isn't constructed
// yet.
GnssService::GnssService(const NavState& state, DataLink& ux, Decoder decoder)
    : state_(state),
      decoder_(std::move(decoder)),
      nmea_(ux, [this](ByteView command) { return receiver_.gnss_cfg_raw_send(command); }) {}

Result GnssService::gnss_start(const MccInstance& instance) {
  if (started_) return kOk;
  if (!wait_for_board_parameter()) return kErrFailed;
  // configured_ lets a call that failed later, in open_pipes, be repeated without another
  // gnss_init.
  if (!configured_ && receiver_.gnss_init(receiver_setup()) != kOk) {
    QZ_LOG_ERROR("gnss init failed!");
    return kErrFailed;
  }
  configured_ = true;
  if (open_pipes() != kOk) return kErrFailed;

  qz_platform_sal_publish(MSG_ID_BOARD_CFG_CPLT);
  if (nmea_.nmea_server_init(instance) != kOk) QZ_LOG_ERROR("nmea server init failed!");
  // Set before the monitor task starts, or its first pass would measure the gap from 0.
  last_pass_ms_ = get_local_time_ms();
  pipe_task_ = start_ticking("navRtcmFifo", kTick, [this] { slam_pipe_.drain(); });
  monitor_task_ = start_ticking("navGnssMonitor", kTick, [this] { gnss_monitor_task(); });
  started_ = true;
  return kOk;
}

bool GnssService::wait_for_board_parameter() {
  QZ_LOG_INFO("req board param ...");
  // The parameter is checked before each request, so one that is already there costs no request,
  // and an answer to the last request still counts.
  for (int requests = 0; board_parameter_ == kNoBoardParameter; ++requests) {
    if (requests == kBoardParameterRequests) {
      QZ_LOG_ERROR("req board parm failed!");
      return false;
    }
    qz_platform_sal_publish(MSG_ID_BOARD_REQ_PARM);
    std::this_thread::sleep_for(kBoardParameterPause);
  }
  QZ_LOG_INFO("req board parm successfully ");
  return true;
}

// Call it only once the board parameter is known: the unset value -1 would turn into 65535 in the
// cast. The first port carries commands and NMEA, the second the recorded data and the
// corrections.
GNSS_DRIVER_INIT_STRUCT GnssService::receiver_setup() {
  return {.type = GNSS_TYPE_M720,
          .navSysModel = static_cast<std::uint16_t>(board_parameter_),
          .command_com = kCommandCom,
          .reset_node = "/sys/class/leds/Board_Rst/brightness",
          .power_node = "/sys/class/leds/Board_Power/brightness",
          .ports = {{"/dev/ttyS3", GNSS_UART_FUNC_CFG | GNSS_UART_FUNC_RECV, kLine,
                     [this](ByteView bytes) { nmea_.gnss_cfg_uart_raw_handler(bytes); }},
                    {"/dev/ttyS0", GNSS_UART_FUNC_RECV | GNSS_UART_FUNC_SEND, kLine,
                     [this](ByteView bytes) { gnss_rtcm_record_data_buffer(bytes); }}}};
}

Result GnssService::open_pipes() {
  if (open_pipe(corrections_, "gnss rtcm", kNavRtcmPipe) != kOk) return kErrFailed;
  return slam_pipe_.open() == kOk ? file_.open_copy_pipe() : kErrFailed;
}

// recording_ is switched by the monitor task, so the file and the pipe get the same bytes. The
// decoder doesn't depend on recording.
void GnssService::gnss_rtcm_record_data_buffer(ByteView bytes) {
  if (recording_) {
    file_.add(bytes);
    slam_pipe_.add(bytes);
  }
  if (state_.timed_type == TimedType::kReal) decoder_(bytes);
}

void GnssService::gnss_monitor_task() {
  const std::uint64_t now_ms = get_local_time_ms();
  if (const auto gap_ms = now_ms - std::exchange(last_pass_ms_, now_ms); gap_ms >= kSlowPassMs) {
    QZ_LOG_WARN("monitor time diff is %ums", static_cast<unsigned>(gap_ms));
  }
  file_.follow(state_, [this](bool open) { recording_ = open; });
  gnss_rtcm_to_board();
  gnss_reconfig_monitor();
}

void GnssService::gnss_rtcm_to_board() {
  std::array<std::uint8_t, 1024> buffer;
  for (std::size_t size = 0;;) {
    if (ipc_read(corrections_, buffer, size) != kOk) QZ_LOG_ERROR("gnss rtcm fifo read error!");
    if (size == 0) return;
    // The rest waits for the next pass: a stuck port must not keep the file from being closed.
    if (receiver_.gnss_send_data({buffer.data(), size}) != kOk) {
      return QZ_LOG_ERROR("gnss send error!");
    }
  }
}

// Sends the remembered user settings again after the base configuration; they are 10 and 1 if the
// user has set nothing. The flag is cleared last, so a new reset request is refused while this one
// is running.
void GnssService::gnss_reconfig_monitor() {
  if (!reconfig_pending_) return;
  if (receiver_.gnss_base_config(kCommandCom) == kOk) {
    receiver_.gnss_user_config(GNSS_USER_CFG_ANGLE_MASK, angle_mask_deg_);
    receiver_.gnss_user_config(GNSS_USER_CFG_RTK_TIMEOUT, rtk_timeout_s_);
  }
  reconfig_pending_ = false;
}

void GnssService::write_diff_data_to_board(ByteView corrections) {
  if (const Result result = corrections_sink_ ? corrections_sink_(corrections)
                                              : receiver_.gnss_send_data(corrections);
      result != kOk) {
    QZ_LOG_ERROR("write diff to board err iReturn=%d", result);
  }
}

Result GnssService::gnss_user_config_angle_mask(std::uint32_t degrees) {
  // Stored before it is sent, so a later reconfiguration uses the value even if this send fails.
  angle_mask_deg_ = degrees;
  return receiver_.gnss_user_config(GNSS_USER_CFG_ANGLE_MASK, degrees);
}

Result GnssService::gnss_user_config_rtk_timeout(std::uint32_t seconds) {
  rtk_timeout_s_ = seconds;
  return receiver_.gnss_user_config(GNSS_USER_CFG_RTK_TIMEOUT, seconds);
}

Result GnssService::gnss_user_config_reset_ephem() {
  // A pending request is refused before anything is sent. Otherwise the reset goes out here, and
  // the slower reconfiguration is left to the monitor task.
  if (reconfig_pending_ || receiver_.gnss_user_config(GNSS_USER_CFG_RESET_EPHEM) != kOk) {
    return kErrFailed;
  }
  QZ_LOG_INFO("ready to reinit gnss");
  reconfig_pending_ = true;
  return kOk;
}

Result GnssService::gnss_user_config_board_parm(ByteView payload) {
  if (payload.size() != sizeof(std::uint16_t)) {
    QZ_LOG_WARN("board param size error");
    return kErrFailed;
  }
  std::int32_t unset = kNoBoardParameter;
  // The exchange succeeds only from -1, so of several callers at once just one wins. The field is
  // wider than the payload so that -1 can't collide with a value from 0 to 65535.
  if (!board_parameter_.compare_exchange_strong(unset, load_le<std::uint16_t>(payload.data()))) {
    QZ_LOG_WARN("repeated board param configuration");
    return kErrFailed;
  }
  return kOk;
}

}  // namespace qz::nav
