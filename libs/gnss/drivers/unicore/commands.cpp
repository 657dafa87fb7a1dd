// The older Unicore command set: port set-up on both ports, subscriptions, settings and replay.
#include "libs/gnss/core/commands.h"

#include <termios.h>

#include <array>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "libs/gnss/core/log.h"
#include "libs/gnss/core/nmea.h"
#include "libs/gnss/core/rtcm.h"
#include "libs/gnss/core/serial.h"
#include "libs/gnss/drivers/unicore/unicore.h"
#include "libs/gnss/drivers/unicore_common/commands.h"
#include "libs/gnss/drivers/unicore_common/tables.h"

namespace qz::gnss {
namespace {

using namespace unicore;

// Drives a Unicore receiver by writing text commands to it and keeps the resulting port state.
// Start-up finds the baud rate of each of two serial ports, moves it to a higher one and stores
// the descriptors in the shared UnicoreState. Later settings build a CommandPort from that state,
// so the port set-up has to come first. Subscription requests pass through one switch that picks
// the receiver log, the port and the dialect, and the base or rover role held in the state decides
// whether corrections may be turned on. The table at the end hands these functions to the rest of
// the library.
constexpr std::int32_t kSearchBauds[] = {460800, 115200, 921600};
constexpr std::int32_t kTargetBaud = 921600;
// Also the rate at which a port is reopened when no search rate got an answer.
constexpr std::int32_t kFallbackBaud = 460800;
// A silent receiver costs three rounds of three rates, nine echo waits of 500 ms or about 4.5 s
// per port.
constexpr int kSearchRounds = 3;
constexpr unsigned kSwitchPauseMs = 200;
constexpr int kEchoBudgetMs = 500;
constexpr std::size_t kReplyBytes = 6144;

UnicoreState& state() { return unicore_state(); }

// Relies on the order of the board type enumeration: types numbered below UB482 speak the old
// dialect. A new board type must be placed on the correct side of it.
bool old_board() { return library().board.boardtype < GNSS_BOARD_TYPE__UB482; }

// Logs on the command port, respectively the data port.
CommandPort command_port() { return {state().fd_cmd, state().com, old_board()}; }
// The command is still written to fd_cmd. Only the port name in its text differs, and that name
// tells the receiver where to send the log.
CommandPort data_port() { return {state().fd_cmd, state().com_vip, old_board()}; }

// Builds for example "log com1 bestposb" followed by the rate's word. A rate without a word in
// kNmeaRates fails before anything is written.
QZ_INT32 set_log(const CommandPort& port, const char* log, DAT_FRQ rate) {
  char word[32];
  if (rate_word(kNmeaRates, rate, word, sizeof word) != 0) return -1;
  return result_of(send(port, "log %s %s %s\r\n", port.name, log, word));
}

// The port name stays empty because the three commands spell out their own ports. They silence the
// receiver on com1, com2 and com3 whichever descriptor carries them, so subscriptions must follow
// the set-up of both ports. The first failed write skips the remaining commands.
bool send_unlogall(int fd) {
  const CommandPort port{fd, "", false};
  const bool sent = send(port, "unlogall com1\r\n") && send(port, "unlogall com2\r\n") &&
                    send(port, "unlogall com3\r\n");
  if (sent) GNSS_LOG(kLogDebug, "unicore_set_unlogall ok!\n");
  return sent;
}

// Sends the unlogall commands and looks for their echo.
bool answers(int fd) {
  // The result can be ignored: a command that was not written brings no echo, and the search below
  // then fails.
  send_unlogall(fd);
  std::array<char, kReplyBytes> reply{};
  const int got =
      gnss_uart_read_outtime(fd, reply.data(), static_cast<int>(reply.size()), kEchoBudgetMs);
  // The test for a positive count comes first because a negative result cast to size_t would
  // become a huge length.
  return got > 0 && contains(reply.data(), static_cast<std::size_t>(got), "unlogall");
}

// Asks the port to change to `baud` and checks that it answers there. -1 when the write failed.
int switch_to(int fd, std::int32_t from, std::int32_t baud, const char* port) {
  // The request must go out at the rate the receiver listens to now. On the second attempt the
  // local side still stands at the rate that failed, so it is put back here.
  gnss_uart_option_set(fd, from, 8, 1, 'n');
  tcflush(fd, TCIOFLUSH);
  // Old boards get for example "COM com1 921600", newer ones "CONFIG com1 921600".
  if (!send({fd, port, old_board()}, old_board() ? "COM %s %d\r\n" : "CONFIG %s %d\r\n", port,
            baud)) {
    return -1;
  }
  // Gives the command time to leave and the receiver time to change over. Changing the local rate
  // while bytes are still being sent would garble them.
  gnss_sleep_ms(kSwitchPauseMs);
  // Drops input that arrived around the change, so that the echo check looks at fresh bytes.
  tcflush(fd, TCIFLUSH);
  gnss_uart_option_set(fd, baud, 8, 1, 'n');
  // 1 means the receiver echoed at the new rate, 0 that it stayed silent there. The caller tries
  // the lower rate only on 0.
  return answers(fd) ? 1 : 0;
}

// Finds the port's rate and moves it to 921600, or 460800 when that fails. The descriptor, or -1
// with the port closed.
int set_up_port(const char* device, const char* port) {
  int fd = gnss_uart_open(device, 0);
  if (fd < 0) {
    GNSS_LOG(kLogDebug, "uart open failed, errno[ %d ] \n", errno);
    return -1;
  }
  // Holds when the search finds nothing; it is replaced only after a switch that was confirmed by
  // an echo.
  std::int32_t kept = kFallbackBaud;
  bool found = false;
  for (int round = 0; round < kSearchRounds && !found; ++round) {
    // The first rate that answers ends the round. A receiver at 115200 is silent at 460800,
    // answers on the second try and is then asked for 921600; 921600 is never searched in that
    // round.
    for (const std::int32_t baud : kSearchBauds) {
      gnss_uart_option_set(fd, baud, 8, 1, 'n');
      tcflush(fd, TCIOFLUSH);
      if (!answers(fd)) continue;
      GNSS_LOG(kLogDebug, "unicore recv unlogall ok!, iUartBaudRate:%d\n", baud);
      int switched = switch_to(fd, baud, kTargetBaud, port);
      if (switched == 1) kept = kTargetBaud;
      // Silence at 921600 leads to a second request, again sent from the rate that answered, this
      // time for 460800.
      if (switched == 0) {
        switched = switch_to(fd, baud, kFallbackBaud, port);
        if (switched == 1) kept = kFallbackBaud;
      }
      // A failed write means that the port itself is unusable, so the search is abandoned instead
      // of going on to another rate.
      if (switched < 0) {
        gnss_uart_close(&fd);
        return -1;
      }
      // When neither rate was confirmed this stays false, and the next round searches from the
      // beginning because the receiver's rate is no longer known.
      found = switched == 1;
      break;
    }
  }
  // The search descriptor is given up and the port opened anew at the kept rate. This also happens
  // when no rate answered, so a valid descriptor does not prove that the receiver replied.
  gnss_uart_close(&fd);
  fd = open_port_at(device, kept);
  if (fd < 0) return -1;
  GNSS_LOG(kLogDebug, "__unicore_set_init_port end!\n");
  return fd;
}

// Opens the command port, then the data port, and succeeds only with both. An empty name leaves
// the one already in the state. The names are stored first because set_up_port puts them into the
// baud rate command.
QZ_INT32 set_init_port(const GNSS_BOARD_PORT_INFO& ports) {
  UnicoreState& s = state();
  if (ports.port_cmd_name[0] != '\0')
    std::snprintf(s.com, sizeof s.com, "%.15s", ports.port_cmd_name);
  if (ports.port_dat_name[0] != '\0') {
    std::snprintf(s.com_vip, sizeof s.com_vip, "%.15s", ports.port_dat_name);
  }
  // fd_dat and fd_dif are copies of the other two descriptors, so they are only reset. Closing
  // them as well would close the same descriptor twice.
  const auto close_all = [&s] {
    gnss_uart_close(&s.fd_cmd);
    gnss_uart_close(&s.fd_dat_vip);
    s.fd_dat = s.fd_dif = -1;
  };
  // Lets the set-up run again on a driver that already has its ports open.
  close_all();
  s.fd_cmd = set_up_port(ports.port_cmd_path, s.com);
  if (s.fd_cmd < 0) {
    close_all();
    return -1;
  }
  s.fd_dat_vip = set_up_port(ports.port_dat_path, s.com_vip);
  // One port alone is not kept: a failure here also gives up the command port opened above.
  if (s.fd_dat_vip < 0) {
    close_all();
    return -1;
  }
  // Data shares the command port, while corrections are written to the data port.
  s.fd_dat = s.fd_cmd;
  s.fd_dif = s.fd_dat_vip;
  return 0;
}

QZ_INT32 set_range(DAT_FRQ rate) {
  // prc_rangeb divides the time of week by this interval to number its epochs, so it has to follow
  // each change of the rangeb rate.
  device_set_unicore_rawdiv(rate);
  return set_log(data_port(), "rangeb", rate);
}

// Old boards get the GPS, GLONASS and BDS logs only; newer ones also get Galileo and QZSS in a
// second write, which is skipped when the first one failed.
QZ_INT32 set_rawephemb(DAT_FRQ rate) {
  const CommandPort port = data_port();
  const char* n = port.name;
  bool sent;
  if (rate == DAT_FRQ_OFF) {
    sent = send(port, "unlog %s gpsephemb\r\nunlog %s gloephemerisb\r\nunlog %s BD2EPHEMB\r\n", n,
                n, n);
    if (sent && !port.old_dialect) {
      sent = send(port, "unlog %s galephemerisb\r\nunlog %s qzssephemerisb\r\n", n, n);
    }
  } else if (rate == DAT_FRQ_ONCE) {
    sent = send(port, "log %s gpsephemb\r\nlog %s gloephemerisb\r\nlog %s BD2EPHEMB\r\n", n, n, n);
    if (sent && !port.old_dialect) {
      sent = send(port, "log %s galephemerisb\r\nlog %s qzssephemerisb\r\n", n, n);
    }
  } else {
    // The requested rate is not used here: 1 Hz and 5 Hz both give one ephemeris log every 60
    // seconds.
    sent = send(port,
                "log %s gpsephemb ontime 60\r\nlog %s gloephemerisb ontime 60\r\nlog %s BD2EPHEMB "
                "ontime 60\r\n",
                n, n, n);
    if (sent && !port.old_dialect) {
      sent =
          send(port, "log %s galephemerisb ontime 60\r\nlog %s qzssephemerisb ontime 60\r\n", n, n);
    }
  }
  return result_of(sent);
}

QZ_INT32 set_rover_mode() {
  // Cleared before the command is sent, so corrections are held back even when the write fails.
  // The base setting works the other way round and sets the flag only after success.
  state().is_base = false;
  return set_rover(command_port());
}

}  // namespace

// The single instance is built on first use and shared by all callers that ask for the state.
UnicoreState& unicore_state() {
  static UnicoreState instance;
  return instance;
}

// The rate is ignored, as the log is sent whenever its content changes.
QZ_INT32 unicore_set_psrdopb(DAT_FRQ) {
  return result_of(send(command_port(), "log %s psrdopb onchanged\r\n", state().com));
}

// Fixed at one log every 0.2 s, that is 5 Hz, whatever rate is passed.
QZ_INT32 unicore_set_rtkdopb(DAT_FRQ) {
  return result_of(send(command_port(), "log %s rtkdopb ontime 0.2\r\n", state().com));
}

// Each rate above off gives one log per second. prc_version calls this with off once it has read
// the version.
QZ_INT32 unicore_set_version(DAT_FRQ rate) {
  const bool sent = rate > DAT_FRQ_OFF
                        ? send(command_port(), "log %s versionb ontime 1\r\n", state().com)
                        : send(command_port(), "unlog %s versionb\r\n", state().com);
  if (!sent) GNSS_LOG(kLogError, "uart write err\n");
  return result_of(sent);
}

// prc_satvisb calls this when no listed satellite is marked as used, since on old boards those
// marks come from GSA.
QZ_INT32 unicore_set_gsa(DAT_FRQ rate) {
  return set_nmea(command_port(), rate, DAT_ID_GSA, NMEA_TYPE_GN);
}

// Start-up: `with_timeouts` also sends the two fixed time-outs.
QZ_INT32 unicore_start_up(const GNSS_BASIC_INIT_INFO& info, bool with_timeouts) {
  const bool ports = set_init_port(info.portinfo) == 0;
  // Taken after the port set-up because it picks up the descriptor and name stored there.
  const CommandPort port = command_port();
  bool ok = ports;
  // The call stands before "&& ok" here and below, so each command is sent even after an earlier
  // one failed. Swapping the operands would skip the rest.
  ok = set_undulation(port) == 0 && ok;
  if (with_timeouts) {
    ok = set_fixed_rtk_timeout(port) == 0 && ok;
    ok = set_fixed_dgps_timeout(port) == 0 && ok;
  }
  if (port.old_dialect) {
    ok = send(port, "nmeatalker auto\r\n") && ok;
    ok = send(port, "INTERFACEMODE %s AUTOMATIC AUTOMATIC OFF\r\n", port.name) && ok;
  }
  // Subscriptions start only now, as the unlogall commands of the port set-up would have cancelled
  // them.
  ok = set_range(DAT_FRQ_1HZ) == 0 && ok;
  ok = unicore_set_version(DAT_FRQ_1HZ) == 0 && ok;
  ok = set_msm_bds(port) == 0 && ok;
  ok = set_rover_mode() == 0 && ok;
  return ports ? result_of(ok) : -1;
}

QZ_INT32 qz_gnss_init_unicore(GNSS_BASIC_INIT_INFO* info) {
  if (info == nullptr) return -1;
  // A start-up command that fails is logged; only ports that could not be set up fail the driver.
  unicore_start_up(*info, true);
  // The data port is opened last and only after the command port, so its descriptor stands for
  // both.
  return state().fd_dat_vip >= 0 ? 0 : -1;
}

QZ_INT32 qz_gnss_init__after_cleaneph_unicore(GNSS_BASIC_INIT_INFO* info) {
  // Unlike the plain start-up, a single failed command makes this one return -1.
  return info ? unicore_start_up(*info, false) : -1;
}

QZ_INT32 qz_gnss_reset_unicore(GNSS_RESET_TYPE type) {
  return reset(command_port(), library().board.portinfo, type);
}

QZ_INT32 qz_gnss_set_subdat_log_unicore(GNSS_SUB_DAT_INFO* info) {
  if (info == nullptr) return -1;
  const DAT_FRQ rate = info->datfrq;
  // Corrections are the output of a base. For a rover the flag turns a request for them into a
  // request to switch them off.
  const bool not_base = !state().is_base;
  const CommandPort command = command_port();
  QZ_INT32 result = 0;
  switch (info->datid) {
    case DAT_ID_AUTO_DIFF:
    case DAT_ID_RTCMV32:
      result = set_msm(command, rate, state().is_base);
      break;
    case DAT_ID_CMR:
      result = set_corrections(command, kCmr, rate == DAT_FRQ_OFF || not_base);
      break;
    case DAT_ID_RTCM:
      result = set_corrections(command, kRtcm23, is_off(rate) || not_base);
      break;
    case DAT_ID_RTCMV3:
      result = set_corrections(command, kRtcm3, is_off(rate) || not_base);
      break;
    case DAT_ID_RTCMV3X:
      result = set_msm_extended(command, rate, state().is_base);
      break;
    case DAT_ID_RTD:
      result = set_corrections(command, kRtd, is_off(rate) || not_base);
      break;
    case DAT_ID_RAW:
      result = set_range(rate);
      break;
    case DAT_ID_EPH:
      result = set_rawephemb(rate);
      break;
    // One bestposb log feeds all four records in prc_bestposb, so a request for one of them sets
    // the rate of the others too.
    case DAT_ID_BLH:
    case DAT_ID_TIME:
    case DAT_ID_PRE:
    case DAT_ID_POSINFO:
      result = set_log(command, "bestposb", rate);
      break;
    case DAT_ID_DOP:
      // The bitwise operator sends both commands even when one fails; a logical one would stop
      // early.
      result = unicore_set_psrdopb(rate) | unicore_set_rtkdopb(rate);
      break;
    case DAT_ID_SV_TRACK:
      // Newer boards split the information: satvis2b lists the visible satellites and bestsatsb
      // tells which of them are used. The old satvisb travels on the command port instead.
      result = old_board() ? set_log(command, "satvisb", rate)
                           : set_log(data_port(), "satvis2b", rate) |
                                 set_log(data_port(), "bestsatsb", rate);
      break;
    case DAT_ID_BASE_POSITION:
      result = set_log(command, "refstationb", rate);
      break;
    case DAT_ID_DIFFEPH:
      result = set_ephemeris_corrections(command, rate);
      break;
    case DAT_ID_XYZ:
      result = set_log(command, "bestxyzb", rate);
      break;
    case DAT_ID_HEADING:
      result = set_log(command, "headingb", rate);
      break;
    case DAT_ID_RAW_CMP:
      result = set_log(command, "rangecmpb", rate);
      break;
    case DAT_ID_VEL:
      result = set_log(command, "bestvelb", rate);
      break;
    // Accepted without sending anything, so a caller that subscribes to a common list of records
    // sees no failure.
    case DAT_ID_CMR2:
    case DAT_ID_SCMR:
    case DAT_ID_GSENSOR:
    case DAT_ID_MAGNETOMETER:
    case DAT_ID_GSENSOR_ORG_NO_QZP:
    case DAT_ID_PLD:
      return 0;
    default:
      // Depends on the order of the DAT_ID values: two ranges and a few single ids are sent as
      // NMEA sentences.
      if (info->datid == DAT_ID_GGA || info->datid == DAT_ID_GSV ||
          (info->datid >= DAT_ID_GSA && info->datid <= DAT_ID_PJT) ||
          (info->datid >= DAT_ID_ADV && info->datid <= DAT_ID_ROT) || info->datid == DAT_ID_QZPPP ||
          info->datid == DAT_ID_GPPOS) {
        result = set_nmea(command, rate, info->datid, info->nmea_type_enum);
        break;
      }
      GNSS_LOG(kLogError, "not supported log.[ %u ]..\n", info->datid);
      // An unsupported id is logged but counts as success.
      return 0;
  }
  if (result != 0) {
    GNSS_LOG(kLogError, "unicore_set_log err!\n");
    return -1;
  }
  GNSS_LOG(kLogDebug, "unicore set log:id %u frq %u\n", info->datid, rate);
  return 0;
}

QZ_INT32 qz_gnss_set_uelemask_unicore(QZ_UINT8 degrees) {
  return set_elevation_mask(command_port(), degrees);
}
// No command is sent for this mask, yet the call reports success.
QZ_INT32 qz_gnss_set_updopmask_unicore(QZ_UINT8) { return 0; }
QZ_INT32 qz_gnss_set_1ppsctrl_unicore(QZ_UINT8 enable) { return set_pps(command_port(), enable); }

QZ_INT32 qz_gnss_set_satellite_able_unicore(GNSS_SATELLITE_ABLE_STRUCT* able) {
  return able ? set_constellations(command_port(), *able) : -1;
}

QZ_INT32 qz_gnss_set_signal_tracking_unicore(GNSS_SIGNAL_TRACKING_STRUCT* tracking) {
  if (tracking == nullptr || set_signals(command_port(), *tracking, false) != 0) return -1;
  // Signal strengths gathered under the old signal selection must not appear in later satellite
  // lists.
  reset_unicore_svnr_list();
  return 0;
}

QZ_INT32 qz_gnss_set_base_station_unicore(GNSS_BASE_SET_STRUCT* base) {
  if (base == nullptr || set_base(command_port(), *base) != 0) return -1;
  // Set only after the base commands succeeded, because it opens the correction outputs in the
  // subscription switch.
  state().is_base = true;
  return 0;
}

QZ_INT32 qz_gnss_set_rover_station_unicore() { return set_rover_mode(); }

QZ_INT32 qz_gnss_pub_diffdata_unicore_new(QZ_INT32 fd, QZ_INT8* data, QZ_INT32 length) {
  return publish_corrections(fd, data, length);
}

QZ_INT32 qz_gnss_pub_diffdata_unicore(QZ_INT8* data, QZ_INT32 length) {
  return publish_corrections(state().fd_dif, data, length);
}

QZ_INT32 qz_gnss_set_rtcmB1CB2A_able_unicore(QZ_BOOL enable) {
  return set_b1c_b2a(command_port(), enable);
}

QZ_INT32 qz_gnss_set_rtk_timeout_unicore(QZ_UINT32 timeout) {
  return set_rtk_timeout(command_port(), timeout);
}

// Only stored here for the getter below; nothing is sent to the receiver.
QZ_INT32 qz_gnss_set_cleaneph_status_unicore(QZ_UINT32 status) {
  state().cleaneph.store(status);
  return 0;
}

QZ_INT32 qz_gnss_get_cleaneph_status_unicore() {
  return static_cast<QZ_INT32>(state().cleaneph.load());
}

// Applies a full configuration, carrying on after failures and reporting them together at the end.
// The order matters: start-up reopens the ports and puts the receiver in rover mode, the station
// role follows, and the subscriptions come last because the correction records depend on that
// role.
QZ_INT32 qz_gnss_set_all_param_unicore(GNSS_SET_PARAM_INFO* settings) {
  if (settings == nullptr) return -1;
  bool ok = qz_gnss_init__after_cleaneph_unicore(&settings->init_info) == 0;
  ok = qz_gnss_set_rtk_timeout_unicore(settings->rtk_timeout) == 0 && ok;
  ok = qz_gnss_set_uelemask_unicore(settings->elemask) == 0 && ok;
  ok = (settings->base_para.mode == GNSS_BASE_MODE__NONE
            ? set_rover_mode()
            : qz_gnss_set_base_station_unicore(&settings->base_para)) == 0 &&
       ok;
  ok = qz_gnss_set_satellite_able_unicore(&settings->satable) == 0 && ok;
  ok = qz_gnss_set_rtcmB1CB2A_able_unicore(settings->b1cb2a_enable) == 0 && ok;
  ok = qz_gnss_set_1ppsctrl_unicore(settings->pps_state) == 0 && ok;
  for (const GNSS_SUB_DAT_INFO& entry : settings->subdatinfo) {
    // An entry that is off sends no command, so it does not cancel a log that start-up subscribed
    // to.
    if (entry.datfrq <= DAT_FRQ_OFF) continue;
    // The subscription call takes a pointer to a modifiable record, while the entries are read as
    // const.
    GNSS_SUB_DAT_INFO copy{entry.datid, entry.datfrq, entry.datmask, 0, entry.nmea_type_enum};
    ok = qz_gnss_set_subdat_log_unicore(&copy) == 0 && ok;
  }
  return result_of(ok);
}

QZ_INT32 qz_gnss_set_wide_fix_unicore(QZ_BOOL enable) {
  // Changes only how the decoder grades positions; no command goes to the receiver.
  device_set_unicore_wide_fix(enable);
  return 0;
}

QZ_INT32 qz_gnss_set_unicore_rtk_reliability(QZ_UINT8 level) {
  return set_reliability(command_port(), level);
}
QZ_INT32 qz_gnss_clean_gnssdata_unicore() { return clean_data(command_port()); }
QZ_INT32 unicore_set_ip() { return set_ip(command_port()); }
QZ_INT32 unicore_set_eth_port() { return set_eth_port(command_port()); }
QZ_INT32 unicore_set_saveconfig() { return set_saveconfig(command_port()); }

// Designated initialisers must keep the member order of the structure. The null entries are
// operations not offered through this table.
const GNSS_INTERFACE_STRUCT s_gnss_interface_unicore{
    .qz_gnss_init = qz_gnss_init_unicore,
    .qz_gnss_reset = qz_gnss_reset_unicore,
    .qz_gnss_set_subdat_log = qz_gnss_set_subdat_log_unicore,
    .qz_gnss_set_uelemask = qz_gnss_set_uelemask_unicore,
    .qz_gnss_set_updopmask = qz_gnss_set_updopmask_unicore,
    .qz_gnss_set_1ppsctrl = qz_gnss_set_1ppsctrl_unicore,
    .qz_gnss_set_satellite_able = qz_gnss_set_satellite_able_unicore,
    .qz_gnss_set_signal_tracking = qz_gnss_set_signal_tracking_unicore,
    .qz_gnss_set_base_station = qz_gnss_set_base_station_unicore,
    .qz_gnss_set_rover_station = qz_gnss_set_rover_station_unicore,
    .qz_gnss_pub_diffdata = qz_gnss_pub_diffdata_unicore,
    .qz_gnss_pub_diffdata_new = qz_gnss_pub_diffdata_unicore_new,
    .qz_gnss_get_version = qz_gnss_get_version_unicore,
    .qz_gnss_set_rtx = nullptr,
    .qz_gnss_set_rtcmb1cb2a_able = qz_gnss_set_rtcmB1CB2A_able_unicore,
    .qz_gnss_set_all_param = qz_gnss_set_all_param_unicore,
    .qz_gnss_set_cleaneph_status = qz_gnss_set_cleaneph_status_unicore,
    .qz_gnss_get_cleaneph_status = qz_gnss_get_cleaneph_status_unicore,
    .qz_gnss_set_rtk_timeout = qz_gnss_set_rtk_timeout_unicore,
    .qz_gnss_set_wide_fix = nullptr,
    .qz_gnss_get_tracking_param = nullptr,
    .qz_gnss_set_tracking_param = nullptr,
};

}  // namespace qz::gnss
