// What the two Unicore command sets share: rate words, correction command groups and the signal
// masks.
#pragma once

#include "libs/gnss/core/commands.h"
#include "libs/gnss/core/types.h"

namespace qz::gnss::unicore {

// NMEA logs: every rate slower than 1 Hz becomes 1 Hz.
inline constexpr RateWords kNmeaRates{
    nullptr,      nullptr,      "once",       "auto",     "ontime 0.02", "ontime 0.05",
    "ontime 0.1", "ontime 0.2", "ontime 0.5", "ontime 1", "ontime 1",    "ontime 1",
    "ontime 1",   "ontime 1",   "ontime 1",   "ontime 1", "ontime 1",    "ontime 1",
    "ontime 1",   "ontime 1",   "ontime 1",   "ontime 1"};
// GSA keeps its slow rates up to a minute.
inline constexpr RateWords kGsaRates{
    nullptr,      nullptr,      "once",       "auto",      "ontime 0.02", "ontime 0.05",
    "ontime 0.1", "ontime 0.2", "ontime 0.5", "ontime 1",  "ontime 2",    "ontime 5",
    "ontime 10",  "ontime 15",  "ontime 30",  "ontime 60", nullptr,       nullptr,
    nullptr,      nullptr,      nullptr,      nullptr};
// The N4 binary logs take the bare interval.
inline constexpr RateWords kBinaryRates{
    nullptr, nullptr, "once", "auto", "0.02", "0.05", "0.1", "0.2", "0.5", "1", "1",
    "1",     "1",     "1",    "1",    "1",    "1",    "1",   "1",   "1",   "1", "1"};

// Each entry in these log tables has exactly one %s, the port slot between the verb and the log
// name, so one table can serve different ports. An added line needs the same single slot.
inline constexpr const char* kCmrOn[] = {
    "log %s cmrobs ontime 1\r\n", "log %s cmrref ontime 10\r\n", "log %s cmrdesc ontime 10\r\n"};
// Names the same logs as kCmrOn; a log missing here would keep streaming after the group is
// switched off.
inline constexpr const char* kCmrOff[] = {"unlog %s cmrobs\r\n", "unlog %s cmrref\r\n",
                                          "unlog %s cmrdesc\r\n"};
inline constexpr const char* kRtcm23On[] = {
    "log %s rtcm3 ontime 10\r\n", "log %s rtcm32 ontime 10\r\n", "log %s rtcm1819 ontime 1\r\n"};
inline constexpr const char* kRtcm23Off[] = {"unlog %s rtcm3\r\n", "unlog %s rtcm32\r\n",
                                             "unlog %s rtcm1819\r\n"};
// GPS (1004) and GLONASS (1012) observations go out each second, the station position (1006) and
// the receiver and antenna description (1033) every five seconds.
inline constexpr const char* kRtcm3On[] = {
    "log %s rtcm1004 ontime 1\r\n", "log %s rtcm1012 ontime 1\r\n", "log %s rtcm1006 ontime 5\r\n",
    "log %s rtcm1033 ontime 5\r\n"};
inline constexpr const char* kRtcm3Off[] = {"unlog %s rtcm1004\r\n", "unlog %s rtcm1012\r\n",
                                            "unlog %s rtcm1006\r\n", "unlog %s rtcm1033\r\n"};
// The MSM4 messages are 1074 for GPS, 1084 for GLONASS, 1094 for Galileo and 1124 for BDS, with
// the same two station messages as kRtcm3On. Sending kRtcm3Off to a port therefore also stops 1006
// and 1033 for this set.
inline constexpr const char* kMsmOn[] = {
    "log %s rtcm1074 ontime 1\r\n", "log %s rtcm1084 ontime 1\r\n", "log %s rtcm1094 ontime 1\r\n",
    "log %s rtcm1124 ontime 1\r\n", "log %s rtcm1006 ontime 5\r\n", "log %s rtcm1033 ontime 5\r\n"};
// kMsmOn without 1094, so no Galileo observations; kMsmOffOld leaves out the same message.
inline constexpr const char* kMsmOnOld[] = {
    "log %s rtcm1074 ontime 1\r\n", "log %s rtcm1084 ontime 1\r\n", "log %s rtcm1124 ontime 1\r\n",
    "log %s rtcm1006 ontime 5\r\n", "log %s rtcm1033 ontime 5\r\n"};
// The same six logs as kMsmOn but with 1084 first, so the two tables match as sets and not by
// index.
inline constexpr const char* kMsmOff[] = {"unlog %s rtcm1084\r\n", "unlog %s rtcm1074\r\n",
                                          "unlog %s rtcm1094\r\n", "unlog %s rtcm1124\r\n",
                                          "unlog %s rtcm1006\r\n", "unlog %s rtcm1033\r\n"};
inline constexpr const char* kMsmOffOld[] = {"unlog %s rtcm1084\r\n", "unlog %s rtcm1074\r\n",
                                             "unlog %s rtcm1124\r\n", "unlog %s rtcm1006\r\n",
                                             "unlog %s rtcm1033\r\n"};
// kMsmOn plus 1114, the QZSS MSM4 message.
inline constexpr const char* kMsmXOn[] = {
    "log %s rtcm1074 ontime 1\r\n", "log %s rtcm1084 ontime 1\r\n", "log %s rtcm1094 ontime 1\r\n",
    "log %s rtcm1114 ontime 1\r\n", "log %s rtcm1124 ontime 1\r\n", "log %s rtcm1006 ontime 5\r\n",
    "log %s rtcm1033 ontime 5\r\n"};
inline constexpr const char* kMsmXOff[] = {"unlog %s rtcm1084\r\n", "unlog %s rtcm1074\r\n",
                                           "unlog %s rtcm1094\r\n", "unlog %s rtcm1114\r\n",
                                           "unlog %s rtcm1124\r\n", "unlog %s rtcm1006\r\n",
                                           "unlog %s rtcm1033\r\n"};
// Stops just the message that kMsmXOn has beyond kMsmOn, leaving the other MSM and station logs
// running.
inline constexpr const char* kMsmXOffOnly1114[] = {"unlog %s rtcm1114\r\n"};
// rtcm3 and rtcm32 are also in kRtcm23On, so switching off either group on a port ends them for
// the other as well.
inline constexpr const char* kRtdOn[] = {"log %s rtcm1 ontime 1\r\n", "log %s rtcm31 ontime 1\r\n",
                                         "log %s rtcm3 ontime 10\r\n",
                                         "log %s rtcm32 ontime 10\r\n"};
inline constexpr const char* kRtdOff[] = {"unlog %s rtcm1\r\n", "unlog %s rtcm31\r\n",
                                          "unlog %s rtcm3\r\n", "unlog %s rtcm32\r\n"};

// The on table comes first and the off table second in each group. The MSM tables come in several
// variants and are not paired here.
inline constexpr CommandGroup kCmr{kCmrOn, kCmrOff};
inline constexpr CommandGroup kRtcm23{kRtcm23On, kRtcm23Off};
inline constexpr CommandGroup kRtcm3{kRtcm3On, kRtcm3Off};
inline constexpr CommandGroup kRtd{kRtdOn, kRtdOff};

// The member pointer ties a settings flag to its two commands, so one loop over the table can
// handle each signal.
struct SignalCommand {
  QZ_BOOL GNSS_SIGNAL_TRACKING_STRUCT::*flag;
  const char* unmask;
  const char* mask;
};
// These commands carry no port slot, unlike the log tables above. gpsl2, gpsl2c and gpsl2e are
// separate switches (L2, L2C, L2P), and qzsl2c goes out as Q2.
inline constexpr SignalCommand kSignals[] = {
    {&GNSS_SIGNAL_TRACKING_STRUCT::gpsl1, "UNMASK L1\r\n", "MASK L1\r\n"},
    {&GNSS_SIGNAL_TRACKING_STRUCT::gpsl2, "UNMASK L2\r\n", "MASK L2\r\n"},
    {&GNSS_SIGNAL_TRACKING_STRUCT::gpsl2c, "UNMASK L2C\r\n", "MASK L2C\r\n"},
    {&GNSS_SIGNAL_TRACKING_STRUCT::gpsl2e, "UNMASK L2P\r\n", "MASK L2P\r\n"},
    {&GNSS_SIGNAL_TRACKING_STRUCT::gpsl5, "UNMASK L5\r\n", "MASK L5\r\n"},
    {&GNSS_SIGNAL_TRACKING_STRUCT::glol1, "UNMASK R1\r\n", "MASK R1\r\n"},
    {&GNSS_SIGNAL_TRACKING_STRUCT::glol2, "UNMASK R2\r\n", "MASK R2\r\n"},
    {&GNSS_SIGNAL_TRACKING_STRUCT::gale1, "UNMASK E1\r\n", "MASK E1\r\n"},
    {&GNSS_SIGNAL_TRACKING_STRUCT::gale5a, "UNMASK E5a\r\n", "MASK E5a\r\n"},
    {&GNSS_SIGNAL_TRACKING_STRUCT::gale5b, "UNMASK E5b\r\n", "MASK E5b\r\n"},
    {&GNSS_SIGNAL_TRACKING_STRUCT::bdsb1, "UNMASK B1\r\n", "MASK B1\r\n"},
    {&GNSS_SIGNAL_TRACKING_STRUCT::bdsb2, "UNMASK B2\r\n", "MASK B2\r\n"},
    {&GNSS_SIGNAL_TRACKING_STRUCT::bdsb3, "UNMASK B3\r\n", "MASK B3\r\n"},
    {&GNSS_SIGNAL_TRACKING_STRUCT::bdsb1c, "UNMASK BD3B1C\r\n", "MASK BD3B1C\r\n"},
    {&GNSS_SIGNAL_TRACKING_STRUCT::bdsb2a, "UNMASK BD3B2A\r\n", "MASK BD3B2A\r\n"},
    {&GNSS_SIGNAL_TRACKING_STRUCT::qzsl1, "UNMASK Q1\r\n", "MASK Q1\r\n"},
    {&GNSS_SIGNAL_TRACKING_STRUCT::qzsl2c, "UNMASK Q2\r\n", "MASK Q2\r\n"},
    {&GNSS_SIGNAL_TRACKING_STRUCT::qzsl5, "UNMASK Q5\r\n", "MASK Q5\r\n"},
};

// Rates at which a correction group is switched off.
constexpr bool is_off(DAT_FRQ rate) {
  // The correction tables hold fixed intervals, so AUTO and ONCE have no command to match and
  // count as off. For example, DAT_FRQ_1HZ gives false and DAT_FRQ_ONCE gives true.
  return rate == DAT_FRQ_OFF || rate == DAT_FRQ_AUTO || rate == DAT_FRQ_ONCE;
}

}  // namespace qz::gnss::unicore
