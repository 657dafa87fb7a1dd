#include "framework/util/text.h"
#include "services/qz_nav/receiver/operation.h"

namespace qz::nav {
namespace {

constexpr PlanStep kCom1Logs[] = {
    {"NMEATALKER,GP", "nmea v"},
    {"OUTMSG,COM1,GGA,1", "com1 gga"},
    {"OUTMSG,COM1,RMC,1", "com1 rmc"},
    {"CONFIGPPS,PPS1,ENABLE,POSITIVE,2000,1000,0", "pps"},
};

constexpr PlanStep kCom2Logs[] = {
    {"OUTMSG,COM2,GGA,0.1", "com2 gga"},
    {"OUTMSG,COM2,ZDA,1", "com2 zda"},
    {"OUTMSG,COM2,RMC,1", "com2 rmc"},
    {"OUTMSG,COM2,GPSEPHEMB,30", "com2 gpsephemb", NAV_SYS_GPS},
    {"OUTMSG,COM2,BDSEPHEMERISB,30", "com2 bdsephemerisb", NAV_SYS_BDS},
    {"OUTMSG,COM2,BDSCNAV1EPHEMERISB,30", "com2 bdscnav1ephemerisb", NAV_SYS_BDS},
    {"OUTMSG,COM2,BDSCNAV2EPHEMERISB,30", "com2 bdscnav2ephemerisb", NAV_SYS_BDS},
    {"OUTMSG,COM2,BDSCNAV3EPHEMERISB,30", "com2 bdscnav3ephemerisb", NAV_SYS_BDS},
    {"OUTMSG,COM2,GLOEPHEMERISB,30", "com2 gloephemerisb", NAV_SYS_GLO},
    {"OUTMSG,COM2,GALINAVEPHEMERISB,30", "com2 galinavephemerisb", NAV_SYS_GAL},
    {"OUTMSG,COM2,GALFNAVEPHEMERISB,30", "com2 galfnavephemerisb", NAV_SYS_GAL},
    {"OUTMSG,COM2,GALRCEDEPHEMERISB,30", "com2 galrcedephemerisb", NAV_SYS_GAL},
    {"OUTMSG,COM2,QZSSEPHEMERISB,30", "com2 qzssephemerisb", NAV_SYS_QZSS},
    {"OUTMSG,COM2,RANGEB,0.5", "com2 rangeb"},
};

constexpr PlanStep kCom3Logs[] = {
    {"OUTMSG,COM3,GGA,0.1", "com3 gga"}, {"OUTMSG,COM3,RMC,0.1", "com3 rmc"},
    {"OUTMSG,COM3,GLL,0.1", "com3 gll"}, {"OUTMSG,COM3,GST,0.1", "com3 gst"},
    {"OUTMSG,COM3,VTG,0.1", "com3 vtg"}, {"OUTMSG,COM3,ZDA,0.1", "com3 zda"},
    {"OUTMSG,COM3,GBS,0.1", "com3 gbs"}, {"OUTMSG,COM3,GSV,1", "com3 gsv"},
    {"OUTMSG,COM3,GSA,1", "com3 gsa"},
};

void m720_get_model(std::span<const std::string_view, 6> fields, ReceiverIdentity& identity) {
  constexpr std::size_t kMaxModelLength = 19, kMaxPartLength = 9;
  identity.model = fields[1].substr(0, kMaxModelLength);
  if (fields[4].empty()) return;
  identity.version = fields[4].substr(0, kMaxPartLength);
  identity.version.append(".").append(fields[5].substr(0, kMaxPartLength));
}

std::string unlog(unsigned com) { return format("OFFMSG,COM%u", com); }

std::string use_system(const char* system, bool on) {
  return format("CONFIGSIGNAL,%s,%s,ALL", on ? "ENABLE" : "DISABLE", system);
}

std::string port_setting(unsigned com, const UartSettings& uart) {
  return format("CONFIGCOM,COM%u,%u,NONE,%u,%u", com, uart.baud, uart.data_bits, uart.stop_bits);
}

std::string angle_mask(const char* system, std::uint32_t degrees) {
  return format("TRACKECUTOFF,%s,%u", system, degrees);
}

std::string request_log(unsigned com, const char* log) {
  return format("OUTMSG,COM%u,%s,30", com, log);
}

constexpr GNSS_OPERATION_STRUCT g_m720Operation{
    .type = GNSS_TYPE_M720,
    .name = "m720",
    .prefix = "\r\n>",
    .suffix = "*FF\r\n",  // the receiver takes it in place of a checksum
    .reply_mark = ">RESPONSE",
    .accepted_mark = "RESPONSE,OK",
    .version_request = "OUTMSG,COM3,VERSIONA,ONCE",
    .version_delay = std::chrono::milliseconds(200),
    .read_identity = m720_get_model,
    .switches_power = false,
    .forwards_after_failure = true,
    .takes_raw_commands = true,
    .unlog = unlog,
    .use_system = use_system,
    .logs = {kCom1Logs, kCom2Logs, kCom3Logs},
    .port_setting = port_setting,
    .angle_mask = angle_mask,
    .angle_mask_systems = NAV_SYS_GPS | NAV_SYS_BDS | NAV_SYS_GLO | NAV_SYS_GAL | NAV_SYS_QZSS,
    .rtk_timeouts = {},  // this model has no such command
    .reset_ephemeris = "FRESET,2",
    .request_log = request_log,
    .ephemeris_logs = {"GPSEPHEMB", "BDSEPHEMERISB", "GLOEPHEMERISB", "GALEPHEMERISB"},
};

}  // namespace

const GNSS_OPERATION_STRUCT& m720_operation_get() { return g_m720Operation; }

}  // namespace qz::nav
