/*
 * Holds what sets the UM980 apart from other receivers as one constant table: the log commands for
 * each port, builders for single command texts, and a reader for the identity reply. The code
 * sends nothing and keeps no state; a caller gets the table from um980_operation_get and works
 * through its data and function pointers. The builders return bare command text, since the line
 * ends stand apart in the table's prefix and suffix.
 */
#include "framework/util/text.h"
#include "services/qz_nav/receiver/operation.h"

namespace qz::nav {
namespace {

constexpr PlanStep kCom1Logs[] = {
    {"CONFIG NMEA0183 V41", "nmea v"},
    {"GPGGA COM1 1.000", "com1 gga"},
    {"GPRMC COM1 1.000", "com1 rmc"},
    {"CONFIG PPS ENABLE2 GPS POSITIVE 2000 1000 0 0", "pps"},
};

// Only the ephemeris steps name a satellite system. The BESTSATB step uses named fields so that it
// can set answers_quickly and leave the system at its default.
constexpr PlanStep kCom2Logs[] = {
    {"GNGGA COM2 0.100", "com2 gga"},
    {"GPZDA COM2 1.000", "com2 zda"},
    {"GPRMC COM2 1.000", "com2 rmc"},
    {"GPSEPHEMB COM2 600", "com2 gpsephemb", NAV_SYS_GPS},
    {"BD2EPHEMB COM2 600", "com2 bd2ephemb", NAV_SYS_BDS},
    {"GLOEPHEMERISB COM2 600", "com2 gloephemerisb", NAV_SYS_GLO},
    {"GALEPHEMERISB COM2 600", "com2 galephemerisb", NAV_SYS_GAL},
    {"BESTNAVB COM2 0.100", "com2 bestnavb"},
    {"SPPDOPB COM2 0.200", "com2 SPPDOPB"},
    {"BASEINFOB COM2 1.000", "com2 BASEINFOB"},
    {"BESTNAVXYZB COM2 0.100", "com2 BESTNAVXYZB"},
    {.command = "BESTSATB COM2 0.500", .name = "com2 BESTSATB", .answers_quickly = true},
    {"OBSVMB COM2 0.500", "com2 obsvmb"},
    {"SATELLITEB COM2 0.500", "com2 SATELLITEB"},
};

constexpr PlanStep kCom3Logs[] = {
    {"GPGGA COM3 0.1", "com3 gga"},   {"GPRMC COM3 0.1", "com3 rmc"},
    {"GPGLL COM3 0.1", "com3 gll"},   {"GPGST COM3 0.1", "com3 gst"},
    {"GPVTG COM3 0.1", "com3 vtg"},   {"GPZDA COM3 0.1", "com3 zda"},
    {"GPGBS COM3 0.1", "com3 gbs"},   {"GPGRS COM3 1.000", "com3 grs"},
    {"GPGSV COM3 1.000", "com3 gsv"}, {"GPGSA COM3 1.000", "com3 gsa"},
};

// These commands end in a space because they are incomplete until a value is put after them.
constexpr PlanStep kRtkTimeouts[] = {{"RTKTIMEOUT ", "rtk timeout"},
                                     {"DGPSTIMEOUT ", "dgps timeout"}};

// The two fields treat excess length differently. A model of 25 characters is ignored and
// identity.model keeps what it had, while a version of 25 characters is cut to its first 19.
void um980_get_model(std::span<const std::string_view, 6> fields, ReceiverIdentity& identity) {
  constexpr std::size_t kMaxLength = 19;
  if (fields[0].size() <= kMaxLength) identity.model = fields[0];
  identity.version = fields[1].substr(0, kMaxLength);
}

std::string unlog(unsigned com) { return format("UNLOG COM%u", com); }

// Masking switches a system off, so use_system("GPS", false) gives "MASK GPS".
std::string use_system(const char* system, bool on) {
  return format("%s %s", on ? "UNMASK" : "MASK", system);
}

std::string port_setting(unsigned com, const UartSettings& uart) {
  return format("CONFIG COM%u %u %u %c %u", com, uart.baud, uart.data_bits, uart.parity,
                uart.stop_bits);
}

// Shares the MASK keyword with use_system, but the number comes first: 10 degrees for GPS gives
// "MASK 10 GPS".
std::string angle_mask(const char* system, std::uint32_t degrees) {
  return format("MASK %u %s", degrees, system);
}

// Without a period, unlike the steps in the plans: "GPSEPHEMB" on port 2 gives "GPSEPHEMB COM2".
std::string request_log(unsigned com, const char* log) { return format("%s COM%u", log, com); }

constexpr GNSS_OPERATION_STRUCT g_um980Operation{
    .type = GNSS_TYPE_UM980,
    .name = "um980",
    .prefix = "\r\n",
    .suffix = "\r\n",
    .reply_mark = "$command",
    .accepted_mark = "response: OK",
    .version_request = "version",
    .version_delay = std::chrono::milliseconds(0),
    .read_identity = um980_get_model,
    .switches_power = true,
    .forwards_after_failure = false,
    .takes_raw_commands = false,
    .unlog = unlog,
    .use_system = use_system,
    .logs = {kCom1Logs, kCom2Logs, kCom3Logs},
    .port_setting = port_setting,
    .angle_mask = angle_mask,
    .angle_mask_systems = NAV_SYS_GPS | NAV_SYS_BDS | NAV_SYS_GLO | NAV_SYS_GAL,
    .rtk_timeouts = kRtkTimeouts,
    .reset_ephemeris = "RESET EPHEM",
    .request_log = request_log,
    .ephemeris_logs = {"GPSEPHEMB", "BD2EPHEMB", "GLOEPHEMERISB", "GALEPHEMERISB"},
};

}  // namespace

const GNSS_OPERATION_STRUCT& um980_operation_get() { return g_um980Operation; }

}  // namespace qz::nav
