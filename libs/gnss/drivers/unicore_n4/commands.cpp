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
#include "libs/gnss/drivers/unicore_common/tables.h"
#include "libs/gnss/drivers/unicore_n4/driver_state.h"
#include "libs/gnss/drivers/unicore_n4/unicore_n4.h"

namespace qz::gnss {
namespace {

constexpr std::int32_t kTargetBaud = 921600;
constexpr std::int32_t kSearchBauds[] = {460800, 115200, 921600};
constexpr int kSearchRounds = 3;
constexpr unsigned kUnlogPauseMs = 200;
constexpr int kEchoBudgetMs = 500;
constexpr std::size_t kReplyBytes = 6144;
constexpr unsigned kResetPulseMs = 1000;
constexpr std::uint8_t kMaxElevationMask = 90;
constexpr std::uint8_t kMaxReliability = 4;
constexpr double kRadToDeg = 57.29577951308232;

using namespace unicore;

N4State& n4() { return unicore_n4_state(); }

bool old_board() { return library().board.boardtype < GNSS_BOARD_TYPE__UB482; }

QZ_INT32 result_of(bool sent) { return sent ? 0 : -1; }

bool send(const char* format, ...) __attribute__((format(printf, 1, 2)));
bool send(const char* format, ...) {
  char text[1024];
  va_list args;
  va_start(args, format);
  const int length = std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  if (length < 0 || static_cast<std::size_t>(length) >= sizeof text) return false;
  if (gnss_uart_write(n4().fd_cmd, text, length) == length) return true;
  GNSS_LOG(kLogError, "uart_write err!\n");
  return false;
}

// A correction group: switched off while the receiver is no base.
QZ_INT32 set_corrections(const CommandGroup& group, bool off) {
  if (off) return result_of(send_lines(n4().fd_cmd, group.off, n4().com, OnFailure::kGoOn));
  return result_of(send_lines(n4().fd_cmd, group.on, n4().com, OnFailure::kStop));
}

QZ_INT32 set_msm(DAT_FRQ rate) {
  if (!is_off(rate) && n4().is_base) {
    return set_corrections({old_board() ? std::span<const char* const>(kMsmOnOld) : kMsmOn, {}},
                           false);
  }
  if (stored_rate(DAT_ID_RTCMV3X) > DAT_FRQ_AUTO) {
    GNSS_LOG(kLogDebug, "rtcm3x datfrq:%u, not allow unlog rtcm32\n", stored_rate(DAT_ID_RTCMV3X));
    return 0;
  }
  return set_corrections({{}, old_board() ? std::span<const char* const>(kMsmOffOld) : kMsmOff},
                         true);
}

QZ_INT32 set_msm_extended(DAT_FRQ rate) {
  if (!is_off(rate) && n4().is_base) return set_corrections({kMsmXOn, {}}, false);
  if (stored_rate(DAT_ID_RTCMV32) > DAT_FRQ_AUTO) {
    GNSS_LOG(kLogDebug, " rtcm32 datfrq:%u, only unlog rtcm1114\n", stored_rate(DAT_ID_RTCMV32));
    return set_corrections({{}, kMsmXOffOnly1114}, true);
  }
  return set_corrections({{}, kMsmXOff}, true);
}

QZ_INT32 set_binary_log(const char* log, DAT_FRQ rate) {
  char word[32];
  if (rate_word(kBinaryRates, rate, word, sizeof word) != 0) return -1;
  return result_of(send("%s %s %s\r\n", log, n4().com, word));
}

QZ_INT32 set_observations(DAT_FRQ rate) {
  device_set_unicore_n4_rawdiv(rate);
  return set_binary_log("obsvmb", rate);
}

QZ_INT32 set_satellite_logs(DAT_FRQ rate) {
  if (old_board()) return 0;
  const QZ_INT32 visibility = set_binary_log("satelliteb", rate);
  const QZ_INT32 usage = set_binary_log("bestsatb", rate);
  return visibility == 0 && usage == 0 ? 0 : -1;
}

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

QZ_INT32 set_ephemeris_corrections(DAT_FRQ rate) {
  const char* port = n4().com;
  bool sent = rate == DAT_FRQ_OFF
                  ? send("unlog %s rtcm1019\r\nunlog %s rtcm1020\r\nunlog %s rtcm4011\r\n", port,
                         port, port)
                  : send(
                        "log %s rtcm1019 ontime 60\r\nlog %s rtcm1020 ontime 60\r\nlog %s "
                        "rtcm4011 ontime 60\r\n",
                        port, port, port);
  if (!old_board()) {
    sent = (rate == DAT_FRQ_OFF ? send("unlog %s rtcm1045\r\n", port)
                                : send("log %s rtcm1045 ontime 60\r\n", port)) &&
           sent;
  }
  return result_of(sent);
}

QZ_INT32 set_nmea(DAT_FRQ rate, DAT_ID id, NMEA_TYPE_ENUM talker) {
  const bool gga = id == DAT_ID_GGA || id == DAT_ID_QZPPP || id == DAT_ID_GPPOS;
  const char* name = nullptr;
  switch (id) {
    case DAT_ID_GSV:
      name = old_board() ? "gpgsv" : "gngsv";
      break;
    case DAT_ID_GSA:
      name = old_board() ? "gpgsa" : "gngsa";
      break;
    case DAT_ID_GST:
      name = "gpgst";
      break;
    case DAT_ID_RMC:
      name = "gprmc";
      break;
    case DAT_ID_VTG:
      name = "gpvtg";
      break;
    case DAT_ID_ZDA:
      name = "gpzda";
      break;
    case DAT_ID_HDT:
      name = "gphdt";
      break;
    default:
      if (!gga) {
        GNSS_LOG(kLogError, "nmea id[%u] not support\n", id);
        return -1;
      }
  }
  if ((gga || id == DAT_ID_ZDA) && is_off(rate)) return 0;
  char word[32];
  const char* port = n4().com;
  if (gga) {
    const char* chosen = talker == NMEA_TYPE_GP || old_board() ? "gpgga" : "gngga";
    const char* other = std::string_view(chosen) == "gngga" ? "gpgga" : "gngga";
    if (rate_word(kNmeaRates, rate, word, sizeof word) != 0) return -1;
    return result_of(send("unlog %s %s\r\nlog %s %s %s\r\n", port, other, port, chosen, word));
  }
  if (rate == DAT_FRQ_OFF) return result_of(send("unlog %s %s\r\n", port, name));
  if (rate_word(id == DAT_ID_GSA ? kGsaRates : kNmeaRates, rate, word, sizeof word) != 0) {
    return -1;
  }
  return result_of(send("log %s %s %s\r\n", port, name, word));
}

QZ_INT32 set_rover() {
  n4().is_base = false;
  return result_of(old_board() ? send("fix none\r\nfix none\r\n")
                               : send("MODE ROVER\r\nMODE ROVER\r\n"));
}

QZ_INT32 set_undulation() {
  return result_of(old_board() ? send("undulation user 0.0\r\n")
                               : send("config undulation 0.0\r\n"));
}

QZ_INT32 set_msm_bds() { return result_of(send("config msm 64\r\n")); }

bool contains(const char* bytes, std::size_t count, std::string_view text) {
  return std::search(bytes, bytes + count, text.begin(), text.end()) != bytes + count;
}

// Asks the receiver's port for the target rate; true when the command came back.
bool set_band(int fd, std::int32_t baud, const char* port) {
  char command[64];
  std::snprintf(command, sizeof command, old_board() ? "COM %s %d\r\n" : "CONFIG %s %d\r\n", port,
                baud);
  const std::size_t length = std::strlen(command);
  if (gnss_uart_write(fd, command, static_cast<int>(length)) != static_cast<int>(length)) {
    GNSS_LOG(kLogError, "uart_write err!\n");
    return false;
  }
  std::array<char, kReplyBytes> reply;
  const int got =
      gnss_uart_read_outtime(fd, reply.data(), static_cast<int>(reply.size()), kEchoBudgetMs);
  const std::string_view echo(command, length - 2);
  if (got > 0 && contains(reply.data(), static_cast<std::size_t>(got), echo)) {
    GNSS_LOG(kLogDebug, "unicore_n4_set_band %s ok!\n", command);
    return true;
  }
  GNSS_LOG(kLogError, "unicore_n4_set_band %s err!\n", command);
  return false;
}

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
  for (int round = 0; round < kSearchRounds && !answered; ++round) {
    for (const std::int32_t baud : kSearchBauds) {
      gnss_uart_option_set(fd, baud, 8, 1, 'n');
      tcflush(fd, TCIOFLUSH);
      send_to(fd, "unlogall com1\r\n");
      send_to(fd, "unlogall com2\r\n");
      send_to(fd, "unlogall com3\r\n");
      gnss_sleep_ms(kUnlogPauseMs);
      tcflush(fd, TCIFLUSH);
      if (set_band(fd, kTargetBaud, port)) {
        answered = true;
        break;
      }
    }
  }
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

void copy_name(char* out, const char* name) {
  std::snprintf(out, sizeof(N4State::com), "%.15s", name);
}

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

QZ_INT32 unicore_n4_set_psrdop(DAT_FRQ) { return result_of(send("sppdopb %s 0.2\r\n", n4().com)); }

QZ_INT32 unicore_n4_set_version(DAT_FRQ rate) {
  const bool sent = rate > DAT_FRQ_OFF ? send("versionb %s 1\r\n", n4().com)
                                       : send("unlog %s versionb\r\n", n4().com);
  if (!sent) GNSS_LOG(kLogError, "uart write err\n");
  return result_of(sent);
}

QZ_INT32 qz_gnss_init_unicore_n4(GNSS_BASIC_INIT_INFO* info) {
  if (info == nullptr) return -1;
  const GNSS_BOARD_PORT_INFO& ports = info->portinfo;
  if (ports.port_cmd_path[0] == '\0' && ports.port_dat_path[0] == '\0') return 0;
  if (set_init_port(ports) != 0) return -1;
  return unicore_n4_set_version(DAT_FRQ_1HZ);
}

// Port set-up and the basic configuration, after the ephemerides were cleared.
QZ_INT32 qz_gnss_init__after_cleaneph_unicore_n4(const GNSS_BASIC_INIT_INFO& info) {
  bool ok = set_init_port(info.portinfo) == 0;
  ok = set_undulation() == 0 && ok;
  if (old_board()) {
    ok = send("nmeatalker auto\r\n") && ok;
    ok = send("INTERFACEMODE %s AUTOMATIC AUTOMATIC OFF\r\n", n4().com) && ok;
  }
  ok = set_observations(DAT_FRQ_1HZ) == 0 && ok;
  ok = unicore_n4_set_version(DAT_FRQ_1HZ) == 0 && ok;
  ok = set_msm_bds() == 0 && ok;
  ok = set_rover() == 0 && ok;
  return result_of(ok);
}

QZ_INT32 qz_gnss_reset_unicore_n4(GNSS_RESET_TYPE type) {
  const GNSS_BOARD_PORT_INFO& ports = library().board.portinfo;
  switch (type) {
    case GNSS_RESET_TYPE_POWER_ON:
      return write_pin(ports.powerpinpath, true);
    case GNSS_RESET_TYPE_POWER_OFF:
      return write_pin(ports.powerpinpath, false);
    case GNSS_RESET_TYPE_HARDWARE: {
      const QZ_INT32 low = write_pin(ports.resetpinpath, false);
      gnss_sleep_ms(kResetPulseMs);
      const QZ_INT32 high = write_pin(ports.resetpinpath, true);
      return low == 0 && high == 0 ? 0 : -1;
    }
    case GNSS_RESET_TYPE_SOFTWARE:
      return result_of(send("reset\r\n"));
    case GNSS_RESET_TYPE_CLEANCONFIG:
      return result_of(old_board() ? send("freset\r\n") : send("reset ephem\r\n"));
    case GNSS_RESET_TYPE_CLEANEPH:
      return result_of(old_board() ? send("reset\r\n") : send("reset ephem\r\n"));
    default:
      GNSS_LOG(kLogError, "not support reset type[ %u ]\n", type);
      return -1;
  }
}

QZ_INT32 qz_gnss_set_subdat_log_unicore_n4(GNSS_SUB_DAT_INFO* info) {
  if (info == nullptr) return -1;
  const DAT_FRQ rate = info->datfrq;
  const bool not_base = !n4().is_base;
  QZ_INT32 result = 0;
  switch (info->datid) {
    case DAT_ID_AUTO_DIFF:
    case DAT_ID_RTCMV32:
      result = set_msm(rate);
      break;
    case DAT_ID_CMR:
      result = set_corrections(kCmr, rate == DAT_FRQ_OFF || not_base);
      break;
    case DAT_ID_RTCM:
      result = set_corrections(kRtcm23, is_off(rate) || not_base);
      break;
    case DAT_ID_RTCMV3:
      result = set_corrections(kRtcm3, is_off(rate) || not_base);
      break;
    case DAT_ID_RTCMV3X:
      result = set_msm_extended(rate);
      break;
    case DAT_ID_RTD:
      result = set_corrections(kRtd, is_off(rate) || not_base);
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
      result = set_ephemeris_corrections(rate);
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
      return 0;
    default:
      if (info->datid == DAT_ID_GGA || info->datid == DAT_ID_GSV ||
          (info->datid >= DAT_ID_GSA && info->datid <= DAT_ID_PJT) ||
          (info->datid >= DAT_ID_ADV && info->datid <= DAT_ID_ROT) || info->datid == DAT_ID_QZPPP ||
          info->datid == DAT_ID_GPPOS) {
        result = set_nmea(rate, info->datid, info->nmea_type_enum);
        break;
      }
      GNSS_LOG(kLogError, "not supported log.[ %u ]..\n", info->datid);
      return 0;
  }
  if (result != 0) GNSS_LOG(kLogError, "unicore_n4_set_log err!\n");
  return result;
}

QZ_INT32 qz_gnss_set_uelemask_unicore_n4(QZ_UINT8 degrees) {
  if (degrees > kMaxElevationMask) {
    GNSS_LOG(kLogError, "err elevmask[%u]\n", degrees);
    return -1;
  }
  if (old_board()) {
    return result_of(send("ECUTOFF GPS %d.0\r\nECUTOFF GLONASS %d.0\r\nECUTOFF BD2 %d.0\r\n",
                          degrees, degrees, degrees));
  }
  return result_of(send("MASK %d GPS\r\nMASK %d GLO\r\nMASK %d BDS\r\nMASK %d GAL\r\n", degrees,
                        degrees, degrees, degrees));
}

QZ_INT32 qz_gnss_set_updopmask_unicore_n4(QZ_UINT8) { return 0; }

QZ_INT32 qz_gnss_set_1ppsctrl_unicore_n4(QZ_UINT8 enable) {
  const bool on = enable & 1;
  bool sent;
  if (old_board()) {
    sent = on ? send("PPSCONFIG GPS ENABLE POSITIVE 100000 0 0 0\r\n")
              : send("PPSCONFIG GPS DISABLE POSITIVE 100000 0 0 0\r\n");
  } else {
    sent = on ? send("CONFIG PPS ENABLE2 BDS POSITIVE 500000 1000 0 0\r\n")
              : send("CONFIG PPS DISABLE GPS POSITIVE 500000 1000 0 0\r\n");
  }
  if (sent) GNSS_LOG(kLogDebug, "unicore_n4_set_ppsconfig ok!\n");
  return result_of(sent);
}

QZ_INT32 qz_gnss_set_satellite_able_unicore_n4(GNSS_SATELLITE_ABLE_STRUCT* able) {
  if (able == nullptr) return -1;
  const bool old = old_board();
  bool sent = true;
  const auto toggle = [&](bool on, const char* enable, const char* disable) {
    sent = send("%s", on ? enable : disable) && sent;
  };
  if (old) {
    toggle(able->gps, "SYSCONTROL enable GPS\r\n", "SYSCONTROL disable GPS\r\n");
    toggle(able->glonass, "SYSCONTROL enable GLONASS\r\n", "SYSCONTROL disable GLONASS\r\n");
    toggle(static_cast<std::uint32_t>(able->bd), "SYSCONTROL enable BD2\r\n",
           "SYSCONTROL disable BD2\r\n");
    return result_of(sent);
  }
  toggle(able->gps, "MASK -GPS\r\n", "MASK GPS\r\n");
  toggle(able->glonass, "MASK -GLO\r\n", "MASK GLO\r\n");
  toggle(static_cast<std::uint32_t>(able->bd), "MASK -BDS\r\n", "MASK BDS\r\n");
  toggle(able->galileo, "MASK -GAL\r\n", "MASK GAL\r\n");
  toggle(able->qzss, "MASK -QZSS\r\n", "MASK QZSS\r\n");
  return result_of(sent);
}

QZ_INT32 qz_gnss_set_signal_tracking_unicore_n4(GNSS_SIGNAL_TRACKING_STRUCT* tracking) {
  if (tracking == nullptr) return -1;
  for (const SignalCommand& command : kSignals) {
    const QZ_BOOL flag = tracking->*command.flag;
    const bool on = command.flag == &GNSS_SIGNAL_TRACKING_STRUCT::gpsl1 ? flag > 0 : flag == 1;
    if (!send("%s", on ? command.unmask : command.mask)) return -1;
  }
  reset_unicore_n4_svnr_list();
  return 0;
}

QZ_INT32 qz_gnss_set_base_station_unicore_n4(GNSS_BASE_SET_STRUCT* base) {
  if (base == nullptr) return -1;
  const double lat = base->b * kRadToDeg;
  const double lon = base->l * kRadToDeg;
  const bool sent =
      old_board() ? send("fix position %.8lf %.8lf %.3lf\r\n", lat, lon, base->h)
                  : send("mode base %d %.8lf %.8lf %.3lf\r\n", base->base_id, lat, lon, base->h);
  if (sent) n4().is_base = true;
  return result_of(sent);
}

QZ_INT32 qz_gnss_set_rover_station_unicore_n4() { return set_rover(); }

QZ_INT32 qz_gnss_pub_diffdata_unicore_n4_new(QZ_INT32 fd, QZ_INT8* data, QZ_INT32 length) {
  if (data == nullptr || length <= 0) return -1;
  if (gnss_uart_write(fd, data, length) != length) {
    GNSS_LOG(kLogError, "data write err\n");
    return -1;
  }
  return 0;
}

QZ_INT32 qz_gnss_pub_diffdata_unicore_n4(QZ_INT8* data, QZ_INT32 length) {
  return qz_gnss_pub_diffdata_unicore_n4_new(n4().fd_dif, data, length);
}

QZ_INT32 qz_gnss_set_rtcmB1CB2A_able_unicore_n4(QZ_BOOL enable) {
  const bool sent =
      enable == 1 ? send("config rtcmb1cb2a enable\r\n") : send("config rtcmb1cb2a disable\r\n");
  if (!sent) GNSS_LOG(kLogError, "unicore_n4_set_disable_rtcmB1CB2A @ uart_write err!\n");
  return result_of(sent);
}

QZ_INT32 qz_gnss_set_rtk_timeout_unicore_n4(QZ_UINT32 timeout) {
  const unsigned seconds = timeout == 0 ? 20 : 300;
  const bool rtk = send("rtktimeout %u\r\nrtktimeout %u\r\n", seconds, seconds);
  if (!rtk) GNSS_LOG(kLogError, "unicore_n4_set_rtktimeout @ uart_write err!\n");
  const bool dgps = rtk && send("dgpstimeout %u\r\ndgpstimeout %u\r\n", seconds, seconds);
  if (rtk && !dgps) GNSS_LOG(kLogError, "unicore_n4_set_dgpstimeout @ uart_write err!\n");
  return result_of(rtk && dgps);
}

QZ_INT32 qz_gnss_set_cleaneph_status_unicore_n4(QZ_UINT32 status) {
  n4().cleaneph.store(status);
  return 0;
}

QZ_INT32 qz_gnss_get_cleaneph_status_unicore_n4() {
  return static_cast<QZ_INT32>(n4().cleaneph.load());
}

QZ_INT32 qz_gnss_set_all_param_unicore_n4(GNSS_SET_PARAM_INFO* settings) {
  if (settings == nullptr) return -1;
  bool ok = qz_gnss_init__after_cleaneph_unicore_n4(settings->init_info) == 0;
  ok = qz_gnss_set_rtk_timeout_unicore_n4(settings->rtk_timeout) == 0 && ok;
  ok = qz_gnss_set_uelemask_unicore_n4(settings->elemask) == 0 && ok;
  if (settings->base_para.mode == GNSS_BASE_MODE__NONE) {
    ok = set_rover() == 0 && ok;
  } else {
    ok = qz_gnss_set_base_station_unicore_n4(&settings->base_para) == 0 && ok;
  }
  ok = qz_gnss_set_satellite_able_unicore_n4(&settings->satable) == 0 && ok;
  ok = qz_gnss_set_rtcmB1CB2A_able_unicore_n4(settings->b1cb2a_enable) == 0 && ok;
  ok = qz_gnss_set_1ppsctrl_unicore_n4(settings->pps_state) == 0 && ok;
  for (GNSS_SUB_DAT_INFO& entry : settings->subdatinfo) {
    if (entry.datfrq <= DAT_FRQ_OFF) continue;
    GNSS_SUB_DAT_INFO copy{entry.datid, entry.datfrq, entry.datmask, 0, entry.nmea_type_enum};
    ok = qz_gnss_set_subdat_log_unicore_n4(&copy) == 0 && ok;
  }
  return result_of(ok);
}

QZ_INT32 unicore_n4_set_saveconfig() { return result_of(send("saveconfig\r\n")); }

QZ_INT32 unicore_n4_set_ip() {
  return result_of(
      old_board() ? send("netconfig static "
                         "192.168.254.100::192.168.254.1:255.255.255.0:ub370:eth0\r\nsaveconfig"
                         "\r\n")
                  : send("CONFIG ETH1 192.168.254.100 192.168.254.1 255.255.255.0 "
                         "192.168.254.1\r\nsaveconfig\r\n"));
}

QZ_INT32 unicore_n4_set_eth_port() { return result_of(send("CONFIG ICOM1 TCP 40001\r\n")); }
QZ_INT32 unicore_n4_set_rtktimeout() {
  return result_of(send("rtktimeout 20\r\nrtktimeout 20\r\n"));
}
QZ_INT32 unicore_n4_set_dgpstimeout() {
  return result_of(send("dgpstimeout 20\r\ndgpstimeout 20\r\n"));
}

QZ_INT32 qz_gnss_set_unicore_n4_rtk_reliability(QZ_UINT8 level) {
  if (level > kMaxReliability) return -1;
  return result_of(send("config rtk reliability %d\r\n", level));
}

QZ_INT32 qz_gnss_clean_gnssdata_unicore_n4() { return result_of(send("freset\r\n")); }
QZ_INT32 unicore_n4_set_rangecmpb(DAT_FRQ) { return 0; }
QZ_INT32 unicore_n4_set_rtkdopb(DAT_FRQ) { return 0; }
QZ_INT32 unicore_n4_set_satvisb(DAT_FRQ) { return 0; }
QZ_INT32 unicore_n4_set_headingb(DAT_FRQ) { return 0; }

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
