// The N4 command set: port set-up, subscriptions, settings, resets and the replay of settings.
#include "libs/gnss/core/commands.h"

#include <termios.h>
#include <time.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "libs/gnss/core/log.h"
#include "libs/gnss/core/serial.h"
#include "libs/gnss/drivers/unicore_common/commands.h"
#include "libs/gnss/drivers/unicore_common/tables.h"
#include "libs/gnss/drivers/unicore_n4/driver_state.h"
#include "libs/gnss/drivers/unicore_n4/unicore_n4.h"

namespace qz::gnss {
namespace {

constexpr std::int32_t kTargetBaud = 921600;
constexpr std::int32_t kSearchBauds[] = {460800, 115200, 921600};
// Three rounds over three rates make up to nine attempts, so a silent board costs at least 9 x 200
// ms = 1.8 s per port in unlog pauses alone.
constexpr int kSearchRounds = 3;
constexpr unsigned kUnlogPauseMs = 200;

using namespace unicore;

N4State& n4() { return unicore_n4_state(); }

// Relies on the order of the board type enumerators: a type placed before UB482 counts as old.
bool old_board() { return library().board.boardtype < GNSS_BOARD_TYPE__UB482; }

// Built afresh for each command, because set_init_port replaces the descriptor and the port name.
CommandPort command_port() { return {n4().fd_cmd, n4().com, old_board()}; }

bool send(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Formats the whole command first and hands it on as the argument of "%s", so a percent sign in
// the finished text is not read as a format again.
bool send(const char* format, ...) {
  char text[1024];
  va_list args;
  va_start(args, format);
  const int length = std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  // vsnprintf returns the length the full text would need, so 1024 or more means it was cut. Such
  // a command is dropped rather than sent in part.
  if (length < 0 || static_cast<std::size_t>(length) >= sizeof text) return false;
  return unicore::send(command_port(), "%s", text);
}

// Joins log, port and interval: "bestnavb" with port "com1" and word "1" gives "bestnavb com1 1".
// When rate_word fails, nothing is sent and the result is -1.
QZ_INT32 set_binary_log(const char* log, DAT_FRQ rate) {
  char word[32];
  if (rate_word(kBinaryRates, rate, word, sizeof word) != 0) return -1;
  return result_of(send("%s %s %s\r\n", log, n4().com, word));
}

QZ_INT32 set_observations(DAT_FRQ rate) {
  // Told of the rate before the log command goes out, and whatever that command's result is.
  device_set_unicore_n4_rawdiv(rate);
  return set_binary_log("obsvmb", rate);
}

// Old boards get neither log, yet the call reports success so that a replay of settings does not
// fail on them. Otherwise both commands are sent even if the first fails.
QZ_INT32 set_satellite_logs(DAT_FRQ rate) {
  if (old_board()) return 0;
  const QZ_INT32 visibility = set_binary_log("satelliteb", rate);
  const QZ_INT32 usage = set_binary_log("bestsatb", rate);
  return visibility == 0 && usage == 0 ? 0 : -1;
}

// The commands travel over the command port but name the second port, which is where the
// ephemerides come out. Apart from OFF and ONCE, each rate gives the same 60 s interval.
QZ_INT32 set_ephemerides(DAT_FRQ rate) {
  const char* port = n4().com_vip;
  if (rate == DAT_FRQ_OFF) {
    return result_of(
        send("unlog %s gpsephb\r\nunlog %s bdsephb\r\nunlog %s gloephb\r\nunlog %s "
             "galephb\r\n",
             port, port, port, port));
  }
  if (rate == DAT_FRQ_ONCE) {
    return result_of(
        send("gpsephb %s\r\nbdsephb %s\r\ngloephb %s\r\ngalephb %s\r\n", port, port, port, port));
  }
  return result_of(send("gpsephb %s 60\r\nbdsephb %s 60\r\ngloephb %s 60\r\ngalephb %s 60\r\n",
                        port, port, port, port));
}

// The flag is cleared before the command is sent, so correction groups are treated as a rover's
// even if the command fails.
QZ_INT32 set_rover_mode() {
  n4().is_base = false;
  return unicore::set_rover(command_port());
}

// Writes to a given descriptor because set_up_port runs before its port is stored in the state, so
// send() can't reach it yet. A short write counts as failure.
bool send_to(int fd, const char* text) {
  const int length = static_cast<int>(std::strlen(text));
  return gnss_uart_write(fd, text, length) == length;
}

// Opens one port and brings it to the target rate, whatever rate it had.
int set_up_port(const char* device, const char* port) {
  int fd = gnss_uart_open(device, 0);
  if (fd < 0) {
    GNSS_LOG(kLogDebug, "uart open failed, errno[ %d ] \n", errno);
    return -1;
  }
  bool answered = false;
  // The break below leaves only the loop over rates; the answered flag is what ends the rounds.
  for (int round = 0; round < kSearchRounds && !answered; ++round) {
    for (const std::int32_t baud : kSearchBauds) {
      gnss_uart_option_set(fd, baud, 8, 1, 'n');
      // Drops bytes queued in both directions, which belong to the rate tried before.
      tcflush(fd, TCIOFLUSH);
      send_to(fd, "unlogall com1\r\n");
      send_to(fd, "unlogall com2\r\n");
      send_to(fd, "unlogall com3\r\n");
      // Gives the unlog commands time to go out and running logs time to stop. The input flush
      // then removes what arrived meanwhile, so that set_band does not start among old log data.
      gnss_sleep_ms(kUnlogPauseMs);
      tcflush(fd, TCIFLUSH);
      if (set_band(fd, old_board(), kTargetBaud, port)) {
        answered = true;
        break;
      }
    }
  }
  // The port is reopened at the target rate whether or not set_band succeeded. A returned
  // descriptor therefore says that the device opened and took the settings, not that the board
  // answered.
  gnss_uart_close(&fd);
  fd = gnss_uart_open(device, 0);
  if (fd < 0) {
    GNSS_LOG(kLogError, "open uart err on: %d\n", fd);
    return -1;
  }
  if (gnss_uart_option_set(fd, kTargetBaud, 8, 1, 'n') != MW_OK) {
    GNSS_LOG(kLogError, "uart_option_set on:%d\r\n", fd);
    gnss_uart_close(&fd);
    return -1;
  }
  return fd;
}

// `out` must be at least as large as N4State::com, whose size bounds the write; at most 15
// characters are kept.
void copy_name(char* out, const char* name) {
  std::snprintf(out, sizeof(N4State::com), "%.15s", name);
}

// The command port first serves commands, data and corrections; a second port, if named, then
// takes over the corrections and gets fd_vip. The names decide which ports are set up, while the
// paths are what is opened. An unnamed port keeps its earlier state.
QZ_INT32 set_init_port(const GNSS_BOARD_PORT_INFO& ports) {
  N4State& state = n4();
  if (ports.port_cmd_name[0] != '\0') {
    copy_name(state.com, ports.port_cmd_name);
    gnss_uart_close(&state.fd_cmd);
    const int fd = set_up_port(ports.port_cmd_path, state.com);
    if (fd < 0) {
      state.fd_dat = state.fd_dif = -1;
      return -1;
    }
    state.fd_cmd = state.fd_dat = state.fd_dif = fd;
  }
  if (ports.port_dat_name[0] != '\0') {
    copy_name(state.com_vip, ports.port_dat_name);
    gnss_uart_close(&state.fd_vip);
    const int fd = set_up_port(ports.port_dat_path, state.com_vip);
    if (fd < 0) {
      // A failing second port takes the command port down too, so the state never keeps one
      // working port out of two requested.
      gnss_uart_close(&state.fd_cmd);
      state.fd_cmd = state.fd_dat = state.fd_dif = state.fd_vip = -1;
      return -1;
    }
    state.fd_vip = state.fd_dif = fd;
  }
  GNSS_LOG(kLogInfo, "cmd_fd=%d[%s] dat=%d diff=%d vip_fd=%d[%s]\n", state.fd_cmd, state.com,
           state.fd_dat, state.fd_dif, state.fd_vip, state.com_vip);
  return 0;
}

}  // namespace

// The requested rate is ignored: the interval is fixed at 0.2 s, which is 5 Hz.
QZ_INT32 unicore_n4_set_psrdop(DAT_FRQ) { return result_of(send("sppdopb %s 0.2\r\n", n4().com)); }

// Any rate above OFF becomes one version log per second, and the rest remove the log.
QZ_INT32 unicore_n4_set_version(DAT_FRQ rate) {
  const bool sent = rate > DAT_FRQ_OFF ? send("versionb %s 1\r\n", n4().com)
                                       : send("unlog %s versionb\r\n", n4().com);
  if (!sent) GNSS_LOG(kLogError, "uart write err\n");
  return result_of(sent);
}

QZ_INT32 qz_gnss_init_unicore_n4(GNSS_BASIC_INIT_INFO* info) {
  if (info == nullptr) return -1;
  const GNSS_BOARD_PORT_INFO& ports = info->portinfo;
  // With neither path given there is nothing to open, and that counts as success.
  if (ports.port_cmd_path[0] == '\0' && ports.port_dat_path[0] == '\0') return 0;
  if (set_init_port(ports) != 0) return -1;
  return unicore_n4_set_version(DAT_FRQ_1HZ);
}

// Port set-up and the basic configuration, after the ephemerides were cleared.
QZ_INT32 qz_gnss_init__after_cleaneph_unicore_n4(const GNSS_BASIC_INIT_INFO& info) {
  // In each later step the call stands left of `&& ok`, so it runs even after an earlier failure
  // while the failure is still remembered. Swapping the operands would skip all steps after the
  // first failure.
  bool ok = set_init_port(info.portinfo) == 0;
  ok = set_undulation(command_port()) == 0 && ok;
  if (old_board()) {
    ok = send("nmeatalker auto\r\n") && ok;
    ok = send("INTERFACEMODE %s AUTOMATIC AUTOMATIC OFF\r\n", n4().com) && ok;
  }
  ok = set_observations(DAT_FRQ_1HZ) == 0 && ok;
  ok = unicore_n4_set_version(DAT_FRQ_1HZ) == 0 && ok;
  ok = set_msm_bds(command_port()) == 0 && ok;
  ok = set_rover_mode() == 0 && ok;
  return result_of(ok);
}

QZ_INT32 qz_gnss_reset_unicore_n4(GNSS_RESET_TYPE type) {
  return unicore::reset(command_port(), library().board.portinfo, type);
}

QZ_INT32 qz_gnss_set_subdat_log_unicore_n4(GNSS_SUB_DAT_INFO* info) {
  if (info == nullptr) return -1;
  const DAT_FRQ rate = info->datfrq;
  // On a rover this alone switches the CMR, RTCM, RTCMV3 and RTD groups off, whatever rate is
  // asked for. Those subscriptions thus have to follow the choice of base or rover mode.
  const bool not_base = !n4().is_base;
  QZ_INT32 result = 0;
  switch (info->datid) {
    case DAT_ID_AUTO_DIFF:
    case DAT_ID_RTCMV32:
      result = set_msm(command_port(), rate, n4().is_base);
      break;
    case DAT_ID_CMR:
      // Only OFF stops CMR on a base; AUTO and ONCE, which is_off treats as off for the next
      // groups, leave it on.
      result = set_corrections(command_port(), kCmr, rate == DAT_FRQ_OFF || not_base);
      break;
    case DAT_ID_RTCM:
      result = set_corrections(command_port(), kRtcm23, is_off(rate) || not_base);
      break;
    case DAT_ID_RTCMV3:
      result = set_corrections(command_port(), kRtcm3, is_off(rate) || not_base);
      break;
    case DAT_ID_RTCMV3X:
      result = set_msm_extended(command_port(), rate, n4().is_base);
      break;
    case DAT_ID_RTD:
      result = set_corrections(command_port(), kRtd, is_off(rate) || not_base);
      break;
    case DAT_ID_RAW:
      result = set_observations(rate);
      break;
    case DAT_ID_EPH:
      result = set_ephemerides(rate);
      break;
    case DAT_ID_BLH:
    case DAT_ID_TIME:
    case DAT_ID_PRE:
    case DAT_ID_POSINFO:
    case DAT_ID_VEL:
      // These five ids share one log, so the last rate set for any of them applies to all.
      result = set_binary_log("bestnavb", rate);
      break;
    case DAT_ID_DOP:
      result = unicore_n4_set_psrdop(rate);
      break;
    case DAT_ID_SV_TRACK:
      result = set_satellite_logs(rate);
      break;
    case DAT_ID_BASE_POSITION:
      result = set_binary_log("baseinfob", rate);
      break;
    case DAT_ID_DIFFEPH:
      result = set_ephemeris_corrections(command_port(), rate);
      break;
    case DAT_ID_XYZ:
      result = set_binary_log("bestnavxyzb", rate);
      break;
    case DAT_ID_CMR2:
    case DAT_ID_SCMR:
    case DAT_ID_GSENSOR:
    case DAT_ID_MAGNETOMETER:
    case DAT_ID_GSENSOR_ORG_NO_QZP:
    case DAT_ID_HEADING:
    case DAT_ID_RAW_CMP:
    case DAT_ID_PLD:
      // Known ids without a log on this driver succeed silently, unlike unknown ones, which are
      // logged below.
      return 0;
    default:
      // The range tests depend on enumerator order: an id added between GSA and PJT or between ADV
      // and ROT is sent to set_nmea without further change.
      if (info->datid == DAT_ID_GGA || info->datid == DAT_ID_GSV ||
          (info->datid >= DAT_ID_GSA && info->datid <= DAT_ID_PJT) ||
          (info->datid >= DAT_ID_ADV && info->datid <= DAT_ID_ROT) || info->datid == DAT_ID_QZPPP ||
          info->datid == DAT_ID_GPPOS) {
        result = set_nmea(command_port(), rate, info->datid, info->nmea_type_enum);
        break;
      }
      GNSS_LOG(kLogError, "not supported log.[ %u ]..\n", info->datid);
      // Returns 0 so that one unsupported id does not make a replay of all subscriptions fail.
      return 0;
  }
  if (result != 0) GNSS_LOG(kLogError, "unicore_n4_set_log err!\n");
  return result;
}

QZ_INT32 qz_gnss_set_uelemask_unicore_n4(QZ_UINT8 degrees) {
  return set_elevation_mask(command_port(), degrees);
}

// Accepts the mask and reports success without sending a command.
QZ_INT32 qz_gnss_set_updopmask_unicore_n4(QZ_UINT8) { return 0; }

QZ_INT32 qz_gnss_set_1ppsctrl_unicore_n4(QZ_UINT8 enable) {
  return set_pps(command_port(), enable);
}

QZ_INT32 qz_gnss_set_satellite_able_unicore_n4(GNSS_SATELLITE_ABLE_STRUCT* able) {
  return able ? set_constellations(command_port(), *able) : -1;
}

QZ_INT32 qz_gnss_set_signal_tracking_unicore_n4(GNSS_SIGNAL_TRACKING_STRUCT* tracking) {
  if (tracking == nullptr || set_signals(command_port(), *tracking, true) != 0) return -1;
  // Reached only once the signal commands succeeded; on failure the list stays as it was.
  reset_unicore_n4_svnr_list();
  return 0;
}

QZ_INT32 qz_gnss_set_base_station_unicore_n4(GNSS_BASE_SET_STRUCT* base) {
  if (base == nullptr || set_base(command_port(), *base) != 0) return -1;
  // Set only after the base commands succeeded, so a failed call leaves the previous mode in
  // force.
  n4().is_base = true;
  return 0;
}

QZ_INT32 qz_gnss_set_rover_station_unicore_n4() { return set_rover_mode(); }

QZ_INT32 qz_gnss_pub_diffdata_unicore_n4_new(QZ_INT32 fd, QZ_INT8* data, QZ_INT32 length) {
  return publish_corrections(fd, data, length);
}

// Uses the descriptor chosen in set_init_port: the second port when one was set up, otherwise the
// command port.
QZ_INT32 qz_gnss_pub_diffdata_unicore_n4(QZ_INT8* data, QZ_INT32 length) {
  return qz_gnss_pub_diffdata_unicore_n4_new(n4().fd_dif, data, length);
}

QZ_INT32 qz_gnss_set_rtcmB1CB2A_able_unicore_n4(QZ_BOOL enable) {
  return set_b1c_b2a(command_port(), enable);
}

QZ_INT32 qz_gnss_set_rtk_timeout_unicore_n4(QZ_UINT32 timeout) {
  return set_rtk_timeout(command_port(), timeout);
}

QZ_INT32 qz_gnss_set_cleaneph_status_unicore_n4(QZ_UINT32 status) {
  // Only records the status, without checking its value or sending anything to the board.
  n4().cleaneph.store(status);
  return 0;
}

QZ_INT32 qz_gnss_get_cleaneph_status_unicore_n4() {
  return static_cast<QZ_INT32>(n4().cleaneph.load());
}

// Replays a full configuration, running each step even after a failure and returning the combined
// result. Port set-up must come first because the other commands use its descriptors, and
// subscriptions come last because correction groups depend on is_base.
QZ_INT32 qz_gnss_set_all_param_unicore_n4(GNSS_SET_PARAM_INFO* settings) {
  if (settings == nullptr) return -1;
  bool ok = qz_gnss_init__after_cleaneph_unicore_n4(settings->init_info) == 0;
  ok = qz_gnss_set_rtk_timeout_unicore_n4(settings->rtk_timeout) == 0 && ok;
  ok = qz_gnss_set_uelemask_unicore_n4(settings->elemask) == 0 && ok;
  // The set-up above has already selected rover mode, so a stored base has to be restored here,
  // before the subscriptions.
  if (settings->base_para.mode == GNSS_BASE_MODE__NONE) {
    ok = set_rover_mode() == 0 && ok;
  } else {
    ok = qz_gnss_set_base_station_unicore_n4(&settings->base_para) == 0 && ok;
  }
  ok = qz_gnss_set_satellite_able_unicore_n4(&settings->satable) == 0 && ok;
  ok = qz_gnss_set_rtcmB1CB2A_able_unicore_n4(settings->b1cb2a_enable) == 0 && ok;
  ok = qz_gnss_set_1ppsctrl_unicore_n4(settings->pps_state) == 0 && ok;
  for (GNSS_SUB_DAT_INFO& entry : settings->subdatinfo) {
    // Entries at OFF or below are skipped, so the replay never sends an unsubscribe for them.
    if (entry.datfrq <= DAT_FRQ_OFF) continue;
    // The fourth field is passed as 0 instead of its stored value; the stored entry itself is not
    // modified.
    GNSS_SUB_DAT_INFO copy{entry.datid, entry.datfrq, entry.datmask, 0, entry.nmea_type_enum};
    ok = qz_gnss_set_subdat_log_unicore_n4(&copy) == 0 && ok;
  }
  return result_of(ok);
}

QZ_INT32 unicore_n4_set_saveconfig() { return set_saveconfig(command_port()); }
QZ_INT32 unicore_n4_set_ip() { return set_ip(command_port()); }
QZ_INT32 unicore_n4_set_eth_port() { return set_eth_port(command_port()); }
QZ_INT32 unicore_n4_set_rtktimeout() { return set_fixed_rtk_timeout(command_port()); }
QZ_INT32 unicore_n4_set_dgpstimeout() { return set_fixed_dgps_timeout(command_port()); }
QZ_INT32 qz_gnss_set_unicore_n4_rtk_reliability(QZ_UINT8 level) {
  return set_reliability(command_port(), level);
}
QZ_INT32 qz_gnss_clean_gnssdata_unicore_n4() { return clean_data(command_port()); }
// This and the next three setters ignore the rate and report success without sending a command.
QZ_INT32 unicore_n4_set_rangecmpb(DAT_FRQ) { return 0; }
QZ_INT32 unicore_n4_set_rtkdopb(DAT_FRQ) { return 0; }
QZ_INT32 unicore_n4_set_satvisb(DAT_FRQ) { return 0; }
QZ_INT32 unicore_n4_set_headingb(DAT_FRQ) { return 0; }

// Callers must test the null entries before calling through them. Designated initializers have to
// keep the declaration order of the struct's fields, so a new entry goes in at its declared place.
const GNSS_INTERFACE_STRUCT s_gnss_interface_unicore_n4{
    .qz_gnss_init = qz_gnss_init_unicore_n4,
    .qz_gnss_reset = qz_gnss_reset_unicore_n4,
    .qz_gnss_set_subdat_log = qz_gnss_set_subdat_log_unicore_n4,
    .qz_gnss_set_uelemask = qz_gnss_set_uelemask_unicore_n4,
    .qz_gnss_set_updopmask = qz_gnss_set_updopmask_unicore_n4,
    .qz_gnss_set_1ppsctrl = qz_gnss_set_1ppsctrl_unicore_n4,
    .qz_gnss_set_satellite_able = qz_gnss_set_satellite_able_unicore_n4,
    .qz_gnss_set_signal_tracking = qz_gnss_set_signal_tracking_unicore_n4,
    .qz_gnss_set_base_station = qz_gnss_set_base_station_unicore_n4,
    .qz_gnss_set_rover_station = qz_gnss_set_rover_station_unicore_n4,
    .qz_gnss_pub_diffdata = qz_gnss_pub_diffdata_unicore_n4,
    .qz_gnss_pub_diffdata_new = qz_gnss_pub_diffdata_unicore_n4_new,
    .qz_gnss_get_version = qz_gnss_get_version_unicore_n4,
    .qz_gnss_set_rtx = nullptr,
    .qz_gnss_set_rtcmb1cb2a_able = qz_gnss_set_rtcmB1CB2A_able_unicore_n4,
    .qz_gnss_set_all_param = qz_gnss_set_all_param_unicore_n4,
    .qz_gnss_set_cleaneph_status = qz_gnss_set_cleaneph_status_unicore_n4,
    .qz_gnss_get_cleaneph_status = qz_gnss_get_cleaneph_status_unicore_n4,
    .qz_gnss_set_rtk_timeout = qz_gnss_set_rtk_timeout_unicore_n4,
    .qz_gnss_set_wide_fix = nullptr,
    .qz_gnss_get_tracking_param = nullptr,
    .qz_gnss_set_tracking_param = nullptr,
};

}  // namespace qz::gnss
