// The zarpo command set, port set-up and receive step.
#include "libs/gnss/core/commands.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <span>

#include "libs/gnss/core/library.h"
#include "libs/gnss/core/log.h"
#include "libs/gnss/core/nmea.h"
#include "libs/gnss/core/rtcm.h"
#include "libs/gnss/core/serial.h"
#include "libs/gnss/core/split_rules.h"
#include "libs/gnss/drivers/zarpo/zarpo.h"

namespace qz::gnss {
namespace {

constexpr std::int32_t kSweepBauds[] = {9600, 19200, 115200, 230400, 460800, 921600};
constexpr int kSweepRounds = 3;
constexpr unsigned kSweepPauseMs = 300;
constexpr std::int32_t kBoardBaud = 115200;
constexpr double kRadToDeg = 57.29577951308232;

constexpr RateWords kRates{nullptr,       nullptr,      "once",       "auto",       "ontime 0.02",
                           "ontime 0.05", "ontime 0.1", "ontime 0.2", "ontime 0.5", "ontime 1",
                           "ontime 2",    "ontime 5",   "ontime 10",  "ontime 15",  "ontime 30",
                           "ontime 60",   nullptr,      nullptr,      nullptr,      nullptr,
                           nullptr,       nullptr};

constexpr const char* kRtcm3On =
    "log  rtcm1104b ontime 1\r\nlog  rtcm1004b ontime 1\r\nlog  "
    "rtcm1005b ontime 10\r\nlog  rtcm1012b ontime 1\r\nlog  "
    "rtcm1033b ontime 10\r\n";
constexpr const char* kRtcm3Off =
    "unlog  rtcm1104b\r\nunlog  rtcm1004b\r\nunlog  "
    "rtcm1005b\r\nunlog  rtcm1012b\r\nunlog  rtcm1033b\r\n";
constexpr const char* kMsmOn =
    "log  rtcm1074b ontime 1\r\nlog  rtcm1084b ontime 1\r\nlog  "
    "rtcm1124b ontime 1\r\nlog  rtcm1005b ontime 10\r\nlog  rtcm1033b "
    "ontime 10\r\n";
constexpr const char* kMsmOff =
    "unlog  rtcm1074b\r\nunlog  rtcm1084b\r\nunlog  "
    "rtcm1124b\r\nunlog  rtcm1005b\r\nunlog  rtcm1033b\r\n";

constexpr auto kRules =
    join_rules({bytes_rule(0xAA, 0x44, 0x12, zarpo_prc_binary)}, kNmeaTalkerRules,
               {text_rule("$BD", common_prc_nmea), text_rule("$PT", common_prc_nmea),
                text_rule("$PG", common_prc_nmea)},
               kRtcm3Rules);
constexpr SplitterTable kSplitter{kRules, OEM_TYPE_ZARPO};

struct ZarpoState {
  int fd_cmd = -1;
  int fd_dat = -1;
  int fd_dif = -1;
};

ZarpoState& state() {
  static ZarpoState instance;
  return instance;
}

QZ_INT32 result_of(bool sent) { return sent ? 0 : -1; }

bool send(const char* format, ...) __attribute__((format(printf, 1, 2)));
bool send(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const bool sent = send_short_command(state().fd_cmd, format, args);
  va_end(args);
  return sent;
}

QZ_INT32 set_log(const char* prefix, DAT_FRQ rate) {
  char word[32];
  if (rate_word(kRates, rate, word, sizeof word) != 0) return -1;
  return result_of(send("%s %s\r\n", prefix, word));
}

QZ_INT32 set_range(DAT_FRQ rate) { return set_log("log  rangeb", rate); }
QZ_INT32 set_satvisb(DAT_FRQ rate) { return set_log("log satvisb", rate); }

QZ_INT32 set_rawephemb(DAT_FRQ rate) {
  for (const char* log : {"log  gpsephemb", "log  gloephemerisb", "log  BDSEPHEMERISB"}) {
    if (set_log(log, rate) != 0) return -1;
  }
  return 0;
}

// The two RTCM groups: their rates are fixed, and switching off sends their unlog texts.
QZ_INT32 set_group(const char* on, const char* off, DAT_FRQ rate) {
  const char* text = rate == DAT_FRQ_OFF ? off : on;
  GNSS_LOG(kLogDebug, "cmd:%s \n", text);
  const bool sent = send("%s", text);
  if (!sent) GNSS_LOG(kLogError, "write err!\n");
  return result_of(sent);
}

QZ_INT32 set_diffeph(DAT_FRQ rate) {
  if (rate == DAT_FRQ_OFF) {
    return result_of(send("unlog rtcm1019b\r\nunlog rtcm1020b\r\nunlog rtcm4011b\r\n"));
  }
  return result_of(
      send("log rtcm1019b ontime 60\r\nlog rtcm1020b ontime 60\r\nlog rtcm4011b "
           "ontime 60\r\n"));
}

QZ_INT32 set_rtktimeout() {
  const bool sent = send("rtktimeout 20\r\nrtktimeout 20\r\n");
  if (!sent) GNSS_LOG(kLogError, "unicore_set_rtktimeout @ uart_write err!\n");
  return result_of(sent);
}

// Whatever rate the board's port runs at, it is asked to stop its logs and to go to 115200.
void sweep_port_rate(const char* device) {
  int fd = gnss_uart_open(device, 0);
  if (fd < 0) {
    GNSS_LOG(kLogError, "open uart err on: %d\n", fd);
    return;
  }
  for (int round = 0; round < kSweepRounds; ++round) {
    for (const std::int32_t baud : kSweepBauds) {
      gnss_uart_option_set(fd, baud, 8, 1, 'n');
      gnss_uart_write(fd, "unlogall\r\n", 10);
      gnss_sleep_ms(kSweepPauseMs);
      gnss_uart_write(fd, "com 115200\r\n", 12);
      gnss_sleep_ms(kSweepPauseMs);
    }
  }
  gnss_uart_close(&fd);
}

QZ_INT32 set_init_port(const char* device) {
  ZarpoState& s = state();
  gnss_uart_close(&s.fd_cmd);
  s.fd_dat = s.fd_dif = -1;
  s.fd_cmd = open_port_at(device, kBoardBaud);
  if (s.fd_cmd < 0) return -1;
  s.fd_dat = s.fd_dif = s.fd_cmd;
  return 0;
}

QZ_INT32 qz_gnss_init_zarpo(GNSS_BASIC_INIT_INFO* info) {
  if (info == nullptr) return -1;
  sweep_port_rate(info->portinfo.port_cmd_path);
  if (set_init_port(info->portinfo.port_cmd_path) != 0) return -1;
  set_rtktimeout();
  set_range(DAT_FRQ_1HZ);
  set_satvisb(DAT_FRQ_5S);
  zarpo_set_nmea(DAT_FRQ_1HZ, DAT_ID_GGA);
  zarpo_set_nmea(DAT_FRQ_1HZ, DAT_ID_GSA);
  return 0;
}

QZ_INT32 qz_gnss_reset_zarpo(GNSS_RESET_TYPE type) {
  const GNSS_BOARD_PORT_INFO& wiring = library().board.portinfo;
  if (QZ_INT32 result = 0; reset_by_pins(wiring, type, result)) return result;
  switch (type) {
    // The texts of the two clears are as the board expects them.
    case GNSS_RESET_TYPE_SOFTWARE:
      return result_of(send("reset\r\n"));
    case GNSS_RESET_TYPE_CLEANCONFIG:
      return result_of(send("cleareph\r\n"));
    case GNSS_RESET_TYPE_CLEANEPH:
      return result_of(send("freset\r\n"));
    default:
      GNSS_LOG(kLogError, "not support reset type[ %u ]\n", type);
      return -1;
  }
}

QZ_INT32 qz_gnss_set_subdat_log_zarpo(GNSS_SUB_DAT_INFO* info) {
  if (info == nullptr) return -1;
  const DAT_FRQ rate = info->datfrq;
  QZ_INT32 result = 0;
  switch (info->datid) {
    case DAT_ID_AUTO_DIFF:
    case DAT_ID_RTCMV32:
      result = set_group(kMsmOn, kMsmOff, rate);
      break;
    case DAT_ID_RTCMV3:
      result = set_group(kRtcm3On, kRtcm3Off, rate);
      break;
    case DAT_ID_RAW:
      result = set_range(rate);
      break;
    case DAT_ID_EPH:
      result = set_rawephemb(rate);
      break;
    case DAT_ID_BLH:
    case DAT_ID_TIME:
    case DAT_ID_PRE:
    case DAT_ID_POSINFO:
      result = set_log("log  bestposb", rate);
      break;
    case DAT_ID_DOP:
      result = zarpo_set_psrdopb(rate);
      break;
    case DAT_ID_SV_TRACK:
      result = set_satvisb(rate);
      break;
    case DAT_ID_BASE_POSITION:
      result = set_log("log  refstationb", rate);
      break;
    case DAT_ID_DIFFEPH:
      result = set_diffeph(rate);
      break;
    case DAT_ID_CMR:
    case DAT_ID_CMR2:
    case DAT_ID_SCMR:
    case DAT_ID_RTCM:
    case DAT_ID_GSENSOR:
    case DAT_ID_MAGNETOMETER:
      break;
    case DAT_ID_PLD:
      return 0;
    default:
      if (info->datid == DAT_ID_GGA || info->datid == DAT_ID_GSV ||
          (info->datid >= DAT_ID_GSA && info->datid <= DAT_ID_PJT) || info->datid == DAT_ID_QZPPP) {
        result = zarpo_set_nmea(rate, info->datid);
        break;
      }
      GNSS_LOG(kLogError, "not supported log[ %u ]...\n", info->datid);
      return 0;
  }
  if (result != 0) {
    GNSS_LOG(kLogError, "zarpo_set_log err!\n");
    return -1;
  }
  GNSS_LOG(kLogDebug, "zarpo set log:id%u \n", info->datid);
  return 0;
}

QZ_INT32 qz_gnss_set_uelemask_zarpo(QZ_UINT8 degrees) {
  return result_of(send("ECUTOFF %d.0\r\n", degrees));
}

QZ_INT32 qz_gnss_set_nothing_zarpo(QZ_UINT8) { return 0; }

QZ_INT32 qz_gnss_set_satellite_able_zarpo(GNSS_SATELLITE_ABLE_STRUCT* able) {
  if (able == nullptr) return -1;
  bool sent = send(able->gps ? "UNCLOSE GPS\r\n" : "CLOSE GPS\r\n");
  sent = send(able->glonass ? "UNCLOSE GLONASS\r\n" : "CLOSE GLONASS\r\n") && sent;
  sent = send(static_cast<std::uint32_t>(able->bd) ? "UNCLOSE BDS\r\n" : "CLOSE BDS\r\n") && sent;
  return result_of(sent);
}

QZ_INT32 qz_gnss_set_signal_tracking_zarpo(GNSS_SIGNAL_TRACKING_STRUCT*) { return 0; }

QZ_INT32 qz_gnss_set_base_station_zarpo(GNSS_BASE_SET_STRUCT* base) {
  if (base == nullptr) return -1;
  return result_of(send("fix position %.10lf %.10lf %.6lf\r\n", base->b * kRadToDeg,
                        base->l * kRadToDeg, base->h));
}

QZ_INT32 qz_gnss_set_rover_station_zarpo() {
  bool sent = send("fix none\r\nfix none\r\n");
  sent = set_group(kRtcm3On, kRtcm3Off, DAT_FRQ_OFF) == 0 && sent;
  sent = set_group(kMsmOn, kMsmOff, DAT_FRQ_OFF) == 0 && sent;
  return result_of(sent);
}

QZ_INT32 qz_gnss_pub_diffdata_zarpo_new(QZ_INT32 fd, QZ_INT8* data, QZ_INT32 length) {
  return write_corrections(fd, data, length);
}

QZ_INT32 qz_gnss_pub_diffdata_zarpo(QZ_INT8* data, QZ_INT32 length) {
  return qz_gnss_pub_diffdata_zarpo_new(state().fd_dif, data, length);
}

}  // namespace

int zarpo_port() { return state().fd_cmd; }

QZ_INT32 zarpo_set_psrdopb(DAT_FRQ rate) { return set_log("log  psrdopb", rate); }

QZ_INT32 zarpo_set_nmea(DAT_FRQ rate, DAT_ID id) {
  const char* word = nmea_log_word(id);
  if (word == nullptr) {
    GNSS_LOG(kLogError, "nmea id[%u] not support\n", id);
    return -1;
  }
  char rate_text[32];
  if (rate_word(kRates, rate, rate_text, sizeof rate_text) != 0) return -1;
  return result_of(send("log  %s %s\r\n", word, rate_text));
}

QZ_INT32 zarpo_set_data_recv() { return read_into(state().fd_dat, library().primary.get()); }

void gnss_data_process_zarpo() {
  if (library().primary) split_pass(*library().primary, kSplitter, GNSS_DATA_SOURCE__COMMON_COM);
}

const GNSS_INTERFACE_STRUCT s_gnss_interface_zarpo{
    .qz_gnss_init = qz_gnss_init_zarpo,
    .qz_gnss_reset = qz_gnss_reset_zarpo,
    .qz_gnss_set_subdat_log = qz_gnss_set_subdat_log_zarpo,
    .qz_gnss_set_uelemask = qz_gnss_set_uelemask_zarpo,
    .qz_gnss_set_updopmask = qz_gnss_set_nothing_zarpo,
    .qz_gnss_set_1ppsctrl = qz_gnss_set_nothing_zarpo,
    .qz_gnss_set_satellite_able = qz_gnss_set_satellite_able_zarpo,
    .qz_gnss_set_signal_tracking = qz_gnss_set_signal_tracking_zarpo,
    .qz_gnss_set_base_station = qz_gnss_set_base_station_zarpo,
    .qz_gnss_set_rover_station = qz_gnss_set_rover_station_zarpo,
    .qz_gnss_pub_diffdata = qz_gnss_pub_diffdata_zarpo,
    .qz_gnss_pub_diffdata_new = qz_gnss_pub_diffdata_zarpo_new,
    .qz_gnss_get_version = nullptr,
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

}  // namespace qz::gnss
