// The V318 and V318R command sets, port set-up and receive steps.
#include "libs/gnss/core/commands.h"

#include <termios.h>

#include <array>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "libs/gnss/core/library.h"
#include "libs/gnss/core/log.h"
#include "libs/gnss/core/nmea.h"
#include "libs/gnss/core/rtcm.h"
#include "libs/gnss/core/serial.h"
#include "libs/gnss/drivers/unicore_common/commands.h"
#include "libs/gnss/drivers/unicore_common/receive.h"
#include "libs/gnss/drivers/v318/engine.h"
#include "libs/gnss/drivers/v318/v318.h"

namespace qz::gnss::v318 {
namespace {

// Tried in this order, for up to kSearchRounds rounds, so a silent board costs 15 attempts per
// port.
constexpr std::int32_t kSearchBauds[] = {115200, 460800, 230400, 19200, 9600};
constexpr int kSearchRounds = 3;
constexpr std::int32_t kBoardBaud = 460800;
constexpr unsigned kUnlogPauseMs = 200;
constexpr int kEchoBudgetMs = 500;
constexpr std::size_t kReplyBytes = 6144;
constexpr std::uint8_t kMaxElevationMask = 90;
constexpr double kRadToDeg = 57.29577951308232;

// Rate words by position. A nullptr slot has no word, and set_log sends nothing when rate_word
// reports a failure.
constexpr RateWords kRates{nullptr,       nullptr,      "once",       "auto",       "ontime 0.02",
                           "ontime 0.05", "ontime 0.1", "ontime 0.2", "ontime 0.5", "ontime 1",
                           "ontime 2",    "ontime 5",   "ontime 10",  "ontime 15",  "ontime 30",
                           "ontime 60",   nullptr,      nullptr,      nullptr,      nullptr,
                           nullptr,       nullptr};

QZ_INT32 result_of(bool sent) { return sent ? 0 : -1; }

// The attribute lets the compiler check arguments against a literal format. The calls that take
// their format from a Variant switch that warning off locally, so their arguments must be matched
// by hand.
bool send(const Variant& variant, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Writes to the command port of the variant. The result tells whether the bytes were sent; no
// answer from the board is read.
bool send(const Variant& variant, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const bool sent = send_short_command(state_of(variant).fd_cmd, format, args);
  va_end(args);
  return sent;
}

// "log <port><name> <rate>".
QZ_INT32 set_log(const Variant& variant, const char* port, const char* name, DAT_FRQ rate) {
  char word[32];
  if (rate_word(kRates, rate, word, sizeof word) != 0) return -1;
  // Port and name are joined without a space, so a port word must bring its own: "com2 " gives
  // "log com2 psrdopb ontime 1", and the empty word of kV318 gives "log psrdopb ontime 1".
  return result_of(send(variant, "log %s%s %s\r\n", port, name, word));
}

QZ_INT32 set_range(const Variant& variant, DAT_FRQ rate) {
  return set_log(variant, variant.obs_port, "rangeb", rate);
}

// The rate is merely checked for having a word; the logs themselves are requested at a fixed 60
// seconds. A failed send ends the loop, and the logs requested before it stay on.
QZ_INT32 set_rawephemb(const Variant& variant, DAT_FRQ rate) {
  char word[32];
  if (rate_word(kRates, rate, word, sizeof word) != 0) return -1;
  for (const char* name : variant.ephemerides) {
    if (!send(variant, "log %s%s ontime 60\r\n", variant.obs_port, name)) return -1;
  }
  GNSS_LOG(kLogDebug, "zarpo_set_rawephemb ok\n");
  return 0;
}

// pldxeph follows its own timing: apart from off it is sent at 60 seconds whatever the rate,
// except that a variant with pldxeph_once answers DAT_FRQ_ONCE with a single log. The other names
// use the requested rate.
QZ_INT32 set_pldx(const Variant& variant, const char* name, DAT_FRQ rate) {
  const char* port = variant.pldx_port;
  if (rate == DAT_FRQ_OFF) return result_of(send(variant, "unlog %s%s\r\n", port, name));
  if (std::strcmp(name, "pldxeph") == 0) {
    if (rate == DAT_FRQ_ONCE && variant.pldxeph_once) {
      return result_of(send(variant, "log %s%s\r\n", port, name));
    }
    return result_of(send(variant, "log %s%s ontime 60\r\n", port, name));
  }
  return set_log(variant, port, name, rate);
}

// The RTCM sets: switched off whenever the board is no base.
QZ_INT32 set_rtcm(const Variant& variant, const char* on, const char* off, DAT_FRQ rate) {
  const char* port = variant.rtcm_port;
  // Once and auto count as off here, and so does any rate while the board is a rover. The test is
  // made at the time of the call, so a base must be set before its RTCM logs are subscribed to.
  const bool switch_off = rate == DAT_FRQ_OFF || rate == DAT_FRQ_ONCE || rate == DAT_FRQ_AUTO ||
                          !state_of(variant).is_base;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  // Six port words serve the longest format. The RTCM 3 strings have four placeholders, and
  // printf-style functions ignore surplus arguments; a format with more than six would read past
  // them.
  const bool sent = send(variant, switch_off ? off : on, port, port, port, port, port, port);
#pragma GCC diagnostic pop
  if (!sent) GNSS_LOG(kLogError, "write err!\n");
  return result_of(sent);
}

constexpr const char* kRtcm3On =
    "log %s rtcm1004b ontime 1\r\nlog %s rtcm1005b ontime 5\r\nlog %s rtcm1012b ontime 1\r\nlog %s "
    "rtcm1033b ontime 5\r\n";
constexpr const char* kRtcm3Off =
    "unlog %s rtcm1004b\r\nunlog %s rtcm1005b\r\nunlog %s rtcm1012b\r\nunlog %s rtcm1033b\r\n";

// Each step is tried even when an earlier one failed, because the call stands on the left of the
// &&. is_base is cleared in any case, whereas set_base raises it only after a successful send.
QZ_INT32 set_rover_mode(const Variant& variant) {
  bool sent = send(variant, "%s", variant.rover);
  sent = set_rtcm(variant, kRtcm3On, kRtcm3Off, DAT_FRQ_OFF) == 0 && sent;
  sent = set_rtcm(variant, variant.msm_on, variant.msm_off, DAT_FRQ_OFF) == 0 && sent;
  state_of(variant).is_base = false;
  return result_of(sent);
}

// Asks the board to change its baud rate and looks for the confirmation. It writes to the given
// descriptor instead of using send, because fd_cmd is not set while a port is still being
// prepared.
bool set_band(const Variant& variant, int fd, std::int32_t baud) {
  char command[64];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  // Gives "com 460800" for kV318 and "cfgcom 460800" for kV318R.
  std::snprintf(command, sizeof command, variant.band_format, baud);
#pragma GCC diagnostic pop
  const int length = static_cast<int>(std::strlen(command));
  if (gnss_uart_write(fd, command, length) != length) {
    GNSS_LOG(kLogError, "uart_write err!\n");
    return false;
  }
  std::array<char, kReplyBytes> reply;
  const int got =
      gnss_uart_read_outtime(fd, reply.data(), static_cast<int>(reply.size()), kEchoBudgetMs);
  // The expected words are searched for anywhere in the bytes received, since an echo or other
  // output may surround them. A timeout or read error counts as a refusal.
  if (got > 0 &&
      unicore::contains(reply.data(), static_cast<std::size_t>(got), variant.band_reply)) {
    GNSS_LOG(kLogDebug, "set_band ok!\n");
    return true;
  }
  GNSS_LOG(kLogError, "set_band err!\n");
  return false;
}

// Finds the rate at which the board currently listens, moves it to kBoardBaud and returns a
// descriptor opened at that rate, or -1. The caller owns the descriptor.
int set_up_port(const Variant& variant, const char* device) {
  if (device == nullptr) return -1;
  int fd = gnss_uart_open(device, 0);
  if (fd < 0) {
    GNSS_LOG(kLogDebug, "uart open failed, errno[ %d ] \n", errno);
    return -1;
  }
  bool done = false;
  for (int round = 0; round < kSearchRounds && !done; ++round) {
    for (const std::int32_t baud : kSearchBauds) {
      gnss_uart_option_set(fd, baud, 8, 1, 'n');
      tcflush(fd, TCIOFLUSH);
      // The 14 bytes are two empty lines, which end any half-received command, and unlogall, which
      // quiets the board so that its answer to the next command can be found.
      gnss_uart_write(fd, "\r\n\r\nunlogall\r\n", 14);
      gnss_sleep_ms(kUnlogPauseMs);
      // Drops input alone: log bytes that came in during the pause would otherwise fill the reply
      // buffer of set_band.
      tcflush(fd, TCIFLUSH);
      if (set_band(variant, fd, kBoardBaud)) {
        done = true;
        break;
      }
    }
  }
  // The port is reopened at the board rate whether or not a rate was confirmed, so the return
  // value tells that the port opened, not that the board answered.
  gnss_uart_close(&fd);
  fd = open_port_at(device, kBoardBaud);
  if (fd < 0) return -1;
  return fd;
}

// Opens both ports or neither: when the second fails, the first is closed again.
QZ_INT32 set_init_port(const Variant& variant, const GNSS_BOARD_PORT_INFO& ports) {
  State& s = state_of(variant);
  gnss_uart_close(&s.fd_cmd);
  gnss_uart_close(&s.fd_dif);
  // Cleared without closing, because fd_dat is a second name for fd_cmd and that descriptor was
  // closed above.
  s.fd_dat = -1;
  s.fd_cmd = set_up_port(variant, ports.port_cmd_path);
  if (s.fd_cmd < 0) {
    GNSS_LOG(kLogError, "open uart err on: %s\n", ports.port_cmd_path);
    return -1;
  }
  s.fd_dif = set_up_port(variant, ports.port_dat_path);
  if (s.fd_dif < 0) {
    gnss_uart_close(&s.fd_cmd);
    GNSS_LOG(kLogError, "open uart err on: %s\n", ports.port_dat_path);
    return -1;
  }
  // Assigned last, so the primary receive step gets a descriptor only once both ports are ready.
  s.fd_dat = s.fd_cmd;
  return 0;
}

// Opening the ports decides the result. The commands after that are sent without looking at their
// outcome, so 0 does not mean that the board took them. Position and DOP logs are not requested
// here; they come through subscribe.
QZ_INT32 init(const Variant& variant, GNSS_BASIC_INIT_INFO* info) {
  if (info == nullptr || set_init_port(variant, info->portinfo) != 0) return -1;
  set_range(variant, DAT_FRQ_1HZ);
  set_log(variant, variant.obs_port, "satvis2b", DAT_FRQ_1HZ);
  set_log(variant, variant.obs_port, "bestsatsb", DAT_FRQ_1HZ);
  set_versionb(variant, DAT_FRQ_1HZ);
  // True for kV318 alone, while the work_mode block below applies to kV318R alone.
  if (variant.hot_start) send(variant, "cleareph 1\r\n");
  send(variant, "%s", variant.rtk_timeout);
  if (variant.work_mode) {
    set_rover_mode(variant);
    // The position mode is sent only if the command before it went out.
    if (send(variant, "cfgrtk fixon\r\n")) send(variant, "cfgrtk posmode 2\r\n");
  }
  return 0;
}

QZ_INT32 reset(const Variant& variant, GNSS_RESET_TYPE type) {
  const GNSS_BOARD_PORT_INFO& wiring = library().board.portinfo;
  // The wiring gets the first chance: when the pins can do this reset, their result is final and
  // no command is sent.
  if (QZ_INT32 result = 0; reset_by_pins(wiring, type, result)) return result;
  switch (type) {
    case GNSS_RESET_TYPE_SOFTWARE:
    case GNSS_RESET_TYPE_CLEANCONFIG:
    case GNSS_RESET_TYPE_CLEANEPH:
      // The index is the distance from GNSS_RESET_TYPE_SOFTWARE, so the three reset types must
      // stay consecutive in the enum and in the order of the resets strings.
      return result_of(send(variant, "%s", variant.resets[type - GNSS_RESET_TYPE_SOFTWARE]));
    default:
      GNSS_LOG(kLogError, "not support reset type[ %u ]\n", type);
      return -1;
  }
}

QZ_INT32 subscribe(const Variant& variant, GNSS_SUB_DAT_INFO* info) {
  if (info == nullptr) return -1;
  const DAT_FRQ rate = info->datfrq;
  // Stays 0 for ids that the variant does not offer or the switch does not know, so such a
  // subscription succeeds without sending anything.
  QZ_INT32 result = 0;
  switch (info->datid) {
    case DAT_ID_RTCMV3:
      result = set_rtcm(variant, kRtcm3On, kRtcm3Off, rate);
      break;
    case DAT_ID_RTCMV32:
      result = set_rtcm(variant, variant.msm_on, variant.msm_off, rate);
      break;
    case DAT_ID_RAW:
    case DAT_ID_RAW2:
      result = set_range(variant, rate);
      break;
    case DAT_ID_EPH:
      result = set_rawephemb(variant, rate);
      break;
    // These four records come from the same log, so a new rate for one of them, or switching it
    // off, changes the others as well.
    case DAT_ID_BLH:
    case DAT_ID_TIME:
    case DAT_ID_PRE:
    case DAT_ID_POSINFO:
      result = set_log(variant, variant.main_port, "bestposb", rate);
      break;
    case DAT_ID_DOP:
      result = set_psrdopb(variant, rate);
      break;
    case DAT_ID_SV_TRACK:
      // Both logs are needed for a satellite list: one brings the visible satellites, the other
      // those in use. If the first request fails, the second is not sent.
      result = set_log(variant, variant.obs_port, "satvis2b", rate) == 0 &&
                       set_log(variant, variant.obs_port, "bestsatsb", rate) == 0
                   ? 0
                   : -1;
      break;
    case DAT_ID_BASE_POSITION:
      result = set_log(variant, variant.main_port, "refstationb", rate);
      break;
    case DAT_ID_EPH2:
      // The requested rate is not used, not even off; kV318R sends nothing and reports success.
      if (variant.bd2_ephemeris) {
        result = result_of(send(variant, "log BDSEPHEMERISB ontime 60\r\n"));
        if (result == 0) GNSS_LOG(kLogDebug, "zarpo_set_bd2ephemb ok\n");
      }
      break;
    case DAT_ID_PLD:
      result = set_range(variant, rate) == 0 && set_rawephemb(variant, rate) == 0 ? 0 : -1;
      break;
    case DAT_ID_DIFFEPH:
      // Any rate but off turns the set on at the fixed intervals written in the string.
      result = result_of(
          send(variant, "%s", rate == DAT_FRQ_OFF ? variant.diffeph_off : variant.diffeph_on));
      break;
    case DAT_ID_PLDXOBS:
      // Set before the command, so the divisor changes even when the send fails.
      set_pldxobs_div(state_of(variant), rate);
      result = set_pldx(variant, "pldxobs", rate);
      break;
    case DAT_ID_PLDXEPH:
      result = set_pldx(variant, "pldxeph", rate);
      break;
    case DAT_ID_PLDXSOL:
      result = set_pldx(variant, "pldxsol", rate);
      break;
    case DAT_ID_XYZ:
      if (variant.ecef) result = set_log(variant, variant.main_port, "bestxyzb", rate);
      break;
    default:
      // The range test relies on the ids from DAT_ID_GSA to DAT_ID_PJT lying together in the enum;
      // an id inserted between them would be treated as NMEA.
      if (info->datid == DAT_ID_GGA || info->datid == DAT_ID_GSV ||
          (info->datid >= DAT_ID_GSA && info->datid <= DAT_ID_PJT) || info->datid == DAT_ID_QZPPP) {
        result = set_nmea(variant, rate, info->datid);
      }
      break;
  }
  if (result != 0) GNSS_LOG(kLogError, "zarpo_v318_set_log err!\n");
  return result;
}

QZ_INT32 set_elevation_mask(const Variant& variant, QZ_UINT8 degrees) {
  // The type is unsigned, so the upper bound is enough: 90 is accepted and 91 refused. A mask of
  // 15 is sent as "ECUTOFF 15.0".
  if (degrees > kMaxElevationMask) {
    GNSS_LOG(kLogError, "err elevmask[%u]\n", degrees);
    return -1;
  }
  return result_of(send(variant, "ECUTOFF %d.0\r\n", degrees));
}

// Sends a command for each of the four systems even after a failure, because send is evaluated
// before the earlier result. One failure makes the whole call return -1, although the other
// systems may have been switched.
QZ_INT32 set_constellations(const Variant& variant, GNSS_SATELLITE_ABLE_STRUCT* able) {
  if (able == nullptr) return -1;
  bool sent = send(variant, able->gps ? "UNCLOSE GPS\r\n" : "CLOSE GPS\r\n");
  sent = send(variant, "%s", able->glonass ? variant.glonass_on : variant.glonass_off) && sent;
  sent =
      send(variant, static_cast<std::uint32_t>(able->bd) ? "UNCLOSE BDS\r\n" : "CLOSE BDS\r\n") &&
      sent;
  sent =
      send(variant, "%s",
           static_cast<std::uint32_t>(able->galileo) ? variant.galileo_on : variant.galileo_off) &&
      sent;
  return result_of(sent);
}

QZ_INT32 set_pps(const Variant& variant, QZ_UINT8 enable) {
  // Looks at bit 0 alone. With it clear nothing is sent, so this call starts the pulse but does
  // not stop one that is running; kV318 has no pulse command and reports success.
  if (!variant.pps || !(enable & 1)) return 0;
  return result_of(send(variant, "CFGPPS CONSEQUEN POSITIVE 500000 1000 0 0\r\n"));
}

QZ_INT32 set_base(const Variant& variant, GNSS_BASE_SET_STRUCT* base) {
  if (base == nullptr) return -1;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  const bool sent =
      send(variant, variant.base_format, base->b * kRadToDeg, base->l * kRadToDeg, base->h);
#pragma GCC diagnostic pop
  // From here on set_rtcm may switch its logs on. Logs that were refused before are not requested
  // again by this call.
  if (sent) state_of(variant).is_base = true;
  return result_of(sent);
}

QZ_INT32 publish_corrections(int fd, QZ_INT8* data, QZ_INT32 length) {
  return write_corrections(fd, data, length);
}

// Returns -1 and leaves the output alone until a version log has been decoded.
QZ_INT32 get_version(const Variant& variant, GNSS_BOARD_VER_STRUCT* out) {
  const State& s = state_of(variant);
  if (out == nullptr || !s.version_known) return -1;
  *out = s.version;
  return 0;
}

// read_port wants a counter for clearing the ephemerides. This driver has no such operation, so
// both variants hand in this one, which no other code here sets.
std::atomic<std::uint32_t> g_no_clear{0};

QZ_INT32 receive(int fd, ReceiveBuffer* buffer) {
  // A closed port is reported as a read error, unlike in the N4 driver, where it means that there
  // is nothing to read.
  return unicore::read_port(fd, buffer, unicore::ClosedPort::kReadError, nullptr, g_no_clear);
}

// The operation tables, one function set per variant.
template <const Variant& V>
struct Driver {
  // The interface holds plain function pointers with no room for a variant, so the template
  // parameter supplies it, and each variant gets its own set of functions.
  static QZ_INT32 init_(GNSS_BASIC_INIT_INFO* info) { return init(V, info); }
  static QZ_INT32 reset_(GNSS_RESET_TYPE type) { return reset(V, type); }
  static QZ_INT32 subscribe_(GNSS_SUB_DAT_INFO* info) { return subscribe(V, info); }
  static QZ_INT32 mask_(QZ_UINT8 degrees) { return set_elevation_mask(V, degrees); }
  // Stands in for the DOP mask, which these boards are not given: the call succeeds and sends
  // nothing. signals_ does the same for signal tracking.
  static QZ_INT32 nothing_(QZ_UINT8) { return 0; }
  static QZ_INT32 pps_(QZ_UINT8 enable) { return set_pps(V, enable); }
  static QZ_INT32 able_(GNSS_SATELLITE_ABLE_STRUCT* able) { return set_constellations(V, able); }
  static QZ_INT32 signals_(GNSS_SIGNAL_TRACKING_STRUCT*) { return 0; }
  static QZ_INT32 base_(GNSS_BASE_SET_STRUCT* base) { return set_base(V, base); }
  static QZ_INT32 rover_() { return set_rover_mode(V); }
  static QZ_INT32 diff_(QZ_INT8* data, QZ_INT32 length) {
    return publish_corrections(state_of(V).fd_dif, data, length);
  }
  // Writes to the caller's descriptor, where diff_ uses the variant's second port.
  static QZ_INT32 diff_new_(QZ_INT32 fd, QZ_INT8* data, QZ_INT32 length) {
    return publish_corrections(fd, data, length);
  }
  static QZ_INT32 version_(GNSS_BOARD_VER_STRUCT* out) { return get_version(V, out); }

  // A nullptr marks an operation that this driver does not offer; it has to be tested before a
  // call.
  static constexpr GNSS_INTERFACE_STRUCT table{
      .qz_gnss_init = init_,
      .qz_gnss_reset = reset_,
      .qz_gnss_set_subdat_log = subscribe_,
      .qz_gnss_set_uelemask = mask_,
      .qz_gnss_set_updopmask = nothing_,
      .qz_gnss_set_1ppsctrl = pps_,
      .qz_gnss_set_satellite_able = able_,
      .qz_gnss_set_signal_tracking = signals_,
      .qz_gnss_set_base_station = base_,
      .qz_gnss_set_rover_station = rover_,
      .qz_gnss_pub_diffdata = diff_,
      .qz_gnss_pub_diffdata_new = diff_new_,
      .qz_gnss_get_version = version_,
      .qz_gnss_set_rtx = nullptr,
      .qz_gnss_set_rtcmb1cb2a_able = nullptr,
      .qz_gnss_set_all_param = nullptr,
      .qz_gnss_set_cleaneph_status = nullptr,
      .qz_gnss_get_cleaneph_status = nullptr,
      .qz_gnss_set_rtk_timeout = nullptr,
      .qz_gnss_set_wide_fix = nullptr,
      .qz_gnss_get_tracking_param = nullptr,
      .qz_gnss_set_tracking_param = nullptr,
  };
};

// Row 0 is for kV318 and row 1 for kV318R. Both boards use the same binary sync bytes, so just the
// handler of the first rule differs. In the last rule the mask 0xFC demands that the upper six
// bits of the second byte are zero: D3 03 matches and D3 04 does not.
constexpr SplitRule kRules[2][9] = {
    {
        bytes_rule(0xAA, 0x44, 0x12, zarpo_v318_prc_binary),
        text_rule("$GP", common_prc_nmea),
        text_rule("$GL", common_prc_nmea),
        text_rule("$GN", common_prc_nmea),
        text_rule("$BD", common_prc_nmea),
        text_rule("$GA", common_prc_nmea),
        first_byte_rule(0x66, common_prc_rtcm),
        first_byte_rule(0x59, common_prc_rtcm),
        {{0xD3, 0x00, 0x00}, {0xFF, 0xFC, 0x00}, common_prc_rtcmv3},
    },
    {
        bytes_rule(0xAA, 0x44, 0x12, zarpo_v318r_prc_binary),
        text_rule("$GP", common_prc_nmea),
        text_rule("$GL", common_prc_nmea),
        text_rule("$GN", common_prc_nmea),
        text_rule("$BD", common_prc_nmea),
        text_rule("$GA", common_prc_nmea),
        first_byte_rule(0x66, common_prc_rtcm),
        first_byte_rule(0x59, common_prc_rtcm),
        {{0xD3, 0x00, 0x00}, {0xFF, 0xFC, 0x00}, common_prc_rtcmv3},
    },
};
// Holds the rows in the same order, so the board numbers 1 and 2 select entry board - 1.
constexpr SplitterTable kSplitters[2] = {{kRules[0], OEM_TYPE_ZARPO}, {kRules[1], OEM_TYPE_ZARPO}};

}  // namespace

QZ_INT32 set_psrdopb(const Variant& variant, DAT_FRQ rate) {
  return set_log(variant, variant.main_port, "psrdopb", rate);
}

QZ_INT32 set_nmea(const Variant& variant, DAT_FRQ rate, DAT_ID id) {
  const char* word = nmea_log_word(id);
  if (word == nullptr) {
    GNSS_LOG(kLogError, "nmea id[%u] not support\n", id);
    return -1;
  }
  // These two ids also set the GGA divider, before the log is requested and whether or not that
  // request succeeds.
  if (id == DAT_ID_GGA || id == DAT_ID_QZPPP) nmea_set_gga_div(rate);
  return set_log(variant, variant.main_port, word, rate);
}

QZ_INT32 set_versionb(const Variant& variant, DAT_FRQ rate) {
  // Off needs a command of its own, unlog, which carries no rate.
  if (rate == DAT_FRQ_OFF) {
    return result_of(send(variant, "unlog %sversionb\r\n", variant.main_port));
  }
  return set_log(variant, variant.main_port, "versionb", rate);
}

void set_pldxobs_div(State& state, DAT_FRQ rate) {
  // Milliseconds between records: 100 at 10 Hz, 200 at 5 Hz and 1000 for any other rate.
  state.pldxobs_div = rate == DAT_FRQ_10HZ ? 100 : rate == DAT_FRQ_5HZ ? 200 : 1000;
}

// Port words are empty here, so most logs go out without naming a port. rtcm_port has no trailing
// space, unlike pldx_port, because the RTCM strings put one after the placeholder. In bds_signals
// two signal types share each table: 0 and 8 both lead to kBdsB1.
const Variant kV318{
    .band_format = "com %d\r\n",
    .band_reply = "Command OK",
    .main_port = "",
    .obs_port = "",
    .ephemerides = {"gpsephemb", "galephemb", "gloephemerisb", "bdsephemerisb"},
    .bd2_ephemeris = true,
    .ecef = false,
    .pldx_port = "com1 ",
    .pldxeph_once = false,
    .rtcm_port = "com1",
    .msm_on =
        "log %s rtcm1074b ontime 1\r\nlog %s rtcm1084b ontime 1\r\nlog %s rtcm1124b ontime "
        "1\r\nlog %s rtcm1005b ontime 5\r\nlog %s rtcm1033b ontime 5\r\nlog %s rtcm1094b "
        "ontime 1\r\n",
    .msm_off =
        "unlog %s rtcm1074b\r\nunlog %s rtcm1084b\r\nunlog %s rtcm1124b\r\nunlog %s "
        "rtcm1005b\r\nunlog %s rtcm1033b\r\nunlog %s rtcm1094b\r\n",
    .diffeph_on =
        "log rtcm1019b ontime 60\r\nlog rtcm1020b ontime 60\r\nlog rtcm63b ontime "
        "60\r\nlog rtcm4011b ontime 60\r\n",
    .diffeph_off = "unlog rtcm1019b\r\nunlog rtcm1020b\r\nunlog rtcm63b\r\nunlog rtcm4011b\r\n",
    .glonass_on = "UNCLOSE GLONASS\r\n",
    .glonass_off = "CLOSE GLONASS\r\n",
    .galileo_on = "unclose galileo\r\nunclose e5b\r\n",
    .galileo_off = "close galileo\r\n",
    .base_format = "fix position %.8lf %.8lf %.3lf\r\n",
    .rover = "fix none\r\nfix none\r\n",
    .rtk_timeout = "rtktimeout 20\r\nrtktimeout 20\r\n",
    .work_mode = false,
    .pps = false,
    .resets = {"reset\r\n", "cleareph\r\n", "cleareph\r\n"},
    .hot_start = true,
    .bds_signals =
        {{{0, kBdsB1}, {8, kBdsB1}, {1, kBdsB2}, {12, kBdsB2}, {2, kBdsB3}, {6, kBdsB3}}},
    .glonass_by_slot = false,
    .bds_b1c_b2a = false,
    .selector = 1,
};

// Here main_port and obs_port name different ports, and both need their trailing space. Signal
// type 8 has the separate table kBdsB1c, which kV318 does not use, and the pair with kNoTable
// fills the sixth place. Formats must keep the placeholders of their kV318 counterparts, since the
// same calls fill them.
const Variant kV318R{
    .band_format = "cfgcom %d\r\n",
    .band_reply = "command ok",
    .main_port = "com2 ",
    .obs_port = "com3 ",
    .ephemerides = {"gpsephemb", "galephemb", "gloephemb", "bdsephemb"},
    .bd2_ephemeris = false,
    .ecef = true,
    .pldx_port = "com3 ",
    .pldxeph_once = true,
    .rtcm_port = "com3",
    .msm_on =
        "log %s rtcm1005b ontime 5\r\nlog %s rtcm1074b ontime 1\r\nlog %s rtcm1084b ontime "
        "1\r\nlog %s rtcm1094b ontime 1\r\nlog %s rtcm1033b ontime 5\r\nlog %s rtcm1124b "
        "ontime 1\r\n",
    .msm_off =
        "unlog %s rtcm1005b\r\nunlog %s rtcm1074b\r\nunlog %s rtcm1084b\r\nunlog %s "
        "rtcm1094b\r\nunlog %s rtcm1033b\r\nunlog %s rtcm1124b\r\n",
    .diffeph_on = "log rtcm1019b ontime 60\r\nlog rtcm1020b ontime 60\r\n",
    .diffeph_off = "unlog rtcm1019b\r\nunlog rtcm1020b\r\n",
    .glonass_on = "UNCLOSE GLN\r\n",
    .glonass_off = "CLOSE GLN\r\n",
    .galileo_on = "UNCLOSE GAL\r\n",
    .galileo_off = "CLOSE GAL\r\n",
    .base_format = "cfgbase pos %.8lf %.8lf %.3lf\r\n",
    .rover = "cfgrover dynamic\r\n",
    .rtk_timeout = "cfgrtk timeout 20\r\n",
    .work_mode = true,
    .pps = true,
    .resets = {"reset\r\n", "freset\r\n", "cleareph\r\n"},
    .hot_start = false,
    .bds_signals =
        {{{0, kBdsB1}, {1, kBdsB2}, {6, kBdsB3}, {8, kBdsB1c}, {12, kBdsB2a}, {99, kNoTable}}},
    .glonass_by_slot = true,
    .bds_b1c_b2a = true,
    .selector = 2,
};

// Chooses by address, not by content: a copy of kV318R would get the state of kV318. Callers have
// to pass on references to the two constants themselves.
State& state_of(const Variant& variant) {
  static State states[2];
  return states[&variant == &kV318R ? 1 : 0];
}

}  // namespace qz::gnss::v318

namespace qz::gnss {

using v318::kV318;
using v318::kV318R;

const GNSS_INTERFACE_STRUCT s_gnss_interface_zarpo_v318 = v318::Driver<kV318>::table;
const GNSS_INTERFACE_STRUCT s_gnss_interface_zarpo_v318r = v318::Driver<kV318R>::table;

QZ_INT32 zarpo_v318_set_data_recv() {
  return v318::receive(v318::state_of(kV318).fd_dat, library().primary.get());
}
// The second port works in both directions: corrections are written to it, and what it sends is
// read into the second buffer.
QZ_INT32 zarpo_v318_set_data_recv2() {
  return v318::receive(v318::state_of(kV318).fd_dif, library().second.get());
}
QZ_INT32 zarpo_v318r_set_data_recv() {
  return v318::receive(v318::state_of(kV318R).fd_dat, library().primary.get());
}
QZ_INT32 zarpo_v318r_set_data_recv2() {
  return v318::receive(v318::state_of(kV318R).fd_dif, library().second.get());
}

// Board 1 is V318 and 2 is V318R; another number returns -1 before it can index kSplitters. A
// buffer that has not been created is no error and gives 0.
QZ_INT32 gnss_data_process_zarpo_v318_1(QZ_INT8 board) {
  if (board != 1 && board != 2) return -1;
  if (library().primary) {
    split_pass(*library().primary, v318::kSplitters[board - 1], GNSS_DATA_SOURCE__COMMON_COM);
  }
  return 0;
}

QZ_INT32 gnss_data_process_zarpo_v318_2(QZ_INT8 board) {
  if (board != 1 && board != 2) return -1;
  if (library().second) {
    split_pass(*library().second, v318::kSplitters[board - 1], GNSS_DATA_SOURCE__VIP_COM);
  }
  return 0;
}

// The results can be ignored because the board number is a valid constant. The primary buffer is
// handled before the second.
void gnss_data_process_zarpo_v318() {
  gnss_data_process_zarpo_v318_1(1);
  gnss_data_process_zarpo_v318_2(1);
}

void gnss_data_process_zarpo_v318r() {
  gnss_data_process_zarpo_v318_1(2);
  gnss_data_process_zarpo_v318_2(2);
}

// Changes the divisor without sending a command; a subscription to DAT_ID_PLDXOBS sets it as well.
void device_set_zarpoV318_pldxobs_div(DAT_FRQ rate) {
  v318::set_pldxobs_div(v318::state_of(kV318), rate);
}
void device_set_zarpoV318R_pldxobs_div(DAT_FRQ rate) {
  v318::set_pldxobs_div(v318::state_of(kV318R), rate);
}

}  // namespace qz::gnss
