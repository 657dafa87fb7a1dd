/*
 * Turns receiver settings into text commands in one of two dialects, picked by the port's
 * old_dialect flag, and writes them to the port's descriptor. Most builders format through send
 * and map its outcome with result_of, while the correction groups go out as line tables through
 * send_lines. A result of 0 means that the bytes were written, not that the receiver accepted
 * them; only set_band reads a reply. Nothing is kept between calls, but the two MSM builders look
 * up stored rates before they unlog.
 */
#include "libs/gnss/drivers/unicore_common/commands.h"

#include <algorithm>
#include <array>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "libs/gnss/core/library.h"
#include "libs/gnss/core/log.h"
#include "libs/gnss/core/serial.h"
#include "libs/gnss/drivers/unicore_common/tables.h"

namespace qz::gnss::unicore {
namespace {

constexpr std::uint8_t kMaxElevationMask = 90;
constexpr std::uint8_t kMaxReliability = 4;
// Degrees in one radian, 180 divided by pi; set_base gets its coordinates in radians and the
// commands carry degrees.
constexpr double kRadToDeg = 57.29577951308232;
constexpr std::size_t kReplyBytes = 6144;
constexpr int kEchoBudgetMs = 500;

std::span<const char* const> lines(bool old, std::span<const char* const> old_lines,
                                   std::span<const char* const> new_lines) {
  return old ? old_lines : new_lines;
}

}  // namespace

// Formats the whole command before writing any of it. A write that takes fewer bytes than asked
// counts as failed, though part of the text may already be out.
bool send(const CommandPort& port, const char* format, ...) {
  char text[1024];
  va_list args;
  va_start(args, format);
  const int length = std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  // vsnprintf returns the length the full text would need, so 1024 or more means it was cut. Such
  // a text is dropped here, before a partial command can reach the receiver; 1023 characters still
  // fit beside the terminator.
  if (length < 0 || static_cast<std::size_t>(length) >= sizeof text) return false;
  if (gnss_uart_write(port.fd, text, length) == length) return true;
  GNSS_LOG(kLogError, "uart_write err!\n");
  return false;
}

// Only the list for the chosen direction is read, so callers leave the other one empty.
QZ_INT32 set_corrections(const CommandPort& port, const CommandGroup& group, bool off) {
  if (off) return result_of(send_lines(port.fd, group.off, port.name, OnFailure::kGoOn));
  return result_of(send_lines(port.fd, group.on, port.name, OnFailure::kStop));
}

QZ_INT32 set_msm(const CommandPort& port, DAT_FRQ rate, bool is_base) {
  // Switching on takes both a running rate and the base role; a rover that asks for a rate
  // therefore falls through to the unlog path below.
  if (!is_off(rate) && is_base) {
    return set_corrections(port, {lines(port.old_dialect, kMsmOnOld, kMsmOn), {}}, false);
  }
  // A stored DAT_ID_RTCMV3X rate above DAT_FRQ_AUTO means that stream still needs these messages.
  // The unlog is then left out and the call reports success with nothing sent.
  if (stored_rate(DAT_ID_RTCMV3X) > DAT_FRQ_AUTO) {
    GNSS_LOG(kLogDebug, "rtcm3x datfrq:%u, not allow unlog rtcm32\n", stored_rate(DAT_ID_RTCMV3X));
    return 0;
  }
  return set_corrections(port, {{}, lines(port.old_dialect, kMsmOffOld, kMsmOff)}, true);
}

QZ_INT32 set_msm_extended(const CommandPort& port, DAT_FRQ rate, bool is_base) {
  if (!is_off(rate) && is_base) return set_corrections(port, {kMsmXOn, {}}, false);
  // Here the other stream's claim shortens the unlog list instead of cancelling it. This group has
  // one set of lines for both dialects.
  if (stored_rate(DAT_ID_RTCMV32) > DAT_FRQ_AUTO) {
    GNSS_LOG(kLogDebug, " rtcm32 datfrq:%u, only unlog rtcm1114\n", stored_rate(DAT_ID_RTCMV32));
    return set_corrections(port, {{}, kMsmXOffOnly1114}, true);
  }
  return set_corrections(port, {{}, kMsmXOff}, true);
}

// The rate acts only as a switch: DAT_FRQ_OFF unlogs, and any other value asks for the messages
// once every 60 seconds.
QZ_INT32 set_ephemeris_corrections(const CommandPort& port, DAT_FRQ rate) {
  const char* name = port.name;
  bool sent = rate == DAT_FRQ_OFF
                  ? send(port, "unlog %s rtcm1019\r\nunlog %s rtcm1020\r\nunlog %s rtcm4011\r\n",
                         name, name, name)
                  : send(port,
                         "log %s rtcm1019 ontime 60\r\nlog %s rtcm1020 ontime 60\r\nlog %s "
                         "rtcm4011 ontime 60\r\n",
                         name, name, name);
  if (!port.old_dialect) {
    // The send stands left of the && so that rtcm1045 goes out even when the first write failed;
    // the result is still -1 if either one did.
    sent = (rate == DAT_FRQ_OFF ? send(port, "unlog %s rtcm1045\r\n", name)
                                : send(port, "log %s rtcm1045 ontime 60\r\n", name)) &&
           sent;
  }
  return result_of(sent);
}

// Maps the id to a sentence name, then the rate to a word, and sends nothing when either has no
// mapping. The GGA ids take their own path because their talker can change.
QZ_INT32 set_nmea(const CommandPort& port, DAT_FRQ rate, DAT_ID id, NMEA_TYPE_ENUM talker) {
  const bool old = port.old_dialect;
  // Three ids are served by the one GGA sentence, so a later request for one of them replaces the
  // rate set for another.
  const bool gga = id == DAT_ID_GGA || id == DAT_ID_QZPPP || id == DAT_ID_GPPOS;
  const char* name = nullptr;
  switch (id) {
    case DAT_ID_GSV:
      name = old ? "gpgsv" : "gngsv";
      break;
    case DAT_ID_GSA:
      name = old ? "gpgsa" : "gngsa";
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
  // Reported as success with nothing sent, so the sentence keeps running at its earlier rate.
  if ((gga || id == DAT_ID_ZDA) && is_off(rate)) return 0;
  char word[32];
  if (gga) {
    // The old dialect gets gpgga whatever talker is asked for; gngga needs the newer dialect and a
    // talker other than NMEA_TYPE_GP.
    const char* chosen = talker == NMEA_TYPE_GP || old ? "gpgga" : "gngga";
    // The talker not chosen is unlogged in the same write, so that a change of talker does not
    // leave two GGA streams running. With gngga chosen on com2 the text starts "unlog com2 gpgga"
    // and then logs gngga.
    const char* other = std::string_view(chosen) == "gngga" ? "gpgga" : "gngga";
    if (rate_word(kNmeaRates, rate, word, sizeof word) != 0) return -1;
    return result_of(
        send(port, "unlog %s %s\r\nlog %s %s %s\r\n", port.name, other, port.name, chosen, word));
  }
  if (rate == DAT_FRQ_OFF) return result_of(send(port, "unlog %s %s\r\n", port.name, name));
  // GSA has its own rate table, so a rate valid for the other sentences may be refused for it, and
  // the reverse.
  if (rate_word(id == DAT_ID_GSA ? kGsaRates : kNmeaRates, rate, word, sizeof word) != 0) {
    return -1;
  }
  return result_of(send(port, "log %s %s %s\r\n", port.name, name, word));
}

QZ_INT32 set_elevation_mask(const CommandPort& port, std::uint8_t degrees) {
  if (degrees > kMaxElevationMask) {
    GNSS_LOG(kLogError, "err elevmask[%u]\n", degrees);
    return -1;
  }
  // The old dialect wants a decimal, supplied by the literal ".0": 15 gives "ECUTOFF GPS 15.0",
  // where the newer one gets "MASK 15 GPS". Galileo is masked only in the newer dialect.
  if (port.old_dialect) {
    return result_of(send(port, "ECUTOFF GPS %d.0\r\nECUTOFF GLONASS %d.0\r\nECUTOFF BD2 %d.0\r\n",
                          degrees, degrees, degrees));
  }
  return result_of(send(port, "MASK %d GPS\r\nMASK %d GLO\r\nMASK %d BDS\r\nMASK %d GAL\r\n",
                        degrees, degrees, degrees, degrees));
}

// Sends one command per constellation. The old dialect covers only GPS, GLONASS and BeiDou, so the
// Galileo and QZSS flags have no effect there.
QZ_INT32 set_constellations(const CommandPort& port, const GNSS_SATELLITE_ABLE_STRUCT& able) {
  bool sent = true;
  const auto toggle = [&](bool on, const char* enable, const char* disable) {
    // send comes before the && so that one failed write does not keep the remaining constellations
    // from being set. Swapping the operands would skip them.
    sent = send(port, "%s", on ? enable : disable) && sent;
  };
  const bool bds = static_cast<std::uint32_t>(able.bd) != 0;  // the low 32 bits count
  if (port.old_dialect) {
    toggle(able.gps, "SYSCONTROL enable GPS\r\n", "SYSCONTROL disable GPS\r\n");
    toggle(able.glonass, "SYSCONTROL enable GLONASS\r\n", "SYSCONTROL disable GLONASS\r\n");
    toggle(bds, "SYSCONTROL enable BD2\r\n", "SYSCONTROL disable BD2\r\n");
    return result_of(sent);
  }
  // MASK excludes a system and the minus sign lifts that exclusion, so the text with the minus is
  // the enabling one.
  toggle(able.gps, "MASK -GPS\r\n", "MASK GPS\r\n");
  toggle(able.glonass, "MASK -GLO\r\n", "MASK GLO\r\n");
  toggle(bds, "MASK -BDS\r\n", "MASK BDS\r\n");
  toggle(able.galileo, "MASK -GAL\r\n", "MASK GAL\r\n");
  toggle(able.qzss, "MASK -QZSS\r\n", "MASK QZSS\r\n");
  return result_of(sent);
}

// Walks a table that pairs a member pointer into the tracking struct with a mask and an unmask
// command. Signals sent before a failed write keep their new setting.
QZ_INT32 set_signals(const CommandPort& port, const GNSS_SIGNAL_TRACKING_STRUCT& tracking,
                     bool l1_when_positive) {
  for (const SignalCommand& command : kSignals) {
    const QZ_BOOL flag = tracking.*command.flag;
    const bool l1 = command.flag == &GNSS_SIGNAL_TRACKING_STRUCT::gpsl1;
    // A flag normally has to be exactly 1 to unmask. With l1_when_positive set, a gpsl1 flag of 2
    // unmasks L1, while a 2 in another flag still masks its signal.
    const bool on = l1 && l1_when_positive ? flag > 0 : flag == 1;
    if (!send(port, "%s", on ? command.unmask : command.mask)) return -1;
  }
  return 0;
}

QZ_INT32 set_pps(const CommandPort& port, std::uint8_t enable) {
  // Only the lowest bit counts: 3 switches the pulse on and 2 switches it off.
  const bool on = enable & 1;
  bool sent;
  if (port.old_dialect) {
    sent = on ? send(port, "PPSCONFIG GPS ENABLE POSITIVE 100000 0 0 0\r\n")
              : send(port, "PPSCONFIG GPS DISABLE POSITIVE 100000 0 0 0\r\n");
  } else {
    sent = on ? send(port, "CONFIG PPS ENABLE2 BDS POSITIVE 500000 1000 0 0\r\n")
              : send(port, "CONFIG PPS DISABLE GPS POSITIVE 500000 1000 0 0\r\n");
  }
  if (sent) GNSS_LOG(kLogDebug, "set_ppsconfig ok!\n");
  return result_of(sent);
}

QZ_INT32 set_rtk_timeout(const CommandPort& port, std::uint32_t timeout) {
  const unsigned seconds = timeout == 0 ? 20 : 300;
  const bool rtk = send(port, "rtktimeout %u\r\nrtktimeout %u\r\n", seconds, seconds);
  if (!rtk) GNSS_LOG(kLogError, "set_rtktimeout @ uart_write err!\n");
  // The DGPS timeout is tried only after the RTK one went out, so a failure logs one message,
  // naming the first write that failed.
  const bool dgps = rtk && send(port, "dgpstimeout %u\r\ndgpstimeout %u\r\n", seconds, seconds);
  if (rtk && !dgps) GNSS_LOG(kLogError, "set_dgpstimeout @ uart_write err!\n");
  return result_of(rtk && dgps);
}

QZ_INT32 set_b1c_b2a(const CommandPort& port, QZ_BOOL enable) {
  // Exactly 1 enables; other nonzero values disable as well.
  const bool sent = enable == 1 ? send(port, "config rtcmb1cb2a enable\r\n")
                                : send(port, "config rtcmb1cb2a disable\r\n");
  if (!sent) GNSS_LOG(kLogError, "set_disable_rtcmB1CB2A @ uart_write err!\n");
  return result_of(sent);
}

// Takes latitude and longitude in radians and sends degrees with eight decimals: 0.5 becomes
// 28.64788976. The height passes through unconverted, and base_id is used only in the newer
// dialect.
QZ_INT32 set_base(const CommandPort& port, const GNSS_BASE_SET_STRUCT& base) {
  const double lat = base.b * kRadToDeg;
  const double lon = base.l * kRadToDeg;
  return result_of(
      port.old_dialect
          ? send(port, "fix position %.8lf %.8lf %.3lf\r\n", lat, lon, base.h)
          : send(port, "mode base %d %.8lf %.8lf %.3lf\r\n", base.base_id, lat, lon, base.h));
}

QZ_INT32 set_rover(const CommandPort& port) {
  return result_of(port.old_dialect ? send(port, "fix none\r\nfix none\r\n")
                                    : send(port, "MODE ROVER\r\nMODE ROVER\r\n"));
}

QZ_INT32 set_undulation(const CommandPort& port) {
  return result_of(port.old_dialect ? send(port, "undulation user 0.0\r\n")
                                    : send(port, "config undulation 0.0\r\n"));
}

QZ_INT32 set_msm_bds(const CommandPort& port) { return result_of(send(port, "config msm 64\r\n")); }

QZ_INT32 set_reliability(const CommandPort& port, std::uint8_t level) {
  if (level > kMaxReliability) return -1;
  return result_of(send(port, "config rtk reliability %d\r\n", level));
}

// saveconfig travels in the same write as the network setting, so the request to store it follows
// directly.
QZ_INT32 set_ip(const CommandPort& port) {
  return result_of(
      port.old_dialect
          ? send(port,
                 "netconfig static "
                 "192.168.254.100::192.168.254.1:255.255.255.0:ub370:eth0\r\nsaveconfig"
                 "\r\n")
          : send(port,
                 "CONFIG ETH1 192.168.254.100 192.168.254.1 255.255.255.0 "
                 "192.168.254.1\r\nsaveconfig\r\n"));
}

QZ_INT32 set_eth_port(const CommandPort& port) {
  return result_of(send(port, "CONFIG ICOM1 TCP 40001\r\n"));
}
QZ_INT32 set_saveconfig(const CommandPort& port) { return result_of(send(port, "saveconfig\r\n")); }
// Sets the RTK timeout alone, always to 20 seconds; set_rtk_timeout also changes the DGPS one.
QZ_INT32 set_fixed_rtk_timeout(const CommandPort& port) {
  return result_of(send(port, "rtktimeout 20\r\nrtktimeout 20\r\n"));
}
QZ_INT32 set_fixed_dgps_timeout(const CommandPort& port) {
  return result_of(send(port, "dgpstimeout 20\r\ndgpstimeout 20\r\n"));
}
QZ_INT32 clean_data(const CommandPort& port) { return result_of(send(port, "freset\r\n")); }

QZ_INT32 reset(const CommandPort& port, const GNSS_BOARD_PORT_INFO& wiring, GNSS_RESET_TYPE type) {
  // Hardware lines come first. When reset_by_pins returns true it has dealt with the request, so
  // its result is final and no text command follows.
  if (QZ_INT32 result = 0; reset_by_pins(wiring, type, result)) return result;
  switch (type) {
    case GNSS_RESET_TYPE_SOFTWARE:
      return result_of(send(port, "reset\r\n"));
    case GNSS_RESET_TYPE_CLEANCONFIG:
      return result_of(port.old_dialect ? send(port, "freset\r\n") : send(port, "reset ephem\r\n"));
    case GNSS_RESET_TYPE_CLEANEPH:
      return result_of(port.old_dialect ? send(port, "reset\r\n") : send(port, "reset ephem\r\n"));
    default:
      GNSS_LOG(kLogError, "not support reset type[ %u ]\n", type);
      return -1;
  }
}

QZ_INT32 publish_corrections(int fd, const QZ_INT8* data, QZ_INT32 length) {
  return write_corrections(fd, data, length);
}

// Searches exactly `count` bytes, so the reply needs no terminator and may hold zero bytes. The
// match is case-sensitive.
bool contains(const char* bytes, std::size_t count, std::string_view text) {
  return std::search(bytes, bytes + count, text.begin(), text.end()) != bytes + count;
}

// Takes a bare descriptor instead of a CommandPort. True means that the receiver echoed the
// command; the rate of the local port is not changed here.
bool set_band(int fd, bool old_dialect, std::int32_t baud, const char* port_name) {
  char command[64];
  std::snprintf(command, sizeof command, old_dialect ? "COM %s %d\r\n" : "CONFIG %s %d\r\n",
                port_name, baud);
  const std::size_t length = std::strlen(command);
  if (gnss_uart_write(fd, command, static_cast<int>(length)) != static_cast<int>(length)) {
    GNSS_LOG(kLogError, "uart_write err!\n");
    return false;
  }
  std::array<char, kReplyBytes> reply;
  // The array starts uninitialized, so only the first `got` bytes may be searched. A result of
  // zero or below counts as no echo.
  const int got =
      gnss_uart_read_outtime(fd, reply.data(), static_cast<int>(reply.size()), kEchoBudgetMs);
  // Leaves out the closing "\r\n", so the match does not depend on how the receiver ends its line.
  // "CONFIG com2 115200\r\n" is 20 bytes long and its first 18 are looked for.
  const std::string_view echo(command, length - 2);
  if (got > 0 && contains(reply.data(), static_cast<std::size_t>(got), echo)) {
    GNSS_LOG(kLogDebug, "set_band %s ok!\n", command);
    return true;
  }
  GNSS_LOG(kLogError, "set_band %s err!\n", command);
  return false;
}

}  // namespace qz::gnss::unicore
