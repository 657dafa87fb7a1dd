// The NovAtel command set, port set-up and receive step.
#include "libs/gnss/core/commands.h"

#include <termios.h>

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
#include "libs/gnss/drivers/novatel/novatel.h"

namespace qz::gnss {
namespace {

constexpr int kBreakMs = 250;
constexpr double kRadToDeg = 180.0 / 3.141592653589793;

constexpr RateWords kRates{nullptr,       nullptr,      "once",       nullptr,      "ontime 0.02",
                           "ontime 0.05", "ontime 0.1", "ontime 0.2", "ontime 0.5", "ontime 1",
                           "ontime 2",    "ontime 5",   "ontime 10",  "ontime 15",  "ontime 30",
                           "ontime 60",   nullptr,      "ontime 300", "ontime 600", nullptr,
                           nullptr,       nullptr};

// One receiver's open ports. Commands go out on fd_cmd and logs come in on fd_dat; fd_dif is a
// second name for fd_dat, so it must not be closed on its own.
struct NovatelState {
  int fd_cmd = -1;
  int fd_dat = -1;
  int fd_dif = -1;
  char port[5] = "USB1";  // the receiver's name for the data port
};

NovatelState& state() {
  static NovatelState instance;
  return instance;
}

// Compares enum numbers, so each board type numbered above 21 counts, starting with OEM719 at 22.
// It reads the library's board record, which must hold the type before init runs, since init
// already branches on it.
bool oem7() { return library().board.boardtype > GNSS_BOARD_TYPE__OEM628E; }

QZ_INT32 result_of(bool sent) { return sent ? 0 : -1; }

// Declared apart from its definition because GCC takes the attribute only on a declaration; with
// it the compiler checks each format against its arguments.
bool send(const char* format, ...) __attribute__((format(printf, 1, 2)));
bool send(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const bool sent = send_short_command(state().fd_cmd, format, args);
  va_end(args);
  return sent;
}

// The trigger of a rate; empty, as the receiver's own default, for a rate it has none for.
void trigger_of(DAT_FRQ rate, char* out, std::size_t size) {
  // Cleared first, so that a rate without a trigger leaves an empty string and the log line goes
  // out without one.
  out[0] = '\0';
  // The range test must come first, since it keeps a rate past the enum from indexing beyond the
  // table.
  if (rate < DAT_FRQ_END && kRates[rate] != nullptr) {
    std::snprintf(out, size, "%s", kRates[rate]);
  } else {
    GNSS_LOG(kLogDebug, "not support dat frq.[ %u ]..\n", rate);
  }
}

// A log switched on at a rate, or off.
QZ_INT32 set_log(const char* name, DAT_FRQ rate) {
  const char* port = state().port;
  // Catches DAT_FRQ_START as well as DAT_FRQ_OFF. With the port at USB1, "bestposb" at DAT_FRQ_1HZ
  // becomes "log USB1 bestposb ontime 1", and at DAT_FRQ_OFF "unlog USB1 bestposb".
  if (rate <= DAT_FRQ_OFF) return result_of(send("unlog %s %s\r\n", port, name));
  char trigger[32];
  trigger_of(rate, trigger, sizeof trigger);
  return result_of(send("log %s %s %s\r\n", port, name, trigger));
}

// A correction family: a station-id command, then its logs; off sends its unlog twin.
struct Correction {
  const char* station;                // or nullptr
  std::span<const char* const> logs;  // each with its interval
  // Bare log names, since unlog takes no interval. A log added to one list needs its name in the
  // other, or it keeps running after the family is switched off.
  std::span<const char* const> unlogs;
};

constexpr const char* kCmrLogs[] = {"cmrobsb ontime 1", "cmrrefb ontime 10", "cmrgloobsb ontime 1",
                                    "cmrdescb ontime 10"};
constexpr const char* kCmrUnlogs[] = {"cmrobsb", "cmrrefb", "cmrgloobsb", "cmrdescb"};
constexpr const char* kCmrPlusLogs[] = {"cmrplusb ontime 1"};
constexpr const char* kCmrPlusUnlogs[] = {"cmrobsb", "cmrplusb", "cmrdescb"};
// The 7 after the interval is the log command's offset: rtcm22b goes out 7 s into each 10 s
// period.
constexpr const char* kRtcm23Logs[] = {"rtcm3b ontime 10", "rtcm22b ontime 10 7",
                                       "rtcm1b ontime 5",  "rtcm1819b ontime 2",
                                       "rtcm31b ontime 2", "rtcm32b ontime 2"};
constexpr const char* kRtcm23Unlogs[] = {"rtcm3b",    "rtcm22b", "rtcm1b",
                                         "rtcm1819b", "rtcm31b", "rtcm32b"};
constexpr const char* kRtcm30Logs[] = {"rtcm1004b ontime 1", "rtcm1012b ontime 1",
                                       "rtcm1006b ontime 10", "rtcm1008b ontime 10",
                                       "rtcm1033b ontime 10"};
constexpr const char* kRtcm30Unlogs[] = {"rtcm1004b", "rtcm1012b", "rtcm1006b", "rtcm1008b",
                                         "rtcm1033b"};
// The OEM7 list differs from the older boards' by rtcm1094b, the Galileo observations;
// correction() picks the pair of lists by board.
constexpr const char* kRtcm32Logs7[] = {"rtcm1074b ontime 1",  "rtcm1084b ontime 1",
                                        "rtcm1094b ontime 1",  "rtcm1124b ontime 1",
                                        "rtcm1005b ontime 10", "rtcm1033b ontime 10"};
constexpr const char* kRtcm32Logs6[] = {"rtcm1074b ontime 1", "rtcm1084b ontime 1",
                                        "rtcm1124b ontime 1", "rtcm1005b ontime 10",
                                        "rtcm1033b ontime 10"};
constexpr const char* kRtcm32Unlogs7[] = {"rtcm1074b", "rtcm1084b", "rtcm1094b",
                                          "rtcm1124b", "rtcm1005b", "rtcm1033b"};
constexpr const char* kRtcm32Unlogs6[] = {"rtcm1074b", "rtcm1084b", "rtcm1124b", "rtcm1005b",
                                          "rtcm1033b"};
constexpr const char* kNovatelXLogs[] = {"novatelxobsb ontime 1", "novatelxrefb ontime 10"};
constexpr const char* kNovatelXUnlogs[] = {"novatelxobsb", "novatelxrefb"};

// kFamilies is the count that set_diffdata_unlog loops up to, so a new family goes before it. It
// also needs its own case in correction(), or it is treated as kNovatelX.
enum Family { kCmr, kCmrPlus, kRtcm23, kRtcm30, kRtcm32, kNovatelX, kFamilies };

// The spans point at the constant arrays above, so the returned value stays valid for as long as
// the program runs.
Correction correction(Family family) {
  switch (family) {
    case kCmr:
      return {"dgpstxid cmr 0\r\n", kCmrLogs, kCmrUnlogs};
    case kCmrPlus:
      return {"dgpstxid cmr 0\r\n", kCmrPlusLogs, kCmrPlusUnlogs};
    case kRtcm23:
      return {"dgpstxid rtcm 0\r\n", kRtcm23Logs, kRtcm23Unlogs};
    case kRtcm30:
      return {"dgpstxid rtcmv3 0\r\n", kRtcm30Logs, kRtcm30Unlogs};
    case kRtcm32:
      return oem7() ? Correction{"dgpstxid rtcmv3 0\r\n", kRtcm32Logs7, kRtcm32Unlogs7}
                    : Correction{"dgpstxid rtcmv3 0\r\n", kRtcm32Logs6, kRtcm32Unlogs6};
    default:
      // kNovatelX has no station-id command; set_correction tests for the null and goes straight
      // to the logs.
      return {nullptr, kNovatelXLogs, kNovatelXUnlogs};
  }
}

// Gives up at the first line that cannot be sent, which leaves the later names of the family
// logging.
bool unlog(const Correction& c) {
  for (const char* name : c.unlogs) {
    if (!send("unlog %s %s\r\n", state().port, name)) return false;
  }
  return true;
}

// The rate only chooses between off and on, since the intervals are part of the log lines:
// kCmrPlus at DAT_FRQ_5HZ still sends "cmrplusb ontime 1". A failure part way returns -1 and
// leaves the logs already requested running.
QZ_INT32 set_correction(Family family, DAT_FRQ rate) {
  const Correction c = correction(family);
  if (rate == DAT_FRQ_OFF) return result_of(unlog(c));
  // Sent through "%s" so that the text is never read as a format.
  if (c.station && !send("%s", c.station)) return -1;
  for (const char* log : c.logs) {
    if (!send("log %s %s\r\n", state().port, log)) return -1;
  }
  if (family == kNovatelX) GNSS_LOG(kLogDebug, "------novatel_set_novatelx-----\n");
  return 0;
}

QZ_INT32 set_diffdata_unlog() {
  bool ok = true;
  for (int family = 0; family < kFamilies; ++family) {
    // unlog stands before && ok, so a failure in one family does not keep the others from being
    // stopped.
    ok = unlog(correction(static_cast<Family>(family))) && ok;
  }
  if (!ok) GNSS_LOG(kLogError, "novatel_set_diffdata_unlog err!\n");
  return result_of(ok);
}

// Selects one correction format for the data port. The other families are stopped first, so that
// two formats do not end up mixed on one line.
QZ_INT32 set_outmsg_record(DAT_ID id, DAT_FRQ rate) {
  // A failure here does not prevent the new format from being switched on; it decides the result
  // only when switching off or when the format is not supported.
  const bool stopped = set_diffdata_unlog() == 0;
  Family family;
  switch (id) {
    case DAT_ID_AUTO_DIFF:
    case DAT_ID_RTCMV32:
      family = kRtcm32;
      break;
    case DAT_ID_CMR:
      family = kCmr;
      break;
    case DAT_ID_CMR2:
      family = kCmrPlus;
      break;
    case DAT_ID_SCMR:
    case DAT_ID_NOVATELX:
      family = kNovatelX;
      break;
    case DAT_ID_RTCM:
    case DAT_ID_RTD:
      family = kRtcm23;
      break;
    case DAT_ID_RTCMV3:
      family = kRtcm30;
      break;
    default:
      GNSS_LOG(kLogDebug, "temporary not support this kind of data out...\n");
      // Of the ids that qz_gnss_set_subdat_log_novatel passes in, only DAT_ID_RTCA ends here.
      // Asking for it still stops the corrections that were running.
      return result_of(stopped);
  }
  if (set_correction(family, rate) != 0) {
    GNSS_LOG(kLogError, "uart_write err!\n");
    return -1;
  }
  // Switching off is done when every family was stopped.
  return rate == DAT_FRQ_OFF ? result_of(stopped) : 0;
}

// A log at its own fixed interval, or off.
QZ_INT32 set_fixed_log(const char* name_and_interval, DAT_FRQ rate, const char* name) {
  // The rate only decides between on and off here, and name must be the first word of
  // name_and_interval, or the unlog would miss the log that was started.
  if (rate <= DAT_FRQ_OFF) return result_of(send("unlog %s %s\r\n", state().port, name));
  return result_of(send("log %s %s\r\n", state().port, name_and_interval));
}

// Tries each log even after one has failed, because the call stands to the left of && ok; one
// failure is enough for a result of -1.
QZ_INT32 set_ephemerides(DAT_FRQ rate) {
  bool ok = set_fixed_log("rawephemb ontime 60", rate, "rawephemb") == 0;
  ok = set_fixed_log("bdsephemerisb ontime 60", rate, "bdsephemerisb") == 0 && ok;
  ok = set_fixed_log("gloephemerisb ontime 60", rate, "gloephemerisb") == 0 && ok;
  // The Galileo log is both started and stopped on OEM7 boards only, so the older ones are never
  // sent its name.
  if (oem7()) ok = set_fixed_log("galephemerisb ontime 60", rate, "galephemerisb") == 0 && ok;
  if (!ok) GNSS_LOG(kLogDebug, "novatel_set_ephemeris_data failed...\n");
  return result_of(ok);
}

QZ_INT32 set_nmea(DAT_ID id, DAT_FRQ rate) {
  // GGA and QZPPP share one log, so switching either off also ends the other. gpggalong is the GGA
  // sentence with more decimals in the position.
  const char* name = id == DAT_ID_GGA || id == DAT_ID_QZPPP ? "gpggalong" : nmea_log_word(id);
  if (name == nullptr) {
    GNSS_LOG(kLogDebug, "temporary not support this kind of data out...\n");
    // A sentence with no log word counts as success, so the caller reports no error although
    // nothing was sent.
    return 0;
  }
  // Switching a sentence off sends its unlog line.
  const QZ_INT32 result = set_log(name, rate);
  if (result == 0) GNSS_LOG(kLogDebug, "novatel_set_nmea_data--dat id:%u, dat frq:%u \n", id, rate);
  return result;
}

// Asks for satellite visibility and tracking status at a fixed 1 Hz, after letting the receiver
// choose the talker id of its sentences.
QZ_INT32 set_sv_track() {
  if (send("NMEATALKER AUTO\r\n")) GNSS_LOG(kLogDebug, "success\n");
  if (set_log("satvis2b", DAT_FRQ_1HZ) == 0) GNSS_LOG(kLogDebug, "novatel_set_satvis2b...\n");
  if (set_log("trackstatb", DAT_FRQ_1HZ) == 0) GNSS_LOG(kLogDebug, "novatel_set_trackstatb...\n");
  return 0;
}

QZ_INT32 set_diff_eph(DAT_FRQ rate) {
  const char* port = state().port;
  if (rate == DAT_FRQ_OFF) {
    return result_of(send("unlog %s rtcm1019b\r\nunlog %s rtcm1020b\r\n", port, port));
  }
  // Both lines are sent before the results are joined, so a failed rtcm1019b (GPS ephemerides)
  // does not hold back rtcm1020b (GLONASS).
  const bool first = send("log %s rtcm1019b ontime 60\r\n", port);
  const bool second = send("log %s rtcm1020b ontime 60\r\n", port);
  return result_of(first && second);
}

// Opens and configures the command port, then the data port, and returns 0 only when both are
// ready. It blocks for 1.8 s in its waits, unless the library's sleep function has been replaced.
QZ_INT32 set_init_port(const GNSS_BOARD_PORT_INFO& ports) {
  NovatelState& s = state();
  // Releases the ports of an earlier init, so that a second one does not leak descriptors.
  gnss_uart_close(&s.fd_cmd);
  gnss_uart_close(&s.fd_dat);
  // fd_dif named the data port that was just closed; left as it was, corrections could go to
  // whatever file gets that number next.
  s.fd_dif = -1;
  s.fd_cmd = gnss_uart_open(ports.port_cmd_path, 0);
  if (s.fd_cmd < 0) {
    GNSS_LOG(kLogError, "open uart err on: %d\n", s.fd_cmd);
    return -1;
  }
  // Two breaks, 1.5 s apart, go out before the speed is set; the further 300 ms keep the second
  // one clear of the change.
  tcsendbreak(s.fd_cmd, kBreakMs);
  gnss_sleep_ms(1000);
  gnss_sleep_ms(500);
  tcsendbreak(s.fd_cmd, kBreakMs);
  gnss_sleep_ms(300);
  if (const MW_RESULT result = gnss_uart_option_set(s.fd_cmd, 9600, 8, 1, 'n'); result != MW_OK) {
    GNSS_LOG(kLogError, "uart option set on:%d\r\n", result);
    gnss_uart_close(&s.fd_cmd);
    return -1;
  }
  s.fd_dat = gnss_uart_open(ports.port_dat_path, 0);
  if (s.fd_dat < 0) {
    GNSS_LOG(kLogError, "open data uart err on: %d\n", s.fd_dat);
    // The command port stays open on this path and on the next failure; the following init closes
    // it.
    return -1;
  }
  // OEM7 boards run the data port at 9600 baud, the older ones at 115200. The command port uses
  // 9600 for both.
  if (const MW_RESULT result = gnss_uart_option_set(s.fd_dat, oem7() ? 9600 : 115200, 8, 1, 'n');
      result != MW_OK) {
    GNSS_LOG(kLogError, "uart_option_set on:%d\r\n", result);
    gnss_uart_close(&s.fd_dat);
    return -1;
  }
  // At most four characters and the terminator fit: "com1" is kept whole, a longer name is cut.
  std::snprintf(s.port, sizeof s.port, "%.4s", ports.port_dat_name);
  // Corrections are written to the port that the logs come from, so both directions share one
  // descriptor.
  s.fd_dif = s.fd_dat;
  return 0;
}

// Opens the ports, then puts the receiver into a known state. Once the ports are open the result
// is 0, whether or not the single commands could be sent.
QZ_INT32 qz_gnss_init_novatel(GNSS_BASIC_INIT_INFO* info) {
  if (info == nullptr) return -1;
  // Set here as well, because set_init_port copies the name only after both ports have opened.
  std::snprintf(state().port, sizeof state().port, "%.4s", info->portinfo.port_dat_name);
  if (set_init_port(info->portinfo) != 0) {
    GNSS_LOG(kLogError, "novatel port init err\n");
    return -1;
  }
  if (oem7()) {
    send("SELECTCHANCONFIG %d\r\n", 5);
    // Changing the channel configuration restarts the receiver, which would lose commands sent
    // before it is up again.
    gnss_sleep_ms(3000);
    if (send("TRACKSV BEIDOU 0 ANYHEALTH\r\n")) GNSS_LOG(kLogDebug, "set bds track \n");
    if (!send("UNLOCKOUTSYSTEM Galileo\r\n"))
      GNSS_LOG(kLogDebug, "novatel set unlock galileo fail\n");
  }
  // Ends the logs left from an earlier session, so that only those requested after init arrive.
  send("unlogall\r\nunlogall\r\n");
  // AUTO lets the receiver recognise the format of the corrections arriving on this port, which
  // the driver also uses to send them. NOVATEL keeps its output in the maker's own format.
  send("INTERFACEMODE %s AUTO NOVATEL ON\r\n", state().port);
  gnss_sleep_ms(100);
  send("INTERFACEMODE %s AUTO NOVATEL ON\r\n", state().port);
  send("NMEATALKER AUTO\r\n");
  // With a geoid undulation of zero, the receiver's heights above sea level equal its ellipsoidal
  // heights.
  send("undulation user 0\r\n");
  // RTK corrections older than 20 s are no longer used.
  send("rtktimeout 20\r\nrtktimeout 20\r\n");
  send("sbascontrol enable\r\n");
  return 0;
}

QZ_INT32 qz_gnss_reset_novatel(GNSS_RESET_TYPE type) {
  const GNSS_BOARD_PORT_INFO& wiring = library().board.portinfo;
  // When the pins handle this type of reset, their result is final and no command is sent; the
  // switch sees only the types they leave over.
  if (QZ_INT32 result = 0; reset_by_pins(wiring, type, result)) return result;
  switch (type) {
    case GNSS_RESET_TYPE_SOFTWARE:
      return result_of(send("reset\r\n"));
    case GNSS_RESET_TYPE_CLEANCONFIG:
      return result_of(
          send("freset gpsephem\r\nfreset gloephem\r\nfreset bdsephemeris\r\nfreset "
               "galfnav_eph\r\nfreset galinav_eph\r\n"));
    case GNSS_RESET_TYPE_CLEANEPH:
      return result_of(send("freset\r\n"));
    default:
      GNSS_LOG(kLogError, "not support reset type[ %u ]\n", type);
      return -1;
  }
}

// Turns a subscription into receiver logs. Corrections and sentences have their own functions; the
// other ids map to one log or a small group, and ids without a log succeed with nothing sent.
QZ_INT32 qz_gnss_set_subdat_log_novatel(GNSS_SUB_DAT_INFO* info) {
  if (info == nullptr) return -1;
  const DAT_ID id = info->datid;
  const DAT_FRQ rate = info->datfrq;
  QZ_INT32 result = 0;
  // These ranges rely on the order of DAT_ID: 1 to 7 and 9 to 11 are corrections, while 8,
  // DAT_ID_RTCMV3X, falls through to the default below and sends nothing.
  if ((id >= DAT_ID_AUTO_DIFF && id <= DAT_ID_RTCMV32) ||
      (id >= DAT_ID_RTD && id <= DAT_ID_NOVATELX)) {
    result = set_outmsg_record(id, rate);
  } else if (id == DAT_ID_GGA || id == DAT_ID_GSV || (id >= DAT_ID_GSA && id <= DAT_ID_GRS) ||
             id == DAT_ID_QZPPP) {
    result = set_nmea(id, rate);
  } else {
    switch (id) {
      case DAT_ID_RAW:
        result = set_log("rangecmpb", rate);
        break;
      case DAT_ID_EPH:
        result = set_ephemerides(rate);
        break;
      case DAT_ID_BLH:
      case DAT_ID_TIME:
      case DAT_ID_PRE:
      case DAT_ID_POSINFO:
        // Four ids share this log, and no count of users is kept: switching DAT_ID_TIME off also
        // stops the position for DAT_ID_BLH, and the last rate asked for applies to all four.
        result = set_log("bestposb", rate);
        break;
      case DAT_ID_DOP:
        result = set_log("psrdopb", rate);
        break;
      case DAT_ID_SV_TRACK:
        result = set_sv_track();
        break;
      case DAT_ID_BASE_POSITION:
        result = set_log("refstationb", rate);
        break;
      case DAT_ID_GSENSOR:
        set_nmea(DAT_ID_RMC, DAT_FRQ_10S);
        break;
      case DAT_ID_PLD:
        return 0;
      case DAT_ID_DIFFEPH:
        result = set_diff_eph(rate);
        break;
      default:
        break;
    }
  }
  if (result != 0) {
    GNSS_LOG(kLogError, "novatel_set_log err!\n");
    return -1;
  }
  GNSS_LOG(kLogDebug, "novatel set log:id%u \n", id);
  return 0;
}

// One mask for all systems, sent as four lines in a single write; 10 gives "ecutoff 10",
// "bdsecutoff 10" and so on.
QZ_INT32 qz_gnss_set_uelemask_novatel(QZ_UINT8 degrees) {
  return result_of(send("ecutoff %d\r\nbdsecutoff %d\r\ngloecutoff %d\r\ngalecutoff %d\r\n",
                        degrees, degrees, degrees, degrees));
}

// The value is not used: the receiver's own filter is set to automatic whatever the caller passes.
// The second command is sent only if the first went out.
QZ_INT32 qz_gnss_set_updopmask_novatel(QZ_UINT8) {
  return result_of(send("pdpfilter enable\r\n") && send("pdpmode normal auto\r\n"));
}

QZ_INT32 qz_gnss_set_1ppsctrl_novatel(QZ_UINT8 enable) {
  // Only bit 0 counts, so 2 switches the pulse off. On means a positive pulse each second, 5000
  // microseconds wide.
  return result_of((enable & 1) ? send("ppscontrol enable positive 1.0 5000\r\n")
                                : send("ppscontrol disable\r\n"));
}

QZ_INT32 qz_gnss_set_satellite_able_novatel(GNSS_SATELLITE_ABLE_STRUCT* able) {
  if (able == nullptr) return -1;
  // Only bit 0 of a mask is looked at: 1 gives "auto", 0xFFFFFFFE gives "idle". Single satellites
  // cannot be chosen this way.
  const auto assign = [](std::uint64_t mask, const char* system) {
    return send("assignall %s %s\r\n", system, (mask & 1) ? "auto" : "idle");
  };
  bool ok = assign(able->gps, "gps");
  ok = assign(able->glonass, "glonass") && ok;
  // The cast drops the upper 32 bits, which makes no difference because only bit 0 is tested.
  ok = assign(static_cast<std::uint32_t>(able->bd), "beidou") && ok;
  ok = assign(able->sbas, "sbas") && ok;
  // Here any nonzero value enables L2C, unlike the masks above. Signal decoding and the L2 code
  // choice are changed together, so that they agree.
  ok = (able->gpsl2c ? send("datadecodesignal gpsl2c enable\r\nforcegpsl2code auto\r\n")
                     : send("datadecodesignal gpsl2c disable\r\nforcegpsl2code p\r\n")) &&
       ok;
  // On older boards the Galileo mask is ignored and does not affect the result.
  if (oem7()) ok = assign(able->galileo, "galileo") && ok;
  return result_of(ok);
}

// Accepts any settings, null included, without sending a command.
QZ_INT32 qz_gnss_set_signal_tracking_novatel(GNSS_SIGNAL_TRACKING_STRUCT*) { return 0; }

QZ_INT32 qz_gnss_set_base_station_novatel(GNSS_BASE_SET_STRUCT* base) {
  if (base == nullptr) return -1;
  // The caller's radians become degrees: 0.7 is sent as 40.1070456592. Ten decimals of a degree
  // resolve about 0.01 mm on the ground. The mode and base_id fields are not used.
  const bool sent = send("fix position %.10lf %.10lf %.6f\r\n", base->b * kRadToDeg,
                         base->l * kRadToDeg, base->h);
  if (sent) GNSS_LOG(kLogDebug, "sccess\n");
  return result_of(sent);
}

// Undoes a base set-up: the fixed position is released and the correction output stopped. The
// second step runs even when the first fails, but both must succeed for a result of 0.
QZ_INT32 qz_gnss_set_rover_station_novatel() {
  const bool fixed = oem7() ? send("rtkintegercriteria total_stddev 0.3\r\nfix none\r\n")
                            : send("fix none\r\nfix none\r\n");
  const bool stopped = set_diffdata_unlog() == 0;
  return result_of(fixed && stopped);
}

QZ_INT32 qz_gnss_pub_diffdata_novatel_new(QZ_INT32 fd, QZ_INT8* data, QZ_INT32 length) {
  return write_corrections(fd, data, length);
}

// Writes through fd_dif, which is -1 until init has opened the data port.
QZ_INT32 qz_gnss_pub_diffdata_novatel(QZ_INT8* data, QZ_INT32 length) {
  return qz_gnss_pub_diffdata_novatel_new(state().fd_dif, data, length);
}

// The two binary headers differ in their third byte, which selects the reader. No two rules here
// can match the same three bytes, so their order does not affect the result.
constexpr auto kRules =
    join_rules({bytes_rule(0xAA, 0x44, 0x12, novatel_prc_binary),
                bytes_rule(0xAA, 0x44, 0x16, novatel_prc_binary_novatelx)},
               kNmeaTalkerRules,
               {text_rule("$BD", common_prc_nmea), text_rule("$PT", common_prc_nmea),
                text_rule("$PG", common_prc_nmea)});
// one_skip_per_pass stays false, so a single pass can move over a whole run of noise.
constexpr SplitterTable kSplitter{kRules, OEM_TYPE_NOVATEL};

}  // namespace

QZ_INT32 novatel_set_versionb(DAT_FRQ rate) {
  const QZ_INT32 result = set_log("versionb", rate);
  if (result == 0) GNSS_LOG(kLogDebug, "novatel_set_versionb...\n");
  return result;
}

QZ_INT32 novatel_set_satvis(DAT_FRQ rate) {
  const char* port = state().port;
  if (rate <= DAT_FRQ_OFF) return result_of(send("unlog %s satvis\r\n", port));
  char trigger[32];
  trigger_of(rate, trigger, sizeof trigger);
  return result_of(send("log %s satvisb %s\r\n", port, trigger));
}

// Despite the name, a set bit 0 turns QZSS on ("auto") and a clear one turns it off.
QZ_INT32 novatel_set_disable_qzsssv(std::uint32_t mask) {
  if (!send("assignall qzss %s\r\n", (mask & 1) ? "auto" : "idle")) {
    GNSS_LOG(kLogError, "novatel_set_disable_qzsssv%d]....\r\n", -1);
    return -1;
  }
  GNSS_LOG(kLogDebug, "novatel_set_disable_qzsssv%u]....\r\n", mask);
  return 0;
}

// Limits the age of pseudorange corrections to 30 s.
QZ_INT32 novatel_set_psrdifftimeout() {
  return result_of(send("psrdifftimeout 30\r\npsrdifftimeout 30\r\n"));
}

QZ_INT32 novatel_set_svbase_diff(std::uint32_t flag) {
  GNSS_LOG(kLogDebug, "novatel set svbase diff [ %u ]..\r\n", flag);
  // Only bit 0 of the flag counts: 3 selects AUTO, 2 selects IDLE.
  if (!send("ASSIGNLBANDBEAM %s\r\n", (flag & 1) ? "AUTO" : "IDLE")) {
    GNSS_LOG(kLogError, "novatel set svbase diff uart_write err!\n");
    return -1;
  }
  return 0;
}

// Only fills the primary buffer from the data port. Nothing is decoded until
// gnss_data_process_novatel runs.
QZ_INT32 novatel_set_data_recv() { return read_into(state().fd_dat, library().primary.get()); }

void gnss_data_process_novatel() {
  // Does nothing while the primary buffer does not exist. An unfinished frame stays in the buffer
  // and is tried again on the next call, after more bytes have been read.
  if (library().primary) split_pass(*library().primary, kSplitter, GNSS_DATA_SOURCE__COMMON_COM);
}

// The designators must keep the order of the struct's fields. A null slot marks an operation this
// driver lacks, so it has to be tested before it is called.
const GNSS_INTERFACE_STRUCT s_gnss_interface_novatel{
    .qz_gnss_init = qz_gnss_init_novatel,
    .qz_gnss_reset = qz_gnss_reset_novatel,
    .qz_gnss_set_subdat_log = qz_gnss_set_subdat_log_novatel,
    .qz_gnss_set_uelemask = qz_gnss_set_uelemask_novatel,
    .qz_gnss_set_updopmask = qz_gnss_set_updopmask_novatel,
    .qz_gnss_set_1ppsctrl = qz_gnss_set_1ppsctrl_novatel,
    .qz_gnss_set_satellite_able = qz_gnss_set_satellite_able_novatel,
    .qz_gnss_set_signal_tracking = qz_gnss_set_signal_tracking_novatel,
    .qz_gnss_set_base_station = qz_gnss_set_base_station_novatel,
    .qz_gnss_set_rover_station = qz_gnss_set_rover_station_novatel,
    .qz_gnss_pub_diffdata = qz_gnss_pub_diffdata_novatel,
    .qz_gnss_pub_diffdata_new = qz_gnss_pub_diffdata_novatel_new,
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
